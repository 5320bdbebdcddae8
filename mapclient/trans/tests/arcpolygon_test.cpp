#include "trans/ArcPolygon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double k = 0.017453292519943295;

// The single-precision point formula, written out independently.
float px(float cx, float r, float angle) { return cx + r * static_cast<float>(std::cos(static_cast<double>(angle) * k)); }
float py(float cy, float r, float angle) { return cy + r * static_cast<float>(std::sin(static_cast<double>(angle) * k)); }

TEST(ArcPolygon, FullCircleHas255PointsEndingAtTheStart) {
    ArcPolygon arc;
    arc.calcArcPolygon(0, 0, 10, 0.0, 360.0);
    ASSERT_EQ(arc.npoints, 255);
    EXPECT_EQ(arc.xpoints[0], 10.0f);
    EXPECT_EQ(arc.ypoints[0], 0.0f);
    EXPECT_EQ(arc.angb[0], 0.0f);
    EXPECT_EQ(arc.angb[254], 360.0f);
    EXPECT_EQ(arc.xpoints[254], 10.0f);
    EXPECT_NEAR(arc.ypoints[254], 0.0f, 1e-5f);
    EXPECT_EQ(arc.xpoints[64], -0.12368203699588776f);
    EXPECT_EQ(arc.ypoints[64], 9.999235153198242f);
    EXPECT_EQ(arc.xpoints[127], -10.0f);
    const double step = 360.0 / 254;
    for (int i = 1; i <= 254; ++i) {
        const auto n = static_cast<size_t>(i);
        const float angle = static_cast<float>(0.0 + step * i);
        ASSERT_EQ(arc.angb[n], angle) << i;
        ASSERT_EQ(arc.xpoints[n], px(0, 10, angle)) << i;
        ASSERT_EQ(arc.ypoints[n], py(0, 10, angle)) << i;
    }
}

TEST(ArcPolygon, SinglePrecisionPointsMatchReferenceValues) {
    // Reference points computed separately with single-precision rounding of
    // each step; an off-centre circle where double arithmetic rounds differently.
    const float cx = 12345.678f, cy = -9876.54f, r = 333.3f;
    ArcPolygon arc;
    arc.calcArcPolygon(cx, cy, r, 10.0, 200.0);
    const struct {
        size_t i;
        float angle, x, y;
    } golden[] = {
        {1, 10.748031616210938f, 12673.130859375f, -9814.3828125f},
        {2, 11.496063232421875f, 12672.291015625f, -9810.11328125f},
        {100, 84.80314636230469f, 12375.8671875f, -9544.6103515625f},
        {127, 105.0f, 12259.4130859375f, -9554.5966796875f},
        {253, 199.25196838378906f, 12031.0166015625f, -9986.4365234375f},
    };
    for (const auto& g : golden) {
        EXPECT_EQ(arc.angb[g.i], g.angle) << g.i;
        EXPECT_EQ(arc.xpoints[g.i], g.x) << g.i;
        EXPECT_EQ(arc.ypoints[g.i], g.y) << g.i;
    }
    int differsFromDouble = 0;
    for (int i = 1; i < 254; ++i) {
        const auto n = static_cast<size_t>(i);
        differsFromDouble += static_cast<float>(cx + r * std::cos(arc.angb[n] * k)) != arc.xpoints[n];
    }
    EXPECT_GT(differsFromDouble, 0);  // the fixture does tell the two apart
    EXPECT_EQ(arc.xpoints[0], px(cx, r, 10.0f));
}

TEST(ArcPolygon, WrappingArcReplacesTheLastPoint) {
    ArcPolygon arc;
    arc.calcArcPolygon(0, 0, 10, 270.0, 90.0);
    const double step = (90.0 + 360 - 270.0) / 254;
    EXPECT_EQ(arc.angb[1], static_cast<float>(270.0 + step));
    // The angles run past 360 (no normalisation), so the last exceeds b and
    // point 254 becomes the point at 90 degrees.
    EXPECT_EQ(arc.npoints, 255);
    EXPECT_EQ(arc.xpoints[254], px(0, 10, 90.0f));
    EXPECT_EQ(arc.ypoints[254], 10.0f);
    EXPECT_EQ(arc.xpoints[0], px(0, 10, 270.0f));
    EXPECT_EQ(arc.ypoints[0], -10.0f);
}

TEST(ArcPolygon, NegativeAnglesAndExtraClosingPoint) {
    // -90 counts as 270; the arc 270 -> 359 whose last step falls short of b
    // gets a 256th point computed with the radius multiplied in double.
    ArcPolygon a, b;
    a.calcArcPolygon(1, 2, 5, -90.0, -1.0);
    b.calcArcPolygon(1, 2, 5, 270.0, 359.0);
    ASSERT_EQ(a.npoints, b.npoints);
    for (int i = 0; i < a.npoints; ++i) ASSERT_EQ(a.xpoints[static_cast<size_t>(i)], b.xpoints[static_cast<size_t>(i)]);

    // Find a span whose stepped end lands below b.
    for (double end = 1.0; end < 90.0; end += 0.37) {
        ArcPolygon c;
        c.calcArcPolygon(3, 4, 7, 0.0, end);
        if (static_cast<double>(c.angb[254]) < end) {
            ASSERT_EQ(c.npoints, 256);
            EXPECT_EQ(c.xpoints[255], 3.0f + static_cast<float>(7.0 * std::cos(end * k)));
            EXPECT_EQ(c.ypoints[255], 4.0f + static_cast<float>(7.0 * std::sin(end * k)));
            return;
        }
    }
    FAIL() << "no span ended short of its end angle";
}

}  // namespace

#include "trans/Geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(Polygon, ContainsByEvenOddRule) {
    // A square 0..10.
    Polygon square({0, 10, 10, 0}, {0, 0, 10, 10}, 4);
    // Two nested squares drawn as one outline: the hole is outside by even-odd.
    Polygon ring({0, 30, 30, 0, 0, 10, 10, 20, 20, 10, 10, 0}, {0, 0, 30, 30, 0, 0, 10, 10, 20, 20, 0, 0}, 12);
    const struct {
        const Polygon* poly;
        double x, y;
        bool in;
    } cases[] = {
        {&square, 5, 5, true},     {&square, 0, 5, true},   // left edge inside
        {&square, 10, 5, false},                            // right edge outside
        {&square, 5, 0, true},     {&square, 5, 10, false}, // top inside, bottom outside
        {&square, -1, 5, false},   {&square, 11, 11, false},
        {&ring, 5, 5, true},       {&ring, 15, 15, false},  // the hole
        {&ring, 25, 25, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.poly->contains(c.x, c.y), c.in) << c.x << ',' << c.y;
}

TEST(Polygon, PointsCountAndBounds) {
    Polygon p({1, 2, 3, 99}, {4, 5, 6}, 10);
    EXPECT_EQ(p.npoints, 3);  // clamped to the shorter array
    p.addPoint(-4, 20);
    EXPECT_EQ(p.npoints, 4);
    EXPECT_EQ(p.getBounds(), Rectangle(-4, 4, 7, 16));
    EXPECT_FALSE(Polygon({0, 5}, {0, 5}, 2).contains(1, 1));  // fewer than three points
    EXPECT_EQ(Polygon().getBounds(), Rectangle());
}

TEST(Rectangle, ContainsAndIntersects) {
    const Rectangle r(10, 10, 20, 5);
    EXPECT_TRUE(r.contains(10, 10));
    EXPECT_FALSE(r.contains(30, 12));
    EXPECT_FALSE(r.contains(12, 15));
    EXPECT_TRUE(r.intersects(Rectangle(29, 14, 5, 5)));
    EXPECT_FALSE(r.intersects(Rectangle(30, 10, 5, 5)));  // touching only
    EXPECT_FALSE(Rectangle(0, 0, 0, 5).contains(0, 0));
    EXPECT_TRUE(Rectangle(2147483000, 0, 2000, 1).contains(2147483600.0, 0));  // no overflow
}

}  // namespace

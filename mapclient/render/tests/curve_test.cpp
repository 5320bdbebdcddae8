/*
 * Pins down how control-point chains become sampled curves and how curves and their handles reach
 * the pixels. The sampling tests feed the same chain to both forms of getBezierPolygon and compare
 * counts and single samples with values worked out by hand. The drawing tests go through Canvas,
 * which wraps a small white image in a MapGraphics for one callback and is then read pixel by
 * pixel. Exclusive-or tests rest on one property: drawing the same thing twice must give back the
 * white image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "render/BezierCurve.h"
#include "render/MapGraphics.h"

namespace {

using Points = std::vector<ControlPoint>;

// Lets the same chain go through the Polygon overload of getBezierPolygon, which samples more
// densely than the control-point overload.
Polygon asPolygon(const Points& points) {
    Polygon p;
    for (const ControlPoint& c : points) {
        p.addPoint(c.x, c.y);
    }
    return p;
}

// n must not be larger than all.size(), since the end iterator is computed without a check; n = 0
// gives an empty chain.
Points firstN(const Points& all, std::size_t n) {
    return Points(all.begin(), all.begin() + static_cast<long>(n));
}

TEST(BezierCurveSampling, CalcBezierIsTheCubicPolynomial) {
    const std::array<UTDoublePoint, 4> P = {UTDoublePoint(0, 0), UTDoublePoint(10, 90),
                                            UTDoublePoint(50, 90), UTDoublePoint(61, 3)};
    EXPECT_EQ(BezierCurve::calcBezier(P, 0.0), UTDoublePoint(0, 0));
    EXPECT_EQ(BezierCurve::calcBezier(P, 1.0), UTDoublePoint(61, 3));
    // At t = 0.5 the weights are 1/8, 3/8, 3/8, 1/8, so x = 3.75 + 18.75 + 7.625 = 30.125. The
    // weights are binary fractions, which is why exact equality can be asked for.
    EXPECT_EQ(BezierCurve::calcBezier(P, 0.5), UTDoublePoint(30.125, 67.875));
    // The weights at t = 0.25 are 3 * 0.75² * 0.25 = 0.421875, 3 * 0.75 * 0.25² = 0.140625 and
    // 0.25³ = 0.015625; the first point is (0, 0) and adds nothing.
    EXPECT_EQ(BezierCurve::calcBezier(P, 0.25),
              UTDoublePoint(0.421875 * 10 + 0.140625 * 50 + 0.015625 * 61,
                            0.421875 * 90 + 0.140625 * 90 + 0.015625 * 3));
}

// The first segment needs four points and each further one three more, sharing a point with its
// predecessor. A segment gives 40 samples in one form and 50 in the other, plus one closing end
// point: two segments make 2 * 40 + 1 = 81 or 2 * 50 + 1 = 101.
TEST(BezierCurveSampling, PointCountsByChainLength) {
    const Points all = {{0, 0}, {10, 90}, {50, 90}, {61, 3}, {70, 10}, {80, 40}, {90, 0}, {95, 5}};
    // {points, samples of the control-point form, samples of the polygon form}
    const std::vector<std::array<int, 3>> cases = {{0, 0, 0},   {1, 0, 0},    {2, 0, 0},
                                                   {3, 0, 0},   {4, 41, 51},  {5, 41, 51},
                                                   {6, 41, 51}, {7, 81, 101}, {8, 81, 101}};
    for (const auto& [n, fromPoints, fromPolygon] : cases) {
        const Points chain = firstN(all, static_cast<std::size_t>(n));
        const Polygon a = BezierCurve::getBezierPolygon(chain);
        const Polygon b = BezierCurve::getBezierPolygon(asPolygon(chain));
        EXPECT_EQ(a.npoints, fromPoints) << n << " points";
        EXPECT_EQ(b.npoints, fromPolygon) << n << " points";
    }
    // Points after the last complete segment change nothing; the curve
    // still ends on that segment's end point.
    const Polygon six = BezierCurve::getBezierPolygon(firstN(all, 6));
    EXPECT_EQ(six.xpoints, BezierCurve::getBezierPolygon(firstN(all, 4)).xpoints);
    EXPECT_EQ(Point(six.xpoints.back(), six.ypoints.back()), Point(61, 3));
}

TEST(BezierCurveSampling, ExactSamples) {
    const Points chain = {{0, 0}, {10, 90}, {50, 90}, {61, 3}, {70, 10}, {80, 40}, {90, 7}};
    const Polygon p = BezierCurve::getBezierPolygon(chain);
    ASSERT_EQ(p.npoints, 81);
    EXPECT_EQ(Point(p.xpoints[0], p.ypoints[0]), Point(0, 0));
    // t = 0.5: (30.125, 67.875).
    EXPECT_EQ(Point(p.xpoints[20], p.ypoints[20]), Point(30, 67));
    // The second segment starts exactly on the shared point; the chain ends
    // exactly on its last point.
    EXPECT_EQ(Point(p.xpoints[40], p.ypoints[40]), Point(61, 3));
    // At t = 0.975 the second segment is at about (89.25, 9.35), which is cut to (89, 9), so the
    // end point (90, 7) has to be added as a sample of its own.
    EXPECT_EQ(Point(p.xpoints[80], p.ypoints[80]), Point(90, 7));
    // The last sample of a segment lies before its end point: t = 0.975.
    EXPECT_EQ(Point(p.xpoints[79], p.ypoints[79]), Point(89, 9));

    // With 50 steps per segment, t = 0.5 falls on index 25 and the end point on index 50.
    const Polygon q = BezierCurve::getBezierPolygon(asPolygon(firstN(chain, 4)));
    EXPECT_EQ(Point(q.xpoints[25], q.ypoints[25]), Point(30, 67));
    EXPECT_EQ(Point(q.xpoints[50], q.ypoints[50]), Point(61, 3));
}

TEST(BezierCurveSampling, SamplesTruncateTowardZero) {
    // x = -4 * 3t(1 - t): -0.57 at t = 0.05 and -2.25 at t = 0.25.
    const Polygon p = BezierCurve::getBezierPolygon(Points{{0, 0}, {-4, 0}, {-4, 0}, {0, 0}});
    // Index 2 is t = 2/40. Rounding down would give -1 here and -3 at index 10, so the two checks
    // together rule out a floor.
    EXPECT_EQ(p.xpoints[2], 0);
    EXPECT_EQ(p.xpoints[10], -2);
}

// A small white canvas for drawing checks.
struct Canvas {
    static constexpr QRgb WHITE = 0xFFFFFFFF;
    static constexpr QRgb BLACK = 0xFF000000;
    // Format_RGB32 reads back with alpha 0xFF, so pixels can be compared directly with WHITE and
    // BLACK.
    QImage image{32, 16, QImage::Format_RGB32};
    Canvas() { image.fill(WHITE); }

    // The painter lives only as long as the call, so painting has ended before the image is read.
    // Each call also starts from black and a fresh MapGraphics, while the pixels carry over from
    // earlier calls.
    template <typename Draw>
    void draw(Draw&& drawing) {
        QPainter painter(&image);
        MapGraphics g(painter);
        g.setColor(Qt::black);
        drawing(g);
    }
    int count(QRgb color) const {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                n += image.pixel(x, y) == color ? 1 : 0;
            }
        }
        return n;
    }
    QRgb at(int x, int y) const { return image.pixel(x, y); }
};

TEST(BezierCurveHandles, SquareIsTheBorderOfFiveByFivePixelsEachSetOnce) {
    Canvas solid;
    solid.draw([](MapGraphics& g) { BezierCurve::drawRect(g, ControlPoint(5, 5)); });
    // The border of a 5 x 5 square has 25 - 9 = 16 pixels.
    EXPECT_EQ(solid.count(Canvas::BLACK), 16);
    for (int d = -2; d <= 2; ++d) {
        EXPECT_EQ(solid.at(5 + d, 3), Canvas::BLACK);
        EXPECT_EQ(solid.at(5 + d, 7), Canvas::BLACK);
        EXPECT_EQ(solid.at(3, 5 + d), Canvas::BLACK);
        EXPECT_EQ(solid.at(7, 5 + d), Canvas::BLACK);
    }
    EXPECT_EQ(solid.at(5, 5), Canvas::WHITE);
    EXPECT_EQ(solid.at(4, 4), Canvas::WHITE);

    Canvas exclusive;
    exclusive.draw([](MapGraphics& g) {
        g.setXORMode(Qt::white);
        BezierCurve::drawRect(g, ControlPoint(5, 5));
    });
    // In exclusive-or mode, white ^ black ^ white gives black, but a pixel touched twice turns
    // white again. Equal images therefore prove that no border pixel, corners included, is drawn
    // more than once.
    EXPECT_EQ(exclusive.image, solid.image);
}

TEST(BezierCurveHandles, HandleWalkDrawsSquaresAndHandleLines) {
    Canvas one;
    one.draw([](MapGraphics& g) {
        BezierCurve::drawControlPoint(g, Points{{5, 5}}, QColor(Qt::red));
    });
    // A single point is no handle pair yet, so not even its square is drawn.
    EXPECT_EQ(one.count(Canvas::WHITE), 32 * 16);

    // Two points: both squares and the line between them, in grey.
    Canvas two;
    two.draw([](MapGraphics& g) {
        BezierCurve::drawControlPoint(g, Points{{4, 4}, {14, 4}}, false, QColor(Qt::red));
    });
    const QRgb grey = BezierCurve::HANDLE_GREY.rgb();
    // The squares cover x = 2..6 and 12..16, so x = 9 can only come from the joining line; the
    // next two checks are outer corners of the squares.
    EXPECT_EQ(two.at(9, 4), grey);
    EXPECT_EQ(two.at(2, 2), grey);
    EXPECT_EQ(two.at(16, 6), grey);
    // White and grey together fill the whole image, so the red passed in left no pixel behind.
    EXPECT_EQ(two.count(Canvas::WHITE) + two.count(grey), 32 * 16);

    // Four points: lines p0-p1 and p2-p3, none between p1 and p2.
    Canvas four;
    four.draw([](MapGraphics& g) {
        BezierCurve::drawControlPoint(g, Points{{3, 3}, {3, 12}, {20, 12}, {20, 3}},
                                      QColor(Qt::black));
    });
    // The squares here end at y = 5 and begin again at y = 10, so y = 8 shows the handle line
    // alone. In the same way x = 11 lies clear of all squares and would show a line p1-p2 or
    // p0-p3.
    EXPECT_EQ(four.at(3, 8), Canvas::BLACK);
    EXPECT_EQ(four.at(20, 8), Canvas::BLACK);
    EXPECT_EQ(four.at(11, 12), Canvas::WHITE);
    EXPECT_EQ(four.at(11, 3), Canvas::WHITE);
}

TEST(BezierCurveHandles, ExclusiveOrDrawingCancelsTheSharedSquareAndRestoresTheCanvas) {
    // Seven points in a row; p3 at (15, 8) is shared by both segments, and
    // its handle lines run horizontally, away from its corners.
    const Points chain = {{3, 8}, {3, 3}, {9, 8}, {15, 8}, {21, 8}, {27, 3}, {27, 12}};
    Canvas c;
    c.draw([&](MapGraphics& g) {
        g.setColor(Qt::black);
        BezierCurve::drawControlPoint(g, chain, true, QColor(Qt::white));
    });
    EXPECT_EQ(c.at(1, 6), Canvas::BLACK);   // p0's corner, drawn once
    EXPECT_EQ(c.at(13, 6), Canvas::WHITE);  // p3's corner, drawn twice
    EXPECT_EQ(c.at(17, 10), Canvas::WHITE);

    c.draw(
        [&](MapGraphics& g) { BezierCurve::drawControlPoint(g, chain, true, QColor(Qt::white)); });
    // The second pass repeats the same strokes, so every pixel has been inverted an even number of
    // times, whatever overlapped within one pass.
    EXPECT_EQ(c.count(Canvas::WHITE), 32 * 16);
}

TEST(BezierCurveHandles, CurveIsAnOpenPolylineAndExclusiveOrTakesItOff) {
    Polygon path;
    path.addPoint(2, 2);
    path.addPoint(12, 2);
    path.addPoint(12, 12);

    Canvas c;
    c.draw([&](MapGraphics& g) { BezierCurve::drawBezier(g, path, false, QColor(Qt::blue)); });
    const QRgb blue = QColor(Qt::blue).rgb();
    EXPECT_EQ(c.at(2, 2), blue);
    EXPECT_EQ(c.at(12, 12), blue);
    // (7, 7) lies on the diagonal from the last point back to the first.
    EXPECT_EQ(c.at(7, 7), Canvas::WHITE);  // no closing side
    // Two sides of 11 pixels share the corner (12, 2): 11 + 11 - 1 = 21.
    EXPECT_EQ(c.count(blue), 21);          // the corner pixel once

    Canvas x;
    x.draw([&](MapGraphics& g) {
        BezierCurve::drawBezier(g, path, true, QColor(Qt::white));
        BezierCurve::drawBezier(g, path, true, QColor(Qt::white));
        // An empty path must draw nothing, or the count below would fall short.
        BezierCurve::drawBezier(g, Polygon(), true, QColor(Qt::white));
    });
    EXPECT_EQ(x.count(Canvas::WHITE), 32 * 16);
}

// The result of exclusive-or mode is pixel ^ colour ^ xor colour. With (255, 0, 0) and (0, 255, 0)
// the red and green channels flip and blue keeps its 30.
TEST(MapGraphicsTest, ExclusiveOrCombinesPixelColourAndXorColour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    {
        QPainter painter(&image);
        MapGraphics g(painter);
        g.setColor(QColor(255, 0, 0));
        g.setXORMode(QColor(0, 255, 0));
        EXPECT_TRUE(g.isXORMode());
        g.drawLine(0, 0, 3, 0);
        // Back in paint mode the colour set earlier applies again and overwrites the pixel instead
        // of combining with it.
        g.setPaintMode();
        g.drawLine(0, 1, 0, 1);
    }
    EXPECT_EQ(image.pixel(2, 0), QColor(10 ^ 255, 20 ^ 255, 30).rgb());
    EXPECT_EQ(image.pixel(0, 1), QColor(255, 0, 0).rgb());
    EXPECT_EQ(image.pixel(1, 1), QColor(10, 20, 30).rgb());
}

}  // namespace

/*
 * Checks the pixels that PixelLines puts on a QImage against a hand-written picture, against
 * QPainter's own polyline, or against a second PixelLines drawing made with more room or no clip.
 * The images start white and the lines are black, so a missing or stray pixel shows up as a plain
 * difference. PixelLines is built on an active painter and reports through isDirect whether it
 * will write the pixels itself or leave the drawing to that painter.
 */
#include <gtest/gtest.h>

#include <random>

#include <QImage>
#include <QPainter>

#include "LayerScene.h"
#include "render/PixelLines.h"

using layertest::ascii;

namespace {

QImage white(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(Qt::white);
    return image;
}

// Draws one black polyline on a fresh white image. When direct is given it receives isDirect, so a
// test can tell which of the two drawing paths made the picture. The painter is ended before the
// image is returned.
QImage drawn(int w, int h, const std::vector<QPoint>& points, bool* direct = nullptr) {
    QImage image = white(w, h);
    QPainter g(&image);
    PixelLines lines(g);
    if (direct != nullptr) {
        *direct = lines.isDirect();
    }
    lines.drawPolyline(points.data(), static_cast<int>(points.size()), Qt::black);
    g.end();
    return image;
}

TEST(PixelLines, DrawsBothEndsAndOnePixelPerStepOfTheLongerAxis) {
    bool direct = false;
    // From (1,1) to (9,4) x moves 8 and y moves 3, so there are 9 pixels, one per column. At x = 5
    // the exact height is 2.5, and the pixel goes to row 3.
    EXPECT_EQ(ascii(drawn(10, 6, {{1, 1}, {9, 4}}, &direct), 10, 6),
              "..........\n"
              ".##.......\n"
              "...##.....\n"
              ".....###..\n"
              "........##\n"
              "..........\n");
    EXPECT_TRUE(direct);
    // Axis-aligned runs are exactly the painter's own.
    const std::vector<QPoint> corner = {{1, 5}, {1, 1}, {6, 1}, {6, 4}};
    QImage painter = white(8, 7);
    QPainter g(&painter);
    g.setPen(QPen(Qt::black, 0));
    g.drawPolyline(corner.data(), static_cast<int>(corner.size()));
    g.end();
    EXPECT_EQ(drawn(8, 7, corner), painter);
    // Zero-length segments draw nothing, as with the painter.
    EXPECT_EQ(ascii(drawn(4, 4, {{2, 2}, {2, 2}}), 4, 4), "....\n....\n....\n....\n");
}

TEST(PixelLines, SegmentsLeavingTheImageKeepTheirPixelsOnIt) {
    // The same random segments on a large image and on a window of it
    // offset by (-ox, -oy): the window must show exactly the large
    // picture's pixels, whatever the clipping skipped.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-300, 340);
    const int ox = 150;
    const int oy = 120;
    for (int round = 0; round < 200; ++round) {
        const QPoint a(coord(rng), coord(rng));
        const QPoint b(coord(rng), coord(rng));
        // Coordinates of -300 to 340 become 0 to 640 here, so the segment lies wholly on the large
        // image. Window pixel (0,0) is then large pixel (450,420).
        const QImage big = drawn(700, 700, {a + QPoint(300, 300), b + QPoint(300, 300)});
        const QImage window = drawn(40, 30, {a - QPoint(ox, oy), b - QPoint(ox, oy)});
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(window.pixel(x, y), big.pixel(x + 300 + ox, y + 300 + oy))
                    << "segment " << a.x() << "," << a.y() << " to " << b.x() << "," << b.y() << " at " << x << ","
                    << y;
            }
        }
    }
}

TEST(PixelLines, AClipRectangleKeepsTheUnclippedPixelsInsideAndNothingOutside) {
    // Random segments through and around each clip rectangle: inside it the
    // picture is the unclipped one, outside it stays white.
    const QRect clips[] = {QRect(0, 0, 7, 40), QRect(33, 0, 7, 40), QRect(0, 25, 40, 5), QRect(5, 5, 1, 1),
                           QRect(-10, -10, 100, 100)};
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-30, 70);
    for (const QRect& clip : clips) {
        for (int round = 0; round < 60; ++round) {
            const std::vector<QPoint> points = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                                                {coord(rng), coord(rng)}};
            const QImage whole = drawn(40, 30, points);
            QImage image = white(40, 30);
            QPainter g(&image);
            g.setClipRect(clip);
            PixelLines lines(g);
            // Without this the painter's fallback could draw the picture and the direct clipping
            // would go untested.
            ASSERT_TRUE(lines.isDirect());
            lines.drawPolyline(points.data(), 3, Qt::black);
            g.end();
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const QRgb expected = clip.contains(x, y) ? whole.pixel(x, y) : qRgb(255, 255, 255);
                    ASSERT_EQ(image.pixel(x, y), expected) << x << "," << y << " clip " << clip.x() << ","
                                                           << clip.y() << " round " << round;
                }
            }
        }
    }
}

TEST(PixelLines, LeavesThePainterToDrawWhereItCannotWriteDirectly) {
    QImage image = white(10, 10);
    QPainter clipped(&image);
    // Two separate squares cannot be expressed as one clip rectangle.
    clipped.setClipRegion(QRegion(0, 0, 2, 2) + QRegion(5, 5, 2, 2));
    EXPECT_FALSE(PixelLines(clipped).isDirect());
    // A QImage takes one active painter at a time, so each is ended before the next begins.
    clipped.end();

    QPainter moved(&image);
    moved.translate(2, 0);
    EXPECT_FALSE(PixelLines(moved).isDirect());
    moved.end();

    QImage indexed(10, 10, QImage::Format_RGB16);
    QPainter other(&indexed);
    EXPECT_FALSE(PixelLines(other).isDirect());
    other.end();

    // A segment too long for exact integer steps is drawn by the painter:
    // its visible part still shows.
    const QImage far = drawn(10, 10, {{-2000000000, 4}, {2000000000, 4}});
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(far.pixel(x, 4), qRgb(0, 0, 0)) << x;
    }
}

}  // namespace

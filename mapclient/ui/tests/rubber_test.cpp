#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/Rubber.h"

namespace {

// A white canvas picture with something drawn on it, so that erasing must
// give back more than a plain background.
QImage picture() {
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter g(&image);
    g.fillRect(30, 30, 40, 20, QColor(0, 128, 255));
    return image;
}

int changed(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

}  // namespace

TEST(Rubber, BoundsNormaliseAndShiftMakesSquares) {
    QImage image = picture();
    RubberRect r(&image, Qt::white);
    r.anchor(50, 40);
    r.stretch(10, 90);
    EXPECT_EQ(r.getRectList().back(), Rectangle(10, 40, 40, 50));

    RubberRect square(&image, Qt::white);
    square.setShiftMode(true);
    square.anchor(0, 0);
    square.stretch(30, -10);
    EXPECT_EQ(square.getStretched(), Point(30, -30));
    EXPECT_EQ(square.getRectList().back(), Rectangle(0, -30, 30, 30));
}

TEST(Rubber, XorLeavesThePictureAsItWas) {
    // Released at the last move point and away from it: the outline drawn
    // last is what is erased, so nothing stays on the picture.
    struct Case {
        const char* name;
        Point release;
    };
    for (const Case c : {Case{"at the last move", {90, 80}}, Case{"away from it", {20, 100}}}) {
        for (int shape = 0; shape < 3; ++shape) {
            SCOPED_TRACE(std::string(c.name) + " shape " + std::to_string(shape));
            const QImage before = picture();
            QImage image = before;
            std::unique_ptr<Rubber> r;
            if (shape == 0) r = std::make_unique<RubberRect>(&image, Qt::white);
            if (shape == 1) r = std::make_unique<RubberLine>(&image, Qt::white);
            if (shape == 2) r = std::make_unique<RubberCircle>(&image, Qt::white);
            r->anchor(40, 35);
            r->stretch(60, 50);
            EXPECT_GT(changed(before, image), 10) << "the outline shows";
            r->stretch(90, 80);
            r->end(c.release.x, c.release.y);
            EXPECT_EQ(changed(before, image), 0);
            EXPECT_EQ(r->getEnd(), c.release);
        }
    }
}

TEST(Rubber, FirstStretchErasesNothingAndEachLaterOneMovesTheOutline) {
    const QImage before = picture();
    QImage image = before;
    RubberRect r(&image, Qt::white);
    r.anchor(10, 10);
    r.stretch(40, 40);
    EXPECT_EQ(r.getRectList().size(), 1u);
    // On the white background the outline is black, with its first gap at
    // x + 2 .. x + 4 of the top edge.
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(12, 10), before.pixel(12, 10));
    EXPECT_EQ(image.pixel(14, 10), before.pixel(14, 10));
    EXPECT_NE(image.pixel(15, 10), before.pixel(15, 10));
    r.stretch(60, 70);
    r.end(60, 70);
    EXPECT_EQ(changed(before, image), 0);
    // bounds, last bounds, bounds, last bounds
    ASSERT_EQ(r.getRectList().size(), 4u);
    EXPECT_EQ(r.getRectList()[1], Rectangle(10, 10, 30, 30));
    EXPECT_EQ(r.getRectList()[3], Rectangle(10, 10, 50, 60));
}

TEST(Rubber, GapsEveryNinePixels) {
    // 9 wide: one gap on top and bottom at x + 2 .. x + 4; 4 wide: none.
    struct Case {
        int width;
        int gaps;
    };
    for (const Case c : {Case{9, 1}, Case{4, 0}, Case{20, 2}}) {
        SCOPED_TRACE(c.width);
        const QImage before = picture();
        QImage image = before;
        RubberRect r(&image, Qt::white);
        r.anchor(80, 80);
        r.stretch(80 + c.width, 100);
        int gaps = 0;
        bool inGap = false;
        for (int x = 80; x <= 80 + c.width; ++x) {
            const bool gap = image.pixel(x, 80) == before.pixel(x, 80);
            if (gap && !inGap) ++gaps;
            inGap = gap;
        }
        EXPECT_EQ(gaps, c.gaps);
        if (c.width == 9) {
            for (int x = 82; x <= 84; ++x) EXPECT_EQ(image.pixel(x, 100), before.pixel(x, 100));
        }
    }
}

TEST(Rubber, NothingIsDrawnWithoutAPicture) {
    RubberCircle r(nullptr, Qt::white);
    r.anchor(0, 0);
    r.stretch(3, 4);
    EXPECT_FALSE(r.isDrawn());
    EXPECT_EQ(r.radius(Point(3, 4)), 5);
    r.end(3, 4);
    EXPECT_EQ(r.getLast(), Point(3, 4));
}

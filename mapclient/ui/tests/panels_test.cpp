/*
 * Renders small painted widgets into images and compares sizes and single pixels with fixed
 * values. The scale tests take the text and bar positions the panel computes and check them
 * against the bar read back from the image, so geometry and painting must agree. The frame tests
 * sample neighbouring pixels across an edge to tell its grey stroke from the white or black one
 * beside it.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "ui/FramePanels.h"
#include "ui/PanelScale.h"

namespace {
// RGB32 forces the alpha byte to 0xff, so pixel() compares directly with the opaque values of
// qRgb() and QColor::rgb().
QImage shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The bar row's black pixels: where the bar starts and ends.
std::pair<int, int> barOf(const QImage& image) {
    // The bar lies on the fourth row from the bottom, y = 16 in a panel 20 high. A row without
    // black gives {-1, -1}.
    const int y = image.height() - 4;
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != qRgb(0, 0, 0)) continue;
        if (first < 0) first = x;
        last = x;
        // Only a run of two or more pixels ends the search: with black from 6 to 40 and white at
        // 41 it stops at x = 40.
        if (x > 0 && image.pixel(x - 1, y) == qRgb(0, 0, 0) && x - first > 0 && image.pixel(x + 1, y) != qRgb(0, 0, 0))
            break;  // the text that follows is not the bar
    }
    return {first, last};
}
}  // namespace

TEST(PanelScale, BarTicksAndText) {
    PanelScale scale;
    EXPECT_EQ(scale.size(), QSize(109, 20));
    scale.setScale();
    EXPECT_EQ(scale.getScale(), QStringLiteral("        "));
    const int blanks = scale.getScaleStringWidth(QStringLiteral("        "));
    EXPECT_EQ(scale.barEnd(), 109 - blanks - 12) << "12 pixels before the edge less eight blanks";
    const QImage empty = shot(scale);
    EXPECT_EQ(barOf(empty), std::make_pair(6, scale.barEnd()));
    const int middle = scale.textX() / 2;
    // Row 12 is above the bar's row 16, so black here comes from the tick and not from the bar.
    EXPECT_EQ(empty.pixel(middle, 20 - 8), qRgb(0, 0, 0)) << "middle tick at half of the text start";

    scale.setScale(QStringLiteral("250KM"));
    EXPECT_LT(scale.barEnd(), 109 - blanks - 12) << "a longer label shortens the bar";
    EXPECT_EQ(scale.getScaleStringWidth(QStringLiteral("ab")),
              scale.getScaleStringWidth(QStringLiteral("a")) + scale.getScaleStringWidth(QStringLiteral("b")));
}

TEST(PanelScale, TextWiderThanThePanelKeepsTheBarInPlace) {
    PanelScale scale;
    scale.resize(40, 20);
    scale.setScale(QStringLiteral("12345KM12345KM"));
    // Makes sure the text really is too wide: an end taken from it would fall left of the bar's
    // start at 6.
    EXPECT_LT(scale.textX() - 6, 6);
    EXPECT_EQ(scale.barEnd(), 6);
    const QImage image = shot(scale);
    EXPECT_EQ(image.pixel(6, 16), qRgb(0, 0, 0));
    EXPECT_NE(image.pixel(3, 16), qRgb(0, 0, 0)) << "no bar runs left of its start";
}

TEST(FramePanels, SizesAndLines) {
    PanelRect rect;
    EXPECT_EQ(rect.size(), QSize(331, 30));
    EXPECT_EQ(shot(rect).pixel(0, 0), QColor(Qt::gray).rgb());
    rect.setDrawStatus(false);
    EXPECT_EQ(shot(rect).pixel(0, 0), QColor(Qt::lightGray).rgb()) << "off paints nothing";

    PanelBeveled bevel;
    EXPECT_EQ(bevel.size(), QSize(194, 278));
    const QImage b = shot(bevel);
    EXPECT_EQ(b.pixel(0, 0), qRgb(255, 255, 255));
    // Column 193 is the last of 194, and row 100 keeps clear of the corners.
    EXPECT_EQ(b.pixel(193, 100), qRgb(0, 0, 0));
    EXPECT_EQ(b.pixel(192, 100), QColor(Qt::gray).rgb());

    PanelLineWest west;
    EXPECT_EQ(west.size(), QSize(4, 100));
    const QImage w = shot(west);
    EXPECT_EQ(w.pixel(1, 50), QColor(Qt::gray).rgb());
    EXPECT_EQ(w.pixel(2, 50), qRgb(255, 255, 255));
    PanelLineEast east;
    const QImage e = shot(east);
    EXPECT_EQ(e.pixel(1, 50), QColor(Qt::gray).rgb());
    EXPECT_EQ(e.pixel(2, 50), qRgb(255, 255, 255));
    PanelLineNorth north;
    EXPECT_EQ(north.size(), QSize(100, 4));
    EXPECT_EQ(shot(north).pixel(50, 1), QColor(Qt::gray).rgb());
    EXPECT_EQ(shot(north).pixel(50, 2), qRgb(255, 255, 255));
    PanelUnderLine under;
    EXPECT_EQ(under.size(), QSize(200, 100));
    EXPECT_EQ(shot(under).pixel(100, 0), QColor(Qt::gray).rgb());
    EXPECT_EQ(shot(under).pixel(100, 1), qRgb(255, 255, 255));
}

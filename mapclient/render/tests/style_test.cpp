#include "render/DrawingStyle.h"
#include "util/MapException.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace {

using RGB = std::array<double, 3>;

TEST(DrawingStyle, InitialRecord) {
    const DrawingStyle s;
    EXPECT_FALSE(s.isFill);
    EXPECT_FALSE(s.isStroke);
    EXPECT_EQ(s.FillColor, (RGB{0.0, 0.0, 0.0}));
    EXPECT_EQ(s.StrokeColor, (RGB{0.0, 0.0, 0.0}));
    EXPECT_EQ(s.FontSize, 10);
    EXPECT_EQ(s.strokeWidth, 1);
    EXPECT_EQ(DrawingStyle(std::nullopt).FontSize, 10);
    EXPECT_EQ(DrawingStyle(u"stroke:none;fill:none;font-size:12").FontSize, 12);
}

TEST(DrawingStyle, StyleStrings) {
    const struct {
        std::u16string style;
        bool isStroke;
        RGB stroke;
        bool isFill;
        RGB fill;
        int width;
        int size;
    } cases[] = {
        {u"stroke:red; fill:#00FF00; stroke-width:3; font-size:14", true, {1, 0, 0}, true, {0, 1, 0}, 3, 14},
        {u"stroke:Orange", true, {1, 200 / 255.0, 0}, false, {0, 0, 0}, 1, 10},
        // "none" switches off and keeps the components.
        {u"fill:blue;fill:none", false, {0, 0, 0}, false, {0, 0, 1}, 1, 10},
        // A blank before the colon makes the name unknown.
        {u"stroke : red", false, {0, 0, 0}, false, {0, 0, 0}, 1, 10},
        // Three digits and unknown names change nothing.
        {u"stroke:#f00;fill:brown", false, {0, 0, 0}, false, {0, 0, 0}, 1, 10},
        // Six characters that are not hexadecimal switch on with black, also
        // an unknown name of six letters.
        {u"stroke:#GG0000;fill:purple", true, {0, 0, 0}, true, {0, 0, 0}, 1, 10},
        {u"stroke:red;stroke:#GG0000", true, {0, 0, 0}, false, {0, 0, 0}, 1, 10},
        // An empty value gives black components and keeps the switch.
        {u"stroke:red;stroke:  ", true, {0, 0, 0}, false, {0, 0, 0}, 1, 10},
        {u"fill:  lightgray  ;;nonsense;Fill:red;stroke-width:-2",
         false, {0, 0, 0}, true, {192 / 255.0, 192 / 255.0, 192 / 255.0}, -2, 10},
        {u"stroke:#1a2B3c", true, {0x1a / 255.0, 0x2b / 255.0, 0x3c / 255.0}, false, {0, 0, 0}, 1, 10},
        {u"", false, {0, 0, 0}, false, {0, 0, 0}, 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.style.begin(), c.style.end()));
        const DrawingStyle s(c.style);
        EXPECT_EQ(s.isStroke, c.isStroke);
        EXPECT_EQ(s.StrokeColor, c.stroke);
        EXPECT_EQ(s.isFill, c.isFill);
        EXPECT_EQ(s.FillColor, c.fill);
        EXPECT_EQ(s.strokeWidth, c.width);
        EXPECT_EQ(s.FontSize, c.size);
    }
}

TEST(DrawingStyle, IntegerValuesAreStrict) {
    for (const std::u16string style :
         {u"stroke-width:1.5", u"font-size: 12", u"font-size:12pt", u"stroke-width:",
          u"stroke-width:+3", u"font-size:99999999999", u"stroke-width:-"}) {
        SCOPED_TRACE(std::string(style.begin(), style.end()));
        DrawingStyle s;
        EXPECT_THROW(s.parseStyle(style), mcutil::MapException);
    }
    DrawingStyle s;
    try {
        s.parseStyle(u"stroke:red;stroke-width:1.5;fill:red");
        FAIL() << "no failure";
    } catch (const mcutil::MapException& e) {
        EXPECT_STREQ(e.what(), "The style value \"1.5\" of \"stroke-width\" is not an integer.");
    }
    EXPECT_TRUE(s.isStroke);  // declarations before the failure stay applied
    EXPECT_FALSE(s.isFill);
    EXPECT_EQ(DrawingStyle(u"font-size:-2147483648").FontSize, -2147483647 - 1);
}

TEST(DrawingStyle, ColourObjects) {
    EXPECT_EQ(DrawingStyle::toColorHexString(QColor(255, 200, 0)), "ffc800");
    EXPECT_EQ(DrawingStyle::toColorHexString(QColor(0, 0, 0)), "000000");
    EXPECT_EQ(DrawingStyle::toColorHexString(QColor(1, 2, 3, 16)), "010203");
    EXPECT_EQ(DrawingStyle::toColorHexString(QColor(255, 200, 0, 15)), "");
    EXPECT_EQ(DrawingStyle::toColorHexString(std::nullopt), std::nullopt);

    DrawingStyle s;
    s.setStrokeColor(QColor(0, 0, 255));
    s.setFillColor(QColor(255, 0, 0));
    EXPECT_TRUE(s.isStroke);
    EXPECT_EQ(s.StrokeColor, (RGB{0, 0, 1}));
    EXPECT_EQ(s.FillColor, (RGB{1, 0, 0}));
    // No colour: black outline, no fill.
    s.setStrokeColor(std::nullopt);
    s.setFillColor(std::nullopt);
    EXPECT_TRUE(s.isStroke);
    EXPECT_EQ(s.StrokeColor, (RGB{0, 0, 0}));
    EXPECT_FALSE(s.isFill);
    EXPECT_EQ(s.FillColor, (RGB{1, 0, 0}));
    // Nearly transparent: the empty text gives black and keeps the switch.
    s.setFillColor(QColor(255, 0, 0, 10));
    EXPECT_FALSE(s.isFill);
    EXPECT_EQ(s.FillColor, (RGB{0, 0, 0}));
}

}  // namespace

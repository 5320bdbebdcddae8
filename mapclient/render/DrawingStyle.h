#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>

// Fill and outline of one shape, read from a style string such as
// "stroke:red;fill:#00ff00;stroke-width:3;font-size:14". Declarations are
// separated by ";"; property names are exact ("stroke", "fill",
// "stroke-width", "font-size") and must be followed directly by ":"; anything
// else is ignored. A value type: copy freely.
class DrawingStyle {
public:
    bool isFill = false;
    bool isStroke = false;
    // Red, green, blue, each from 0.0 to 1.0.
    std::array<double, 3> FillColor{0.0, 0.0, 0.0};
    std::array<double, 3> StrokeColor{0.0, 0.0, 0.0};
    int FontSize = 10;
    int strokeWidth = 1;

    DrawingStyle() = default;
    // The initial record, then parseStyle(style) when a style is given.
    // Throws like parseStyle.
    explicit DrawingStyle(const std::optional<std::u16string_view>& style);

    // Applies the declarations in order. Throws mcutil::MapException when a
    // "stroke-width" or "font-size" value is not an integer (declarations
    // before it stay applied). Colour values never fail: bad digits give black.
    void parseStyle(std::u16string_view style);

    // Applies the colour's hexadecimal form as a colour value; no colour
    // applies "black" to the outline and "none" to the fill.
    void setStrokeColor(const std::optional<QColor>& color);
    void setFillColor(const std::optional<QColor>& color);

    // The colour's 32-bit ARGB value in lower-case hexadecimal without
    // leading zeros, reduced to its last six digits when it has eight, and
    // the empty text otherwise (alpha below 16); none for no colour.
    static std::optional<std::string> toColorHexString(const std::optional<QColor>& color);

private:
    static void applyColor(std::u16string_view value, bool& on, std::array<double, 3>& rgb);
};

#pragma once

#include <optional>
#include <string>

#include <QColor>
#include <QFont>

#include "trans/Geometry.h"

class XlinkInformation;

// One drawable item of a map document: a text, a circle, a polyline, a path
// or a symbol image, told apart by TYPE. Coordinates are the document's local
// points, except TextRect after the painter has measured it for thin-out
// (display points then). A plain value: copying copies the link reference,
// which stays owned by the data list.
class SVGObject {
public:
    static constexpr int TEXT = 0;
    static constexpr int COLOR = 1;
    static constexpr int LINETO = 2;
    static constexpr int MOVETO = 3;
    static constexpr int CIRCLE_FILL = 4;
    static constexpr int CIRCLE_STROKE = 5;
    static constexpr int ARC = 6;
    static constexpr int POLYLINE_FILL = 7;
    static constexpr int POLYLINE_STROKE = 8;
    static constexpr int OUTLINE_FILL = 9;
    static constexpr int XLINK = 10;
    static constexpr int PATH_LINE = 11;
    static constexpr int PATH_CURVE = 12;
    static constexpr int IMAGE = 13;

    int TYPE = POLYLINE_STROKE;
    int FontSize = 10;
    // The object's own font ("Dialog", plain, FontSize points) once
    // setFontSize has made it.
    std::optional<QFont> font;
    // Name of a font class of the data list; drawing prefers that font.
    std::optional<std::u16string> fontClass;
    std::u16string Text;
    int TextHeight = 0;
    int TextWidth = 0;
    // Left in x, top in y, and the right and bottom edges (not extents) in
    // width and height.
    Rectangle TextRect;
    // Set while thin-out hides the text.
    bool Thinout = false;
    int LineWidth = 1;
    std::optional<QColor> strokeColor;
    std::optional<QColor> fillColor;
    std::optional<Polygon> points;
    double x = 0.0;
    double y = 0.0;
    double r = 0.0;
    // Upper-case name of the symbol image an IMAGE object shows.
    std::u16string ImageName;
    // Identifier of the group the object came from.
    std::u16string ID;
    // The link whose area the object belongs to; not owned (the data list
    // owns its links and outlives its objects).
    XlinkInformation* xlinkInfo = nullptr;

    // n of 0 or less becomes 8; sets FontSize and makes font.
    void setFontSize(int n);

    // Measures Text in the object's own font with (px, py) as the baseline
    // start: TextHeight is the line height, TextWidth the advance, TextRect
    // (px, py - TextHeight, px + TextWidth, py). Nothing changes for an empty
    // text, without a font, or where no font metrics exist (no
    // QGuiApplication). Safe on any thread.
    void calcFontRect(int px, int py);

    void setXlink(XlinkInformation* link) { xlinkInfo = link; }
    XlinkInformation* getXlink() const { return xlinkInfo; }
};

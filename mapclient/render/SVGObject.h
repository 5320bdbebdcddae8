#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QColor>
#include <QFont>

#include "render/SharedValue.h"
#include "trans/Geometry.h"

class XlinkInformation;

// An optional value kept in a heap block of its own: the size of a pointer
// while empty, so that objects without one stay small. Copies copy the value.
template <typename T>
class BoxedOptional {
public:
    BoxedOptional() = default;
    BoxedOptional(std::nullopt_t) {}
    BoxedOptional(const BoxedOptional& other) : m_value(other ? std::make_unique<T>(*other) : nullptr) {}
    BoxedOptional(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(const BoxedOptional& other) {
        if (this != &other) m_value = other ? std::make_unique<T>(*other) : nullptr;
        return *this;
    }
    BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(std::nullopt_t) {
        m_value.reset();
        return *this;
    }
    BoxedOptional& operator=(const T& value) {
        emplace(value);
        return *this;
    }
    BoxedOptional& operator=(T&& value) {
        emplace(std::move(value));
        return *this;
    }

    template <typename... Args>
    T& emplace(Args&&... args) {
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    void reset() { m_value.reset(); }
    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }

private:
    std::unique_ptr<T> m_value;
};

// One drawable item of a map document: a text, a circle, a polyline, a path
// or a symbol image, told apart by TYPE. Coordinates are the document's local
// points, except TextRect after the painter has measured it for thin-out
// (display points then). A plain value: copying copies the link reference,
// which stays owned by the data list, and shares the font, the colours and
// the texts (all immutable), so that the objects of a group and the copies
// of a symbol hold them once.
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

    // The members are laid out without gaps (a document holds hundreds of
    // thousands of objects); the shared members are one pointer each.
    int TYPE = POLYLINE_STROKE;
    int FontSize = 10;
    // The object's own font ("Dialog", plain, FontSize points) once
    // setFontSize has made it; texts of one size share it.
    SharedValue<QFont> font;
    // Name of a font class of the data list; drawing prefers that font.
    SharedText fontClass;
    // The text of a TEXT object; copies of a symbol's text share it.
    SharedText Text;
    int TextHeight = 0;
    int TextWidth = 0;
    // Left in x, top in y, and the right and bottom edges (not extents) in
    // width and height.
    Rectangle TextRect;
    int LineWidth = 1;
    // Set while thin-out hides the text.
    bool Thinout = false;
    // Shapes of one colour share it.
    SharedValue<QColor> strokeColor;
    SharedValue<QColor> fillColor;
    BoxedOptional<Polygon> points;
    double x = 0.0;
    double y = 0.0;
    double r = 0.0;
    // Upper-case name of the symbol image an IMAGE object shows.
    SharedText ImageName;
    // Identifier of the group the object came from.
    SharedText ID;
    // The link whose area the object belongs to; not owned (the data list
    // owns its links and outlives its objects).
    XlinkInformation* xlinkInfo = nullptr;

    // n of 0 or less becomes 8; sets FontSize and makes font.
    void setFontSize(int n);

    // Measures Text in the object's own font with (px, py) as the baseline
    // start: TextHeight is the line height, TextWidth the advance, TextRect
    // (px, py - TextHeight, px + TextWidth, py). Nothing changes for an empty
    // text, without a font, or where no font metrics exist (no
    // QGuiApplication); the result tells whether it measured. Safe on any
    // thread.
    bool calcFontRect(int px, int py);
    // Sets what calcFontRect sets from a height and width measured before.
    void setFontRect(int px, int py, int height, int width);

    void setXlink(XlinkInformation* link) { xlinkInfo = link; }
    XlinkInformation* getXlink() const { return xlinkInfo; }
};

#pragma once

#include <QColor>
#include <optional>

#include "trans/Geometry.h"

class QPainter;

// The drawing state of the toolkit's graphics over a QPainter: a current
// colour and either paint mode or exclusive-or mode. In exclusive-or mode a
// pixel drawn in the current colour C over a pixel P becomes P ^ C ^ X (X
// the exclusive-or colour), so drawing the same figure twice restores the
// pixels, and a pixel of colour C becomes X and back. Lines are one pixel
// wide, aliased, with both end points drawn.
//
// Borrows the painter, which must outlive this object and paint on a
// 32-bit QImage; the painter's pen and composition mode are set on each
// call. Used by one thread at a time.
class MapGraphics {
  public:
    explicit MapGraphics(QPainter& painter);

    void setColor(const QColor& color);
    QColor getColor() const { return m_color; }
    // Exclusive-or mode with the given exclusive-or colour.
    void setXORMode(const QColor& xorColor);
    // Back to plain drawing in the current colour.
    void setPaintMode();
    bool isXORMode() const { return m_xorColor.has_value(); }

    void drawLine(int x1, int y1, int x2, int y2);
    // An open polyline through the first n points; each pixel is set once,
    // also where segments meet.
    void drawPolyline(const Polygon& polygon);

    QPainter& painter() { return m_painter; }

  private:
    void preparePen();

    QPainter& m_painter;
    QColor m_color{Qt::black};
    std::optional<QColor> m_xorColor;
};

#pragma once

#include <cstdint>

#include <QColor>
#include <QPoint>

class QImage;
class QPainter;

// One-pixel polylines for the layer painter. Where the painter paints a
// plain 32-bit image (no transform, no clip narrower than the image,
// source-over at full opacity) the lines are written straight into the
// image's pixels, which is several times faster than the painter's own
// line drawing for the short segments of a map; otherwise the painter
// draws them. Both ends of every segment are drawn; a segment of length 0
// draws nothing, as with the painter. Borrows the painter for the duration
// of one layer's paint; the painter's state must not change meanwhile.
class PixelLines {
public:
    explicit PixelLines(QPainter& g);

    // True when lines go straight into the image.
    bool isDirect() const { return m_image != nullptr; }

    // The open polyline through the first n points.
    void drawPolyline(const QPoint* points, int n, const QColor& colour);

private:
    void segment(int x0, int y0, int x1, int y1, uint32_t pixel);
    void painterSegment(const QPoint& a, const QPoint& b, const QColor& colour);

    QPainter& m_painter;
    QImage* m_image = nullptr;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    int m_width = 0;
    int m_height = 0;
};

#pragma once

#include <cstdint>

#include <QColor>
#include <QPoint>

class QImage;
class QPainter;

// One-pixel polylines for the layer painter. Where the painter paints a
// plain 32-bit image (no transform, no clip or a clip of one rectangle,
// source-over at full opacity) the lines are written straight into the
// image's pixels, which is several times faster than the painter's own
// line drawing for the short segments of a map; otherwise the painter
// draws them. A clip rectangle only keeps pixels outside it unchanged: the
// pixels inside are those of the unclipped line. Both ends of every segment are drawn; a segment of length 0
// draws nothing, as with the painter. Borrows the painter for the duration
// of one layer's paint; the painter's state must not change meanwhile.
class PixelLines {
public:
    explicit PixelLines(QPainter& g);

    // True when lines go straight into the image.
    bool isDirect() const { return m_image != nullptr; }
    // Segments at least this long in x or y go to the painter, which clips
    // them in floating point; below it the exact integer steps cannot
    // overflow.
    static constexpr int64_t kMaxDirectSpan = int64_t{1} << 29;
    // Whether lines of colour spanning that far go straight into the image
    // (when it is direct). The painter draws the others; its lines, unlike
    // these, may change in pixels where a clip or the image edge cuts them.
    static bool writesDirectly(const QColor& colour, int64_t spanX, int64_t spanY) {
        return colour.alpha() == 255 && spanX < kMaxDirectSpan && spanY < kMaxDirectSpan;
    }

    // The open polyline through the first n points.
    void drawPolyline(const QPoint* points, int n, const QColor& colour);

private:
    void segment(int x0, int y0, int x1, int y1, uint32_t pixel);
    void painterSegment(const QPoint& a, const QPoint& b, const QColor& colour);

    QPainter& m_painter;
    QImage* m_image = nullptr;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    // The pixels that may be written: [m_minX, m_maxX] x [m_minY, m_maxY].
    int m_minX = 0;
    int m_minY = 0;
    int m_maxX = -1;
    int m_maxY = -1;
};

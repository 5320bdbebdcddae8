#include "render/PixelLines.h"

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRegion>

namespace {

QPen linePen(const QColor& colour) {
    QPen pen(colour, 0);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

}  // namespace

PixelLines::PixelLines(QPainter& g) : m_painter(g) {
    QPaintDevice* device = g.device();
    if (device == nullptr || device->devType() != QInternal::Image || !g.transform().isIdentity() ||
        g.compositionMode() != QPainter::CompositionMode_SourceOver || g.opacity() != 1.0) {
        return;
    }
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached()) {
        return;
    }
    QRect area(0, 0, image->width(), image->height());
    if (g.hasClipping()) {
        const QRegion clip = g.clipRegion();
        if (clip.rectCount() > 1) {
            return;
        }
        // An empty clip region lets nothing through.
        area = clip.rectCount() == 1 ? area.intersected(clip.boundingRect()) : QRect();
    }
    m_image = image;
    m_bits = image->bits();
    m_stride = image->bytesPerLine();
    if (!area.isEmpty()) {
        m_minX = area.left();
        m_minY = area.top();
        m_maxX = area.right();
        m_maxY = area.bottom();
    }
}

void PixelLines::drawPolyline(const QPoint* points, int n, const QColor& colour) {
    if (n < 2) {
        return;
    }
    if (!isDirect() || colour.alpha() != 255) {
        m_painter.setPen(linePen(colour));
        m_painter.drawPolyline(points, n);
        return;
    }
    const uint32_t pixel = colour.rgba();
    for (int i = 0; i + 1 < n; ++i) {
        const QPoint& a = points[i];
        const QPoint& b = points[i + 1];
        if (a == b) {
            continue;
        }
        const int64_t spanX = std::abs(int64_t{b.x()} - a.x());
        const int64_t spanY = std::abs(int64_t{b.y()} - a.y());
        if (spanX >= kMaxDirectSpan || spanY >= kMaxDirectSpan) {
            painterSegment(a, b, colour);
            continue;
        }
        segment(a.x(), a.y(), b.x(), b.y(), pixel);
    }
}

void PixelLines::painterSegment(const QPoint& a, const QPoint& b, const QColor& colour) {
    m_painter.setPen(linePen(colour));
    m_painter.drawLine(a, b);
}

// The pixels of the segment: along its longer axis every pixel from one end
// to the other, across it the position rounded half up from the start, so
// that both ends are exact. Only the steps whose major coordinate lies in
// the writable area are walked, so a long segment costs no more than the
// image is wide or high.
void PixelLines::segment(int x0, int y0, int x1, int y1, uint32_t pixel) {
    const int64_t dx = int64_t{x1} - x0;
    const int64_t dy = int64_t{y1} - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int64_t major = xMajor ? std::abs(dx) : std::abs(dy);
    const int64_t minor = xMajor ? std::abs(dy) : std::abs(dx);
    const int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorStart = xMajor ? x0 : y0;
    const int64_t minorStart = xMajor ? y0 : x0;
    const int64_t majorLow = xMajor ? m_minX : m_minY;
    const int64_t majorHigh = xMajor ? m_maxX : m_maxY;
    const int64_t minorLow = xMajor ? m_minY : m_minX;
    const int64_t minorHigh = xMajor ? m_maxY : m_maxX;

    // Steps i in [first, last] keep the major coordinate in the area.
    int64_t first = 0;
    int64_t last = major;
    if (majorStep > 0) {
        first = std::max<int64_t>(first, majorLow - majorStart);
        last = std::min<int64_t>(last, majorHigh - majorStart);
    } else {
        first = std::max<int64_t>(first, majorStart - majorHigh);
        last = std::min<int64_t>(last, majorStart - majorLow);
    }
    // Minor offset at step i: floor((2 i minor + major) / (2 major)), from
    // 0 to minor; [low, high] are the offsets that keep the minor
    // coordinate in the area. Only the steps between the first offset of
    // low and the last of high are walked, so that a band or strip walks
    // only its share of a long line.
    const int64_t low = minorStep > 0 ? minorLow - minorStart : minorStart - minorHigh;
    const int64_t high = minorStep > 0 ? minorHigh - minorStart : minorStart - minorLow;
    if (high < 0 || low > minor) {
        return;
    }
    if (minor > 0) {
        if (low > 0) {
            // offset(i) >= low exactly when 2 i minor >= (2 low - 1) major.
            const int64_t need = (2 * low - 1) * major;
            first = std::max(first, (need + 2 * minor - 1) / (2 * minor));
        }
        if (high < minor) {
            // offset(i) <= high exactly when 2 i minor < (2 high + 1) major.
            const int64_t bound = (2 * high + 1) * major;
            last = std::min(last, (bound + 2 * minor - 1) / (2 * minor) - 1);
        }
    }
    if (first > last) {
        return;
    }
    const int64_t denominator = 2 * major;
    const int64_t numerator = 2 * first * minor + major;
    // A segment that starts in the area (the common case) starts at offset
    // 0 with the rest major; only others need the division.
    int64_t rest = first == 0 ? major : numerator % denominator;
    int64_t n = minorStart + (first == 0 ? 0 : minorStep * (numerator / denominator));
    const int64_t m = majorStart + majorStep * first;
    // The pixel's byte offset in the image, stepped along with it; only
    // used where n lies in the area.
    const int64_t pixelBytes = sizeof(uint32_t);
    int64_t at = xMajor ? n * m_stride + m * pixelBytes : m * m_stride + n * pixelBytes;
    const int64_t majorBytes = majorStep * (xMajor ? pixelBytes : m_stride);
    const int64_t minorBytes = minorStep * (xMajor ? m_stride : pixelBytes);
    const int64_t climb = 2 * minor;
    for (int64_t i = first; i <= last; ++i) {
        if (n >= minorLow && n <= minorHigh) {
            *reinterpret_cast<uint32_t*>(m_bits + at) = pixel;
        }
        at += majorBytes;
        rest += climb;
        if (rest >= denominator) {
            rest -= denominator;
            n += minorStep;
            at += minorBytes;
        }
    }
}

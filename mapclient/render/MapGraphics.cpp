/*
 * Draws lines and open polylines through a QPainter in a current colour, plainly or by
 * exclusive-or. The setters only store colour and mode; both drawing methods go through
 * preparePen, which turns that state into the painter's pen, composition mode and hints. A change
 * therefore takes effect with the next figure drawn.
 */
#include "render/MapGraphics.h"

#include <QPainter>
#include <QPen>
#include <QPoint>
#include <algorithm>
#include <vector>

MapGraphics::MapGraphics(QPainter& painter) : m_painter(painter) {}

void MapGraphics::setColor(const QColor& color) {
    m_color = color;
}

void MapGraphics::setXORMode(const QColor& xorColor) {
    m_xorColor = xorColor;
}

void MapGraphics::setPaintMode() {
    m_xorColor.reset();
}

void MapGraphics::preparePen() {
    // A bitwise exclusive-or of the source with the pixel: drawing C ^ X
    // turns P into P ^ C ^ X.
    QColor penColor = m_color;
    if (m_xorColor) {
        // Current colour 0xFF0000 with exclusive-or colour 0xFFFFFF mixes to 0x00FFFF, which turns
        // a red pixel white and a white one red.
        const QRgb mixed = (m_color.rgb() ^ m_xorColor->rgb()) & RGB_MASK;
        penColor = QColor::fromRgb(mixed | 0xFF000000U);
        m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    } else {
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    QPen pen(penColor);
    pen.setWidth(0);
    pen.setCosmetic(true);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void MapGraphics::drawLine(int x1, int y1, int x2, int y2) {
    preparePen();
    m_painter.drawLine(x1, y1, x2, y2);
}

void MapGraphics::drawPolyline(const Polygon& polygon) {
    // The smallest of the three counts wins and a negative npoints counts as 0: npoints 5 with 3 x
    // and 4 y values gives 3 points.
    const std::size_t n =
        std::min<std::size_t>({static_cast<std::size_t>(std::max(polygon.npoints, 0)),
                               polygon.xpoints.size(), polygon.ypoints.size()});
    if (n == 0) {
        return;
    }
    preparePen();
    // A single point forms no segment, so it is drawn as a point.
    if (n == 1) {
        m_painter.drawPoint(polygon.xpoints[0], polygon.ypoints[0]);
        return;
    }
    std::vector<QPoint> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        points.emplace_back(polygon.xpoints[i], polygon.ypoints[i]);
    }
    m_painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

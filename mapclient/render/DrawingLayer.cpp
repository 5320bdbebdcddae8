#include "render/DrawingLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

#include "render/BezierCurve.h"
#include "render/DrawingDataList.h"
#include "render/LayerCanvas.h"
#include "render/MapFont.h"
#include "render/PixelLines.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "render/ThinoutAnalyzer.h"
#include "render/XlinkInformation.h"
#include "trans/Translation.h"
#include "util/Numbers.h"

namespace {

// A one-pixel pen that covers both end points of every segment, as the
// map's line passes expect.
QPen linePen(const QColor& colour) {
    QPen pen(colour, 0);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Fills the pixels whose centres lie inside the circle inscribed in the
// square of side d at (x, y), row by row, so that small discs come out
// symmetric (the aliased ellipse fill of the painter drops a row).
void fillDisc(QPainter& g, int x, int y, int d, const QColor& colour) {
    if (d <= 0) {
        return;
    }
    const double r = d / 2.0;
    for (int j = 0; j < d; ++j) {
        const double dy = j + 0.5 - r;
        const double half = std::sqrt(r * r - dy * dy);
        const int first = static_cast<int>(std::floor(r - half - 0.5)) + 1;
        const int last = static_cast<int>(std::ceil(r + half - 0.5)) - 1;
        if (last >= first) {
            g.fillRect(QRect(x + first, y + j, last - first + 1, 1), colour);
        }
    }
}

int pointCount(const Polygon& p) {
    const auto n = std::min({static_cast<size_t>(std::max(p.npoints, 0)), p.xpoints.size(), p.ypoints.size()});
    return static_cast<int>(n);
}

}  // namespace

DrawingLayer::DrawingLayer(Translation* translation, LayerCanvas* canvas)
    : font12(createMapFont(u"Dialog", 12)), m_translation(translation), m_canvas(canvas) {}

void DrawingLayer::draw(QPainter& g, DrawingDataList* dataList, std::optional<Point> offset, int layerIndex) {
    paint(g, dataList, offset, layerIndex, Pass::Plain, nullptr);
}

void DrawingLayer::drawKeepingBounds(QPainter& g, DrawingDataList* dataList, int layerIndex) {
    m_objectBounds.clear();
    m_painterLineBounds.clear();
    m_boundsList = nullptr;
    paint(g, dataList, std::nullopt, layerIndex, Pass::KeepBounds, nullptr);
}

void DrawingLayer::drawWithin(QPainter& g, DrawingDataList* dataList, Point offset, int layerIndex,
                              const QRect& area) {
    const QRect* cull = nullptr;
    if (dataList != nullptr && dataList == m_boundsList) {
        size_t count = 0;
        for (const auto& group : dataList->groups) {
            count += group->objectList.size();
        }
        if (count == m_objectBounds.size()) {
            cull = &area;
        }
    }
    paint(g, dataList, offset, layerIndex, Pass::Within, cull);
}

void DrawingLayer::paint(QPainter& g, DrawingDataList* dataList, std::optional<Point> offset, int layerIndex,
                         Pass pass, const QRect* cull) {
    m_shiftX = offset ? offset->x : 0;
    m_shiftY = offset ? offset->y : 0;
    m_dataList = dataList;
    m_layerIndex = layerIndex;
    if (dataList == nullptr || m_translation == nullptr || !isVisible()) {
        return;
    }
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setRenderHint(QPainter::TextAntialiasing, false);
    g.setRenderHint(QPainter::SmoothPixmapTransform, false);

    if (dataList->isImage()) {
        drawRaster(g, *dataList);
        return;
    }
    // A Within pass only adds strips to a frame whose thin-out and link
    // polygons were made by the paint it came from.
    if (m_thinout && pass != Pass::Within) {
        prepareThinout(*dataList);
    }
    m_pass = pass;
    PixelLines lines(g);
    m_lines = &lines;
    const int64_t dx = m_shiftX;
    const int64_t dy = m_shiftY;
    size_t index = 0;
    for (const auto& group : dataList->groups) {
        for (const auto& object : group->objectList) {
            if (cull != nullptr) {
                const Box& b = m_objectBounds[index++];
                if (b.right < b.left || b.right + dx < cull->left() || b.left + dx > cull->right() ||
                    b.bottom + dy < cull->top() || b.top + dy > cull->bottom()) {
                    continue;
                }
            }
            m_box = Box{};
            drawObject(g, *dataList, *object);
            if (pass == Pass::KeepBounds) {
                m_objectBounds.push_back(m_box);
                if (m_box.painterLines) {
                    m_painterLineBounds.push_back(m_box);
                }
            }
        }
    }
    m_lines = nullptr;
    m_pass = Pass::Plain;
    if (pass == Pass::KeepBounds) {
        m_boundsList = dataList;
    }
    if (pass == Pass::Within) {
        return;
    }
    for (const auto& link : dataList->xlinkList) {
        rebuildLinkArea(*link);
    }
}

void DrawingLayer::drawRaster(QPainter& g, DrawingDataList& list) {
    // Pictures are decoded completely before they are installed, so there
    // is nothing to wait for here.
    const QImage& picture = *list.image;
    const Dimension size = list.getImageSize();
    const Point shift = list.getImageShift();
    if (!picture.isNull() && size.width > 0 && size.height > 0) {
        g.drawImage(QRect(m_shiftX + shift.x, m_shiftY + shift.y, size.width, size.height), picture);
    }
    int width = g.device() != nullptr ? g.device()->width() : 0;
    int height = g.device() != nullptr ? g.device()->height() : 0;
    if (m_canvas != nullptr) {
        const Dimension canvas = m_canvas->getCanvasSize();
        width = canvas.width;
        height = canvas.height;
    }
    const QRect canvasRect(0, 0, width, height);
    g.setClipRect(canvasRect, g.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

Point DrawingLayer::toDisplay(int x, int y) {
    const UTDoublePoint p = m_translation->change_LocalPointToDisplayPoint(x, y);
    return {mcutil::toInt(p.x), mcutil::toInt(p.y)};
}

void DrawingLayer::prepareThinout(DrawingDataList& list) {
    // The rectangles are measured at the display anchors without the drag
    // offset, so a drag does not change which texts are hidden.
    ThinoutAnalyzer analyzer;
    for (const auto& group : list.groups) {
        for (const auto& object : group->objectList) {
            if (object->TYPE != SVGObject::TEXT) {
                continue;
            }
            const Point p = toDisplay(mcutil::toInt(object->x), mcutil::toInt(object->y));
            object->calcFontRect(p.x, p.y);
            analyzer.addElement(object.get());
        }
    }
    analyzer.analyze();
}

void DrawingLayer::loadDisplayPoints(const Polygon& local) {
    const int n = pointCount(local);
    m_points.xpoints.assign(local.xpoints.begin(), local.xpoints.begin() + n);
    m_points.ypoints.assign(local.ypoints.begin(), local.ypoints.begin() + n);
    m_points.npoints = n;
    m_translation->getDisplayPoints(m_points);
    m_left = INT64_MAX;
    m_top = INT64_MAX;
    m_right = INT64_MIN;
    m_bottom = INT64_MIN;
    // A display point plus the offset, clamped to the int range as a
    // conversion of their sum from double would clamp it.
    const auto shifted = [](int v, int shift) {
        return static_cast<int>(std::clamp<int64_t>(int64_t{v} + shift, INT32_MIN, INT32_MAX));
    };
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        m_points.xpoints[k] = shifted(m_points.xpoints[k], m_shiftX);
        m_points.ypoints[k] = shifted(m_points.ypoints[k], m_shiftY);
        m_left = std::min<int64_t>(m_left, m_points.xpoints[k]);
        m_right = std::max<int64_t>(m_right, m_points.xpoints[k]);
        m_top = std::min<int64_t>(m_top, m_points.ypoints[k]);
        m_bottom = std::max<int64_t>(m_bottom, m_points.ypoints[k]);
    }
}

void DrawingLayer::keepPointBounds(int64_t extra, int64_t grow, const QColor* lineColour) {
    if (m_pass != Pass::KeepBounds || m_right < m_left) {
        return;
    }
    // Without the drag offset: the bounds are compared with it added.
    m_box = Box{m_left - m_shiftX - extra, m_top - m_shiftY - extra, m_right - m_shiftX + extra + grow,
                m_bottom - m_shiftY + extra + grow};
    m_box.painterLines =
        lineColour != nullptr && !PixelLines::writesDirectly(*lineColour, m_right - m_left, m_bottom - m_top);
}

bool DrawingLayer::keptLinesFit(const Point& offset, const std::vector<QRect>& areas, const QRect& canvas) const {
    const auto inside = [](const Box& b, const QRect& r) {
        return b.left >= r.left() && b.right <= r.right() && b.top >= r.top() && b.bottom <= r.bottom();
    };
    for (Box b : m_painterLineBounds) {
        b.left += offset.x;
        b.right += offset.x;
        b.top += offset.y;
        b.bottom += offset.y;
        const bool away = b.right < canvas.left() || b.left > canvas.right() || b.bottom < canvas.top() ||
                          b.top > canvas.bottom();
        if (!away && std::none_of(areas.begin(), areas.end(), [&](const QRect& r) { return inside(b, r); })) {
            return false;
        }
    }
    return true;
}

bool DrawingLayer::boundsVisible(const QPainter& g, int extra) const {
    if (m_right < m_left || g.device() == nullptr) {
        return false;
    }
    const int64_t grow = std::max(extra, 0);
    return m_right + grow >= 0 && m_bottom + grow >= 0 && m_left < g.device()->width() &&
           m_top < g.device()->height();
}

void DrawingLayer::drawObject(QPainter& g, DrawingDataList& list, SVGObject& object) {
    switch (object.TYPE) {
    case SVGObject::POLYLINE_FILL:
        if (object.points && object.fillColor) {
            loadDisplayPoints(*object.points);
            keepPointBounds(1, 0, nullptr);
            if (!boundsVisible(g, 0)) {
                return;
            }
            m_qpoints.clear();
            for (int i = 0; i < m_points.npoints; ++i) {
                const auto k = static_cast<size_t>(i);
                m_qpoints.emplace_back(m_points.xpoints[k], m_points.ypoints[k]);
            }
            g.setPen(Qt::NoPen);
            g.setBrush(*object.fillColor);
            g.drawPolygon(m_qpoints.data(), static_cast<int>(m_qpoints.size()), Qt::OddEvenFill);
        }
        return;
    case SVGObject::POLYLINE_STROKE:
        if (object.points && object.strokeColor) {
            loadDisplayPoints(*object.points);
            keepPointBounds(1, std::max(object.LineWidth - 1, 0), &*object.strokeColor);
            if (!boundsVisible(g, object.LineWidth - 1)) {
                return;
            }
            drawStrokePolyline(object);
        }
        return;
    case SVGObject::TEXT:
        drawText(g, list, object);
        return;
    case SVGObject::CIRCLE_FILL:
    case SVGObject::CIRCLE_STROKE:
        drawCircle(g, object, object.TYPE == SVGObject::CIRCLE_FILL);
        return;
    case SVGObject::PATH_LINE:
        if (object.points && object.strokeColor) {
            loadDisplayPoints(*object.points);
            keepPointBounds(1, std::max(object.LineWidth - 1, 0), &*object.strokeColor);
            if (!boundsVisible(g, object.LineWidth - 1)) {
                return;
            }
            drawPassPolylines(object.LineWidth, *object.strokeColor);
        }
        return;
    case SVGObject::PATH_CURVE:
        drawCurve(g, object);
        return;
    case SVGObject::IMAGE:
        drawSymbolImage(g, list, object);
        return;
    default:
        return;
    }
}

void DrawingLayer::drawStrokePolyline(const SVGObject& object) {
    const int n = m_points.npoints;
    const auto& xs = m_points.xpoints;
    const auto& ys = m_points.ypoints;
    const bool closed = n > 0 && xs.front() == xs[static_cast<size_t>(n - 1)] &&
                        ys.front() == ys[static_cast<size_t>(n - 1)];
    const QColor& colour = *object.strokeColor;
    if (closed) {
        drawPassPolylines(object.LineWidth, colour);
        return;
    }
    // An open line is widened to the right, and downwards only where it runs
    // horizontally, so that horizontal runs get their full width.
    for (int k = 0; k < object.LineWidth; ++k) {
        m_qpoints.clear();
        for (int i = 0; i < n; ++i) {
            const auto j = static_cast<size_t>(i);
            const bool level = i != n - 1 && ys[j] == ys[j + 1];
            m_qpoints.emplace_back(xs[j] + k, level ? ys[j] + k : ys[j]);
        }
        m_lines->drawPolyline(m_qpoints.data(), n, colour);
    }
}

void DrawingLayer::drawPassPolylines(int lineWidth, const QColor& colour) {
    const int n = m_points.npoints;
    for (int k = 0; k < lineWidth; ++k) {
        m_qpoints.clear();
        for (int i = 0; i < n; ++i) {
            const auto j = static_cast<size_t>(i);
            m_qpoints.emplace_back(m_points.xpoints[j] + k, m_points.ypoints[j] + k);
        }
        m_lines->drawPolyline(m_qpoints.data(), n, colour);
    }
}

void DrawingLayer::drawCircle(QPainter& g, const SVGObject& object, bool fill) {
    const std::optional<QColor>& colour = fill ? object.fillColor : object.strokeColor;
    if (!colour) {
        return;
    }
    // The radius is in pixels: the transform moves the centre only.
    const Point c = toDisplay(mcutil::toInt(object.x), mcutil::toInt(object.y));
    const int cx = c.x + m_shiftX;
    const int cy = c.y + m_shiftY;
    const int rad = mcutil::toInt(object.r);
    if (m_pass == Pass::KeepBounds) {
        const int64_t reach = std::abs(int64_t{rad}) + 1;
        const int64_t grow = std::max(object.LineWidth, 0);
        m_box = Box{c.x - reach, c.y - reach, c.x + reach + grow, c.y + reach + grow};
    }
    if (!fill) {
        g.setPen(linePen(*colour));
        g.setBrush(Qt::NoBrush);
    }
    for (int k = 0; k < object.LineWidth; ++k) {
        if (fill) {
            fillDisc(g, cx - rad + k, cy - rad + k, 2 * rad, *colour);
        } else {
            g.drawEllipse(QRect(cx - rad + k, cy - rad + k, 2 * rad, 2 * rad));
        }
    }
}

void DrawingLayer::drawText(QPainter& g, const DrawingDataList& list, const SVGObject& object) {
    if (m_thinout && object.Thinout) {
        return;
    }
    const std::optional<QColor>& colour = object.strokeColor ? object.strokeColor : object.fillColor;
    const QFont* font = object.fontClass ? list.getFont(*object.fontClass) : nullptr;
    if (font == nullptr && object.font) {
        font = &*object.font;
    }
    if (!colour || font == nullptr || object.Text.empty()) {
        return;
    }
    QFont aliased(*font);
    aliased.setStyleStrategy(QFont::NoAntialias);
    const Point p = toDisplay(mcutil::toInt(object.x), mcutil::toInt(object.y));
    const QString text = QString::fromStdU16String(object.Text);
    if (m_pass == Pass::KeepBounds) {
        // The measured box around the baseline start, widened by a line
        // height on every side for glyphs that reach beyond their advance.
        const QFontMetrics metrics(aliased);
        const QRect r = metrics.boundingRect(text);
        const int64_t margin = std::max(metrics.height(), 1);
        m_box = Box{p.x + r.left() - margin, p.y + r.top() - margin, p.x + r.right() + margin,
                    p.y + r.bottom() + margin};
    }
    g.setFont(aliased);
    g.setPen(*colour);
    g.drawText(p.x + m_shiftX, p.y + m_shiftY, text);
}

void DrawingLayer::drawCurve(QPainter& g, const SVGObject& object) {
    if (!object.points) {
        return;
    }
    const Polygon curve = BezierCurve::getBezierPolygon(*object.points);
    loadDisplayPoints(curve);
    const QColor colour = object.strokeColor ? *object.strokeColor : QColor(Qt::black);
    keepPointBounds(1, 0, &colour);
    if (!boundsVisible(g, 0)) {
        return;
    }
    drawPassPolylines(1, colour);
}

void DrawingLayer::drawSymbolImage(QPainter& g, const DrawingDataList& list, const SVGObject& object) {
    const QImage* image = list.getSymbolImage(object.ImageName);
    if (image == nullptr) {
        return;
    }
    // Symbol images are decoded completely when they are registered.
    const Point p = toDisplay(mcutil::toInt(object.x), mcutil::toInt(object.y));
    if (m_pass == Pass::KeepBounds) {
        m_box = Box{p.x - 1, p.y - 1, int64_t{p.x} + image->width() + 1, int64_t{p.y} + image->height() + 1};
    }
    g.drawImage(QPoint(p.x + m_shiftX, p.y + m_shiftY), *image);
    // A link placed by its anchor alone takes the image's rectangle as its
    // area, so that the whole symbol can be clicked.
    XlinkInformation* link = object.getXlink();
    if (link != nullptr && link->LocalPolygon.npoints == 1) {
        Polygon& area = link->LocalPolygon;
        const int x0 = area.xpoints[0];
        const int y0 = area.ypoints[0];
        const int w = image->width();
        const int h = image->height();
        area.addPoint(x0, y0 + h);
        area.addPoint(x0 + w, y0 + h);
        area.addPoint(x0 + w, y0);
    }
}

void DrawingLayer::rebuildLinkArea(XlinkInformation& link) {
    // A link drawn as a bare vertical or horizontal segment becomes a
    // rectangle two pixels wide around it, so that it can be hit.
    Polygon area;
    const Polygon& local = link.LocalPolygon;
    const int n = pointCount(local);
    if (n == 2 && local.xpoints[0] == local.xpoints[1]) {
        const int x = local.xpoints[0];
        const int y0 = local.ypoints[0];
        const int y1 = local.ypoints[1];
        area = Polygon({x - 1, x + 1, x + 1, x - 1, x - 1}, {y0, y0, y1, y1, y0}, 5);
    } else if (n == 2 && local.ypoints[0] == local.ypoints[1]) {
        const int y = local.ypoints[0];
        const int x0 = local.xpoints[0];
        const int x1 = local.xpoints[1];
        area = Polygon({x0, x0, x1, x1, x0}, {y - 1, y + 1, y + 1, y - 1, y - 1}, 5);
    } else {
        area = Polygon(std::vector<int>(local.xpoints.begin(), local.xpoints.begin() + n),
                       std::vector<int>(local.ypoints.begin(), local.ypoints.begin() + n), n);
    }
    m_translation->getDisplayPoints(area);
    link.DisplayPolygon = std::move(area);
}

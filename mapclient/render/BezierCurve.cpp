#include "render/BezierCurve.h"

#include <algorithm>
#include <cmath>

#include "util/Numbers.h"

const QColor BezierCurve::HANDLE_GREY{128, 128, 128};

namespace {

// Samples a chain of n points given by pointAt(i) -> (int x, int y).
template <typename PointAt>
Polygon sampleChain(int n, double step, PointAt pointAt) {
    Polygon out;
    const int last = n - 1;
    if (n >= 4) {
        const auto room = static_cast<std::size_t>((last / 3) * std::lround(1.0 / step) + 1);
        out.xpoints.reserve(room);
        out.ypoints.reserve(room);
    }
    int i = 0;
    while (i < last) {
        if (i + 3 > last) {
            break;
        }
        std::array<UTDoublePoint, 4> P;
        for (int k = 0; k < 4; ++k) {
            const auto [x, y] = pointAt(i + k);
            P[static_cast<std::size_t>(k)] = UTDoublePoint(x, y);
        }
        i += 3;
        // t grows by repeated addition, which gives exactly 1 / step samples
        // for the two steps used here.
        for (double t = 0.0; t < 1.0; t += step) {
            const UTDoublePoint p = BezierCurve::calcBezier(P, t);
            out.addPoint(mcutil::toInt(p.x), mcutil::toInt(p.y));
        }
        // The chain's last complete segment ends exactly on its end point,
        // also when a point or two follow that do not make a segment yet.
        if (i + 3 > last) {
            const auto [x, y] = pointAt(i);
            out.addPoint(x, y);
        }
    }
    return out;
}

}  // namespace

UTDoublePoint BezierCurve::calcBezier(const std::array<UTDoublePoint, 4>& P, double t) {
    const double u = 1.0 - t;
    const double b0 = u * u * u;
    const double b1 = 3.0 * u * u * t;
    const double b2 = 3.0 * u * t * t;
    const double b3 = t * t * t;
    return {b0 * P[0].x + b1 * P[1].x + b2 * P[2].x + b3 * P[3].x,
            b0 * P[0].y + b1 * P[1].y + b2 * P[2].y + b3 * P[3].y};
}

Polygon BezierCurve::getBezierPolygon(const std::vector<ControlPoint>& points) {
    return sampleChain(static_cast<int>(points.size()), 1.0 / CONTROL_POINT_SAMPLES, [&](int i) {
        const ControlPoint& p = points[static_cast<std::size_t>(i)];
        return std::pair{p.x, p.y};
    });
}

Polygon BezierCurve::getBezierPolygon(const Polygon& points) {
    const int n = std::min({std::max(points.npoints, 0), static_cast<int>(points.xpoints.size()),
                            static_cast<int>(points.ypoints.size())});
    return sampleChain(n, 1.0 / POLYGON_SAMPLES, [&](int i) {
        return std::pair{points.xpoints[static_cast<std::size_t>(i)],
                         points.ypoints[static_cast<std::size_t>(i)]};
    });
}

void BezierCurve::drawBezier(MapGraphics& g, const Polygon& polygon, bool xorMode,
                             const QColor& color) {
    if (xorMode) {
        g.setXORMode(color);
    } else {
        g.setPaintMode();
        g.setColor(color);
    }
    g.drawPolyline(polygon);
}

void BezierCurve::drawControlPoint(MapGraphics& g, const std::vector<ControlPoint>& points,
                                   const QColor& color) {
    g.setPaintMode();
    g.setColor(color);
    drawHandles(g, points);
}

void BezierCurve::drawControlPoint(MapGraphics& g, const std::vector<ControlPoint>& points,
                                   bool xorMode, const QColor& color) {
    if (xorMode) {
        g.setXORMode(color);
    } else {
        g.setPaintMode();
        g.setColor(HANDLE_GREY);
    }
    drawHandles(g, points);
}

void BezierCurve::drawHandles(MapGraphics& g, const std::vector<ControlPoint>& points) {
    // Squares of every point; a line from each segment end to its inner
    // control point. A pass ends on a segment's end point without moving
    // past it, so the next pass draws that square again.
    const int last = static_cast<int>(points.size()) - 1;
    const auto at = [&](int i) -> const ControlPoint& {
        return points[static_cast<std::size_t>(i)];
    };
    int i = 0;
    while (i < last) {
        drawRect(g, at(i));
        ControlPoint previous = at(i);
        if (++i > last) {
            break;
        }
        drawRect(g, at(i));
        g.drawLine(previous.x, previous.y, at(i).x, at(i).y);
        if (++i > last) {
            break;
        }
        drawRect(g, at(i));
        previous = at(i);
        if (++i > last) {
            break;
        }
        drawRect(g, at(i));
        g.drawLine(previous.x, previous.y, at(i).x, at(i).y);
    }
}

void BezierCurve::drawRect(MapGraphics& g, const ControlPoint& point) {
    constexpr int s = ControlPoint::POINTER_SIZE;
    const int x = point.x;
    const int y = point.y;
    g.drawLine(x - s, y - s, x + s, y - s);
    g.drawLine(x - s, y + s, x + s, y + s);
    g.drawLine(x - s, y - s + 1, x - s, y + s - 1);
    g.drawLine(x + s, y - s + 1, x + s, y + s - 1);
}

#include "draw/DrawingCurve.h"

#include <utility>

#include "render/BezierCurve.h"

DrawingCurve::DrawingCurve(std::function<QColor()> background)
    : m_background(std::move(background)) {}

int DrawingCurve::hit(const Point& p) const {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].isInControlPoint(p.x, p.y)) return static_cast<int>(i);
    }
    return -1;
}

void DrawingCurve::drawCurve(MapGraphics& g) {
    g.setPaintMode();
    BezierCurve::drawControlPoint(g, points, false, Qt::black);
    arcPolygon = BezierCurve::getBezierPolygon(points);
    BezierCurve::drawBezier(g, arcPolygon, false, Qt::black);
}

void DrawingCurve::drawExclusive(MapGraphics& g) {
    const QColor background = m_background();
    g.setColor(Qt::black);
    BezierCurve::drawControlPoint(g, points, true, background);
    if (tempPolygon) BezierCurve::drawBezier(g, *tempPolygon, true, background);
    g.setPaintMode();
}

void DrawingCurve::mousePressed(const Point& p, MapGraphics& g) {
    x = p.x;
    y = p.y;
    movedPoint = -1;
    switch (ACTION) {
        case ADD_CONTROL_POINT:
            points.emplace_back(x, y);
            drawCurve(g);
            break;
        case MOVE_CONTROL_POINT: {
            movedPoint = hit(p);
            if (movedPoint < 0) break;
            // The solid figure is wiped in the background colour as a whole and
            // replaced by its exclusive-or form, which the drag steps take off
            // and put on again. Taking the handles and the curve off one after
            // the other in exclusive-or mode would draw back the pixels where
            // they overlap.
            const QColor background = m_background();
            g.setPaintMode();
            BezierCurve::drawControlPoint(g, points, background);
            BezierCurve::drawBezier(g, arcPolygon, false, background);
            tempPolygon = arcPolygon;
            drawExclusive(g);
            break;
        }
        case DELETE_CONTROL_POINT: {
            const int i = hit(p);
            if (i < 0) break;
            g.setColor(Qt::black);
            g.setXORMode(m_background());
            BezierCurve::drawRect(g, points[static_cast<std::size_t>(i)]);
            g.setPaintMode();
            points.erase(points.begin() + i);
            tempPolygon.reset();
            drawCurve(g);
            break;
        }
        default:
            break;
    }
}

void DrawingCurve::mouseDragged(const Point& p, MapGraphics& g) {
    x = p.x;
    y = p.y;
    if (ACTION != MOVE_CONTROL_POINT || movedPoint < 0 ||
        movedPoint >= static_cast<int>(points.size()))
        return;
    drawExclusive(g);  // off
    points[static_cast<std::size_t>(movedPoint)] = ControlPoint(x, y);
    tempPolygon = BezierCurve::getBezierPolygon(points);
    drawExclusive(g);  // on
}

void DrawingCurve::mouseReleased(const Point& p, MapGraphics& g) {
    x = p.x;
    y = p.y;
    movedPoint = -1;
    tempPolygon.reset();
    drawCurve(g);
}

void DrawingCurve::clearPoints() {
    points.clear();
    movedPoint = -1;
    tempPolygon.reset();
    arcPolygon = Polygon();
}

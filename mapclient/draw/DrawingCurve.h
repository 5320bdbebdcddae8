#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QColor>

#include "render/ControlPoint.h"
#include "render/MapGraphics.h"
#include "trans/Geometry.h"

// The curve editor of the drawing tools: the control points of one curve
// in canvas pixels, placed, moved and removed with the mouse. Every four
// consecutive points, the last of which starts the next segment, make one
// Bezier segment. While a point is dragged the handles and the curve are
// drawn in exclusive-or mode with the canvas background as exclusive-or
// colour, so each step takes the previous figure off exactly.
//
// Used on the event thread only, with the canvas's graphics.
class DrawingCurve {
  public:
    static constexpr int ADD_CONTROL_POINT = 0;
    static constexpr int MOVE_CONTROL_POINT = 1;
    static constexpr int DELETE_CONTROL_POINT = 2;

    // The edit action of the next press.
    int ACTION = ADD_CONTROL_POINT;
    // In the order placed.
    std::vector<ControlPoint> points;
    // The point being dragged; -1 for none. Only a press in move mode sets
    // it, and every release and every change of the list clears it.
    int movedPoint = -1;
    // The curve as last drawn solidly, and as last drawn during a drag.
    Polygon arcPolygon;
    std::optional<Polygon> tempPolygon;
    // The last pointer position.
    int x = 0;
    int y = 0;

    // background gives the canvas background colour at each use.
    explicit DrawingCurve(std::function<QColor()> background);

    // The mouse on the canvas while the curve tool is active; g draws on
    // the canvas.
    void mousePressed(const Point& p, MapGraphics& g);
    void mouseDragged(const Point& p, MapGraphics& g);
    // The canvas has repainted the map before it hands on a release, so the
    // curve is drawn on a clean map.
    void mouseReleased(const Point& p, MapGraphics& g);

    // The handles in grey and the curve in black, solidly.
    void drawCurve(MapGraphics& g);
    void clearPoints();
    std::vector<ControlPoint>& getControlPoints() { return points; }

  private:
    // The first point (in list order) whose handle holds p; -1 for none.
    int hit(const Point& p) const;
    // The handles and the curve tempPolygon in exclusive-or mode: drawn
    // once they show, drawn again they are gone.
    void drawExclusive(MapGraphics& g);

    std::function<QColor()> m_background;
};

#pragma once

#include <QColor>
#include <array>
#include <vector>

#include "render/ControlPoint.h"
#include "render/MapGraphics.h"
#include "trans/Geometry.h"
#include "trans/UTDoublePoint.h"

// Cubic Bezier curves through a chain of control points: every four
// consecutive points, the last of which starts the next segment, make one
// segment. Samples the chain into a polyline and draws the control-point
// handles. Shared by the layer painter (curve objects of map documents) and
// the curve tool of the user drawing. Holds no state; callable from any
// thread on its own graphics.
class BezierCurve {
  public:
    // Samples per segment of each form of getBezierPolygon.
    static constexpr int CONTROL_POINT_SAMPLES = 40;
    static constexpr int POLYGON_SAMPLES = 50;
    // The handle colour of the plain handle drawing (grey 128).
    static const QColor HANDLE_GREY;

    // The point of the segment P0..P3 at t, in double precision.
    static UTDoublePoint calcBezier(const std::array<UTDoublePoint, 4>& P, double t);

    // The sampled chain: each complete segment gives its samples from t = 0
    // up to the last step below 1, truncated toward zero; the end point of
    // the chain's last complete segment is added exactly (also when one or
    // two points follow it). Points after the last complete segment, and
    // chains of fewer than four points, give no curve. 40 samples per segment for control points,
    // 50 for a polygon (its first npoints vertices).
    static Polygon getBezierPolygon(const std::vector<ControlPoint>& points);
    static Polygon getBezierPolygon(const Polygon& points);

    // Draws polygon as an open polyline: in exclusive-or mode with color as
    // the exclusive-or colour when xorMode is set (in the graphics' current
    // colour), else solidly in color.
    static void drawBezier(MapGraphics& g, const Polygon& polygon, bool xorMode,
                           const QColor& color);

    // Draws the handles solidly in color: each point's square and the lines
    // from each segment end to its inner control point.
    static void drawControlPoint(MapGraphics& g, const std::vector<ControlPoint>& points,
                                 const QColor& color);
    // With xorMode: the handles in exclusive-or mode, color the
    // exclusive-or colour, in the graphics' current colour. Without: solidly
    // in HANDLE_GREY (color is then not used).
    static void drawControlPoint(MapGraphics& g, const std::vector<ControlPoint>& points,
                                 bool xorMode, const QColor& color);

    // One handle square as four lines whose upright sides leave out the
    // corners, so that exclusive-or drawing sets each pixel once.
    static void drawRect(MapGraphics& g, const ControlPoint& point);

  private:
    static void drawHandles(MapGraphics& g, const std::vector<ControlPoint>& points);
};

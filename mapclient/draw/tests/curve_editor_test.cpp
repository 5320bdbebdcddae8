/*
 * Replays mouse gestures on a DrawingCurve and checks the resulting control points and the pixels
 * left on the canvas. Editor feeds each gesture to the curve with a painter on one image, so a
 * drag in exclusive-or mode meets what the earlier gestures painted. The picture tests compare
 * that image with a reference drawn in one go: exclusiveFigure for the state during a drag,
 * cleanCurve for the state after a release.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "draw/DrawingCurve.h"
#include "render/BezierCurve.h"

namespace {

using Points = std::vector<ControlPoint>;

// One mouse event together with the editor mode that is set just before it is handed on.
struct Gesture {
    int action;
    char kind;  // 'p' press, 'd' drag, 'r' release
    int x;
    int y;
};

// The image and the curve live through several run calls, so a test can stop in the middle of a
// drag, look, and go on.
struct Editor {
    QImage image{120, 80, QImage::Format_RGB32};
    DrawingCurve curve{[] { return QColor(Qt::white); }};
    Editor() { image.fill(Qt::white); }

    void run(const std::vector<Gesture>& gestures) {
        for (const Gesture& g : gestures) {
            curve.ACTION = g.action;
            // A painter for this gesture alone; it ends with the loop round, before a test reads
            // the image.
            QPainter painter(&image);
            MapGraphics graphics(painter);
            if (g.kind == 'p') curve.mousePressed(Point(g.x, g.y), graphics);
            if (g.kind == 'd') curve.mouseDragged(Point(g.x, g.y), graphics);
            if (g.kind == 'r') {
                // The canvas repaints the map before it hands on a release.
                image.fill(Qt::white);
                curve.mouseReleased(Point(g.x, g.y), graphics);
            }
        }
    }
};

constexpr int ADD = DrawingCurve::ADD_CONTROL_POINT;
constexpr int MOVE = DrawingCurve::MOVE_CONTROL_POINT;
constexpr int REMOVE = DrawingCurve::DELETE_CONTROL_POINT;

TEST(DrawingCurveGestures, Table) {
    struct Case {
        std::string name;
        std::vector<Gesture> gestures;
        Points expected;
    };
    // The handle at (10, 10) is hit from (12, 8), two pixels off on both axes, and missed from
    // (13, 10), three pixels off on one.
    const std::vector<Case> cases = {
        {"add places points in order",
         {{ADD, 'p', 10, 10}, {ADD, 'r', 10, 10}, {ADD, 'p', 20, 30}, {ADD, 'r', 20, 30}},
         {{10, 10}, {20, 30}}},
        {"a press on the handle's corner moves the point",
         {{ADD, 'p', 10, 10},
          {MOVE, 'p', 12, 8},
          {MOVE, 'd', 30, 30},
          {MOVE, 'd', 40, 41},
          {MOVE, 'r', 40, 41}},
         {{40, 41}}},
        {"a press beside the handle moves nothing",
         {{ADD, 'p', 10, 10}, {MOVE, 'p', 13, 10}, {MOVE, 'd', 40, 40}, {MOVE, 'r', 40, 40}},
         {{10, 10}}},
        {"overlapping handles: the point placed first moves",
         {{ADD, 'p', 10, 10}, {ADD, 'p', 11, 11}, {MOVE, 'p', 11, 11}, {MOVE, 'd', 50, 50}},
         {{50, 50}, {11, 11}}},
        {"remove takes the point hit",
         {{ADD, 'p', 10, 10}, {ADD, 'p', 20, 20}, {ADD, 'p', 30, 30}, {REMOVE, 'p', 21, 19}},
         {{10, 10}, {30, 30}}},
        {"a remove miss removes nothing", {{ADD, 'p', 10, 10}, {REMOVE, 'p', 30, 30}}, {{10, 10}}},
        // The point being moved is removed: the drag must not reach for
        // its old index, which now lies past the end of the list.
        {"a drag after removing the moved point changes nothing",
         {{ADD, 'p', 10, 10},
          {ADD, 'p', 20, 20},
          {MOVE, 'p', 20, 20},
          {REMOVE, 'p', 20, 20},
          {MOVE, 'd', 60, 60},
          {REMOVE, 'd', 70, 70}},
         {{10, 10}}},
        {"a drag in remove mode moves nothing",
         {{ADD, 'p', 10, 10}, {MOVE, 'p', 10, 10}, {REMOVE, 'd', 60, 60}},
         {{10, 10}}},
    };
    for (const Case& c : cases) {
        // A new editor for each case, so neither points nor a held handle carry over.
        Editor editor;
        editor.run(c.gestures);
        EXPECT_EQ(editor.curve.points, c.expected) << c.name;
    }
}

// Draws what the editor shows while a point is dragged: the handles and the
// curve in exclusive-or mode over a clean canvas.
QImage exclusiveFigure(const Points& points) {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    MapGraphics g(painter);
    g.setColor(Qt::black);
    BezierCurve::drawControlPoint(g, points, true, Qt::white);
    BezierCurve::drawBezier(g, BezierCurve::getBezierPolygon(points), true, Qt::white);
    return image;
}

// Sets the points directly and paints once, without any gesture; an empty list gives the bare
// white canvas.
QImage cleanCurve(const Points& points) {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    MapGraphics g(painter);
    DrawingCurve curve([] { return QColor(Qt::white); });
    curve.points = points;
    curve.drawCurve(g);
    return image;
}

TEST(DrawingCurveDrawing, ExclusiveOrDragLeavesExactlyTheCurrentFigure) {
    Editor editor;
    // The first handle line runs along the start of the curve, so the
    // solid handles and curve overlap there.
    editor.run({{ADD, 'p', 10, 10},
                {ADD, 'r', 10, 10},
                {ADD, 'p', 40, 10},
                {ADD, 'r', 40, 10},
                {ADD, 'p', 70, 60},
                {ADD, 'r', 70, 60},
                {ADD, 'p', 100, 60},
                {ADD, 'r', 100, 60}});
    EXPECT_EQ(editor.image, cleanCurve({{10, 10}, {40, 10}, {70, 60}, {100, 60}}));

    // The drag stops without a release. Each step has to erase the figure of the step before by
    // drawing it again, or traces of (65, 50) and (60, 40) would stay.
    editor.run(
        {{MOVE, 'p', 70, 60}, {MOVE, 'd', 65, 50}, {MOVE, 'd', 60, 40}, {MOVE, 'd', 55, 30}});
    const Points moved = {{10, 10}, {40, 10}, {55, 30}, {100, 60}};
    ASSERT_EQ(editor.curve.points, moved);
    const QImage expected = exclusiveFigure(moved);
    // Guards the next comparison: if the figure cancelled itself out, two blank images would be
    // equal.
    ASSERT_NE(expected, cleanCurve({}));  // the figure shows
    EXPECT_EQ(editor.image, expected);

    editor.run({{MOVE, 'r', 55, 30}});
    EXPECT_EQ(editor.image, cleanCurve(moved));
    // -1 stands for no point held, so a later drag has nothing to move.
    EXPECT_EQ(editor.curve.movedPoint, -1);
}

TEST(DrawingCurveDrawing, FewPointsShowHandlesButNoCurve) {
    Editor editor;
    editor.run({{ADD, 'p', 10, 10}});
    EXPECT_EQ(editor.image, cleanCurve({}));  // one point: nothing at all
    editor.run({{ADD, 'p', 30, 10}, {ADD, 'p', 50, 10}});
    // Three points are one short of a curve segment, so the polygon stays empty although the
    // handle lines are drawn.
    EXPECT_EQ(editor.curve.arcPolygon.npoints, 0);
    // (20, 10) lies halfway between the first two points, clear of both handles.
    EXPECT_EQ(editor.image.pixel(20, 10), QColor(128, 128, 128).rgb());  // the first handle line
}

}  // namespace

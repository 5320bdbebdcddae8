#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "trans/Geometry.h"
#include "ui/CanvasDrawingTools.h"

class DrawingCanvas;
class DrawingManager;
class QObject;

// The user-drawing tools: the mouse protocols of the line, polygon,
// rectangle, circle, text, link and curve tools on the canvas. Each finished
// shape goes to the drawing manager and the tool ends.
//
// The canvas calls the tools while it holds its picture for them to draw
// on, so a tool only draws there; what must not run inside that call (the
// shape's record under the layer lock, the repaint, the text dialog) runs
// right after it on the event thread, queued to `context`. The shape's
// points are taken at once, so a click that arrives before then starts a
// new shape. GUI thread only; the manager, the canvas and the context are
// borrowed and outlive the tools.
class DrawingFunctions : public CanvasDrawingTools {
  public:
    // Opens the text dialog with the texts of the bundle keys, the field
    // preset; the text after OK, none after Cancel.
    using TextAsker = std::function<std::optional<QString>(const char* titleKey,
                                                           const char* labelKey,
                                                           const QString& preset)>;

    DrawingFunctions(DrawingManager& manager, DrawingCanvas& canvas, QObject* context,
                     TextAsker askText);

    void drawLine_clicked(QMouseEvent& e, QPainter& g) override;
    void drawPolygon_clicked(QMouseEvent& e, QPainter& g) override;
    void drawRect_clicked(QMouseEvent& e, QPainter& g) override;
    void drawCircle_clicked(QMouseEvent& e, QPainter& g) override;
    void drawText_clicked(QMouseEvent& e, QPainter& g) override;
    void drawHyperLink_pressed(QMouseEvent& e, QPainter& g) override;
    void drawCurve_pressed(QMouseEvent& e, QPainter& g) override;
    void drawHyperLink_dragged(QMouseEvent& e, QPainter& g) override;
    void drawCurve_dragged(QMouseEvent& e, QPainter& g) override;
    void drawHyperLink_released(QMouseEvent& e, QPainter& g) override;
    void drawCurve_released(QMouseEvent& e, QPainter& g) override;
    void drawLine_moved(QMouseEvent& e, QPainter& g) override;
    void drawRect_moved(QMouseEvent& e, QPainter& g) override;
    void drawCircle_moved(QMouseEvent& e, QPainter& g) override;

    // Drops the shape under way.
    void canceled();
    // The integer part of the distance between the two points.
    static int getRadius(int x1, int y1, int x2, int y2);
    // The ring (left, top), (right, top), (right, bottom), (left, bottom),
    // (left, top) of the rectangle spanned by two corners.
    static Polygon rectangleRing(const Point& a, const Point& b);

    // The points placed so far, and whether a shape is under way.
    Polygon clickList;
    bool drawingStatus = false;
    Point start;
    int x = -1;
    int y = -1;
    int radius = -1;

  private:
    // The line and polygon tools; closed for the polygon.
    void pathClicked(QMouseEvent& e, QPainter& g, bool closed);
    // The rectangle and circle tools: the first click places the start,
    // the second finishes.
    void twoClicks(QMouseEvent& e, QPainter& g, bool circle);
    // A rubber figure from start to p in exclusive-or mode: drawn once it
    // shows, drawn again it is gone.
    enum class Rubber { Line, Rect, Circle };
    void rubber(QPainter& g, Rubber kind, const Point& from, const Point& to) const;
    void rubberMoved(QMouseEvent& e, QPainter& g, Rubber kind);
    // The shape is done: its record and the repaint run after the canvas's
    // call, and the tool ends now.
    void finish(std::function<void()> record);
    Point pointOf(QMouseEvent& e);

    DrawingManager& m_manager;
    DrawingCanvas& m_canvas;
    QObject* m_context;
    TextAsker m_askText;
    // The last point placed, and where the rubber figure last ended (none
    // when no rubber figure shows).
    std::optional<Point> previousPos;
    std::optional<Point> previousDrawPos;
};

#pragma once

class QMouseEvent;
class QPainter;

// The user-drawing tools as the canvas routes its mouse events to them
// while user drawing is active. Each gets the event and a painter on the
// canvas's picture (the canvas shows the picture when the call returns).
class CanvasDrawingTools {
public:
    virtual ~CanvasDrawingTools() = default;

    virtual void drawLine_clicked(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawPolygon_clicked(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawRect_clicked(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawCircle_clicked(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawText_clicked(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawHyperLink_pressed(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawCurve_pressed(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawHyperLink_dragged(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawCurve_dragged(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawHyperLink_released(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawCurve_released(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawLine_moved(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawRect_moved(QMouseEvent& e, QPainter& g) = 0;
    virtual void drawCircle_moved(QMouseEvent& e, QPainter& g) = 0;
};

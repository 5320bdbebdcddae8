#pragma once

#include <QColor>
#include <QWidget>

class PanelDrawing;

// One handle of the canvas's anchor zoom: a 4 x 4 square at an edge or
// corner of the canvas, with the resize cursor of its direction. Its mouse
// events go to the canvas.
class PanelAnchor : public QWidget {
public:
    enum Kind { NW, N, NE, W, E, SW, S, SE };
    static constexpr int SIZE = 4;

    PanelAnchor(Kind kind, PanelDrawing* canvas);

    Kind kind() const { return m_kind; }
    // The resize cursor of this anchor.
    Qt::CursorShape cursorShape() const;
    // Red (on) or white (off), repainted.
    void setAnchorColor(bool on);
    QColor anchorColor() const { return m_colour; }
    // Places the anchor at its spot on a canvas of that size.
    void setPresentLocation(int canvasWidth, int canvasHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Kind m_kind;
    PanelDrawing* m_canvas;
    QColor m_colour;
};

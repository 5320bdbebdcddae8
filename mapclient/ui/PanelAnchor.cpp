/*
 * Paints a square handle in its current colour and turns its place on the canvas into a resize
 * cursor. It keeps no drag state: presses, drags and releases go straight to the canvas.
 */
#include "ui/PanelAnchor.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/PanelDrawing.h"

PanelAnchor::PanelAnchor(Kind kind, PanelDrawing* canvas)
    : QWidget(canvas), m_kind(kind), m_canvas(canvas), m_colour(Qt::red) {
    setFixedSize(SIZE, SIZE);
    setCursor(cursorShape());
    hide();
}

Qt::CursorShape PanelAnchor::cursorShape() const {
    switch (m_kind) {
    case NW:
    case SE:
        return Qt::SizeFDiagCursor;
    case NE:
    case SW:
        return Qt::SizeBDiagCursor;
    case N:
    case S:
        return Qt::SizeVerCursor;
    case W:
    case E:
        return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

void PanelAnchor::setAnchorColor(bool on) {
    m_colour = on ? QColor(Qt::red) : QColor(Qt::white);
    update();
}

void PanelAnchor::setPresentLocation(int w, int h) {
    // Both tables are indexed by Kind and must keep the enum's order. On a 614 by 320 canvas E
    // (index 4) lands at (610, 158).
    const int x[] = {0, w / 2 - 2, w - SIZE, 0, w - SIZE, 0, w / 2 - 2, w - SIZE};
    const int y[] = {0, 0, 0, h / 2 - 2, h / 2 - 2, h - SIZE, h - SIZE, h - SIZE};
    move(x[m_kind], y[m_kind]);
}

void PanelAnchor::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), m_colour);
}

void PanelAnchor::mousePressEvent(QMouseEvent* event) {
    m_canvas->anchorPressed(this, mapToParent(event->position().toPoint()));
}

void PanelAnchor::mouseMoveEvent(QMouseEvent* event) {
    // The position stays relative to the handle, so it tells the canvas how far the drag has gone.
    if (event->buttons() != Qt::NoButton) m_canvas->anchorDragged(this, event->position().toPoint());
}

void PanelAnchor::mouseReleaseEvent(QMouseEvent* event) {
    m_canvas->anchorReleased(this, event->position().toPoint());
}

/*
 * Turns mouse events on the canvas into shapes for the drawing manager. Click handlers place
 * points and draw them at once; move and drag handlers redraw a rubber figure by erasing the
 * previous one in exclusive-or mode. The last click or the release passes a lambda holding copies
 * of the points to finish(), which resets the shared state (clickList, start, previousPos,
 * previousDrawPos, drawingStatus) before the lambda runs, so nothing in it may read those fields.
 * The curve handlers pass their points to the manager's curve control instead.
 */
#include "ui/DrawingFunctions.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include "draw/DrawingCanvas.h"
#include "draw/DrawingManager.h"
#include "render/MapGraphics.h"

namespace {

// One-pixel aliased lines in plain drawing.
void plainPen(QPainter& g, const QColor& color) {
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Aliased lines touch whole pixels only, which the second exclusive-or pass in rubber() relies
    // on to restore the background.
    g.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(color);
    pen.setWidth(0);
    pen.setCosmetic(true);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
}

// The start marker: a green circle outline round the point.
void startMarker(QPainter& g, const Point& p) {
    plainPen(g, QColor(0, 255, 0));
    // The box is centred on the point: for (10, 20) it starts at (8, 18) and is 4 wide and high.
    g.drawEllipse(p.x - 2, p.y - 2, 4, 4);
}

void drawRing(QPainter& g, const Polygon& ring, const QColor& color) {
    plainPen(g, color);
    // n points give n - 1 lines, so the ring closes only if its last point repeats the first;
    // fewer than two points draw nothing.
    for (int i = 0; i + 1 < ring.npoints; ++i)
        g.drawLine(ring.xpoints[static_cast<std::size_t>(i)], ring.ypoints[static_cast<std::size_t>(i)],
                   ring.xpoints[static_cast<std::size_t>(i + 1)],
                   ring.ypoints[static_cast<std::size_t>(i + 1)]);
}

}  // namespace

DrawingFunctions::DrawingFunctions(DrawingManager& manager, DrawingCanvas& canvas,
                                   QObject* context, TextAsker askText)
    : m_manager(manager), m_canvas(canvas), m_context(context), m_askText(std::move(askText)) {}

Point DrawingFunctions::pointOf(QMouseEvent& e) {
    const QPoint p = e.position().toPoint();
    x = p.x();
    y = p.y();
    return Point(x, y);
}

// Resets the state only: pixels already drawn, a rubber figure included, stay until the canvas is
// painted anew.
void DrawingFunctions::canceled() {
    clickList = Polygon();
    drawingStatus = false;
    start = Point();
    x = -1;
    y = -1;
    radius = -1;
    previousPos.reset();
    previousDrawPos.reset();
}

int DrawingFunctions::getRadius(int x1, int y1, int x2, int y2) {
    // The cast cuts the fraction off: offsets 3 and 4 give 5, offsets 2 and 2 give 2 (from 2.83).
    return static_cast<int>(std::hypot(static_cast<double>(x2 - x1), static_cast<double>(y2 - y1)));
}

Polygon DrawingFunctions::rectangleRing(const Point& a, const Point& b) {
    const int l = std::min(a.x, b.x);
    const int r = std::max(a.x, b.x);
    const int t = std::min(a.y, b.y);
    const int bottom = std::max(a.y, b.y);
    // Corners (30, 10) and (10, 40) give x 10, 30, 30, 10, 10 and y 10, 10, 40, 40, 10; the fifth
    // point closes the ring for drawRing().
    return Polygon({l, r, r, l, l}, {t, t, bottom, bottom, t}, 5);
}

void DrawingFunctions::rubber(QPainter& g, Rubber kind, const Point& from, const Point& to) const {
    // Drawing C ^ X with a bitwise exclusive-or turns the background X into
    // C and C back into X.
    const QRgb mixed = (QColor(Qt::black).rgb() ^ m_canvas.getBackground().rgb()) & RGB_MASK;
    // On a white background the mixed colour is white: the first pass turns white pixels black,
    // the second turns them white again. The exclusive-or of two opaque colours has alpha 0, so
    // the opaque alpha is put back.
    plainPen(g, QColor::fromRgb(mixed | 0xFF000000U));
    // Has to follow plainPen(), which sets the plain mode.
    g.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    switch (kind) {
        case Rubber::Line:
            g.drawLine(from.x, from.y, to.x, to.y);
            break;
        case Rubber::Rect: {
            const Polygon ring = rectangleRing(from, to);
            // One drawRect call, because drawRing()'s separate lines would cover each corner pixel
            // twice, and in exclusive-or mode that cancels it.
            g.drawRect(ring.xpoints[0], ring.ypoints[0], ring.xpoints[1] - ring.xpoints[0],
                       ring.ypoints[2] - ring.ypoints[0]);
            break;
        }
        case Rubber::Circle: {
            const int r = getRadius(from.x, from.y, to.x, to.y);
            g.drawEllipse(from.x - r, from.y - r, 2 * r, 2 * r);
            break;
        }
    }
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Erases the figure of the last move by drawing it a second time with the same ends, then draws
// the new one and remembers its end. previousPos is the fixed end: the last placed point of a
// line, the first corner of a rectangle or link area.
void DrawingFunctions::rubberMoved(QMouseEvent& e, QPainter& g, Rubber kind) {
    const Point p = pointOf(e);
    if (!drawingStatus || !previousPos) return;
    if (previousDrawPos) rubber(g, kind, *previousPos, *previousDrawPos);
    rubber(g, kind, *previousPos, p);
    previousDrawPos = p;
}

void DrawingFunctions::finish(std::function<void()> record) {
    canceled();
    m_manager.endUserDrawing();
    // A zero timer fires once control is back in the event loop, and not at all if the context is
    // gone by then. The lambda keeps a plain pointer to the tools, so they must still exist when
    // it runs.
    QTimer::singleShot(0, m_context, [this, record = std::move(record)] {
        record();
        m_manager.repaint();
    });
}

// ---- line and polygon ----

void DrawingFunctions::pathClicked(QMouseEvent& e, QPainter& g, bool closed) {
    const Point p = pointOf(e);
    // A click on any pixel but the last one placed adds a point. Clicks at (10, 10), (50, 10) and
    // again (50, 10) finish a line of two points.
    if (!drawingStatus || !previousPos || p != *previousPos) {
        if (!drawingStatus) {
            startMarker(g, p);
        } else {
            // The rubber line ends here now; the placed line replaces it.
            if (previousDrawPos) rubber(g, Rubber::Line, *previousPos, *previousDrawPos);
            plainPen(g, Qt::black);
            g.drawLine(previousPos->x, previousPos->y, p.x, p.y);
            // The lines just drawn may run over the marker at the first point, so it is drawn
            // again.
            if (closed)
                startMarker(g, Point(clickList.xpoints.front(), clickList.ypoints.front()));
        }
        clickList.addPoint(p.x, p.y);
        previousPos = p;
        // No rubber figure shows now. With the old end kept, the next move would "erase" a line
        // that was never drawn and so leave it on the picture.
        previousDrawPos.reset();
        drawingStatus = true;
        return;
    }
    // A second click on the last point finishes the shape.
    Polygon shape = clickList;
    // Only the copy is closed: three clicked points become four, the last equal to the first.
    if (closed) shape.addPoint(shape.xpoints.front(), shape.ypoints.front());
    drawRing(g, shape, Qt::black);
    finish([this, shape, closed]() mutable {
        if (closed)
            m_manager.setPolygonData(shape);
        else
            m_manager.setPathLineData(shape);
    });
}

void DrawingFunctions::drawLine_clicked(QMouseEvent& e, QPainter& g) { pathClicked(e, g, false); }

void DrawingFunctions::drawPolygon_clicked(QMouseEvent& e, QPainter& g) { pathClicked(e, g, true); }

void DrawingFunctions::drawLine_moved(QMouseEvent& e, QPainter& g) {
    rubberMoved(e, g, Rubber::Line);
}

// ---- rectangle and circle ----

void DrawingFunctions::twoClicks(QMouseEvent& e, QPainter& g, bool circle) {
    const Point p = pointOf(e);
    const Rubber kind = circle ? Rubber::Circle : Rubber::Rect;
    if (!drawingStatus) {
        start = p;
        // rubberMoved() measures from previousPos, the circle's move handler and the second click
        // from start, so both hold the first point.
        previousPos = p;
        previousDrawPos.reset();
        drawingStatus = true;
        startMarker(g, p);
        return;
    }
    // The rubber figure goes before the final one is drawn; erasing afterwards would invert pixels
    // of the finished outline where the two overlap.
    if (previousDrawPos) rubber(g, kind, start, *previousDrawPos);
    plainPen(g, Qt::black);
    if (circle) {
        const Point centre = start;
        const int r = getRadius(centre.x, centre.y, p.x, p.y);
        g.drawEllipse(centre.x - r, centre.y - r, 2 * r, 2 * r);
        finish([this, centre, r] { m_manager.setCircleData(centre.x, centre.y, r); });
    } else {
        Polygon ring = rectangleRing(start, p);
        drawRing(g, ring, Qt::black);
        finish([this, ring]() mutable { m_manager.setRectData(ring); });
    }
}

void DrawingFunctions::drawRect_clicked(QMouseEvent& e, QPainter& g) { twoClicks(e, g, false); }

void DrawingFunctions::drawCircle_clicked(QMouseEvent& e, QPainter& g) { twoClicks(e, g, true); }

void DrawingFunctions::drawRect_moved(QMouseEvent& e, QPainter& g) {
    rubberMoved(e, g, Rubber::Rect);
}

// Works in rubberMoved()'s erase-then-draw order, but measures from start and also keeps the
// current radius in the public field.
void DrawingFunctions::drawCircle_moved(QMouseEvent& e, QPainter& g) {
    const Point p = pointOf(e);
    if (!drawingStatus) return;
    if (previousDrawPos) rubber(g, Rubber::Circle, start, *previousDrawPos);
    rubber(g, Rubber::Circle, start, p);
    radius = getRadius(start.x, start.y, p.x, p.y);
    previousDrawPos = p;
}

// ---- text ----

void DrawingFunctions::drawText_clicked(QMouseEvent& e, QPainter& g) {
    const Point p = pointOf(e);
    plainPen(g, QColor(192, 192, 192));
    // A grey box marks the place while the dialog is open: for a click at (100, 50) it starts at
    // (100, 38) and is 80 by 16.
    g.drawRect(p.x, p.y - 12, 80, 16);
    finish([this, p] {
        const std::optional<QString> text =
            m_askText("Title_EditText", "Label_DrawingText", QString());
        // Cancel records nothing, while an empty text confirmed with OK is still passed on;
        // finish() repaints in both cases.
        if (text) m_manager.setTextData(*text, p.x, p.y);
    });
}

// ---- link area ----

void DrawingFunctions::drawHyperLink_pressed(QMouseEvent& e, QPainter&) {
    // A link area is pressed, dragged and released, so the press does what the first click does
    // for a rectangle, without a start marker.
    start = pointOf(e);
    previousPos = start;
    previousDrawPos.reset();
    drawingStatus = true;
}

void DrawingFunctions::drawHyperLink_dragged(QMouseEvent& e, QPainter& g) {
    rubberMoved(e, g, Rubber::Rect);
}

void DrawingFunctions::drawHyperLink_released(QMouseEvent& e, QPainter& g) {
    const Point p = pointOf(e);
    if (!drawingStatus) return;
    if (previousDrawPos) rubber(g, Rubber::Rect, start, *previousDrawPos);
    // The ring is built while start still holds the pressed corner; finish() resets it.
    Polygon ring = rectangleRing(start, p);
    drawRing(g, ring, DrawingManager::LINK_COLOR);
    finish([this, ring]() mutable {
        const std::optional<QString> address =
            m_askText("Title_EditHyperLink", "Label_DrawingHyperLink", QStringLiteral("http://"));
        if (address) m_manager.setHyperLinkData(ring, *address);
    });
}

// ---- curve: the curve editor's own protocol ----

void DrawingFunctions::drawCurve_pressed(QMouseEvent& e, QPainter& g) {
    MapGraphics graphics(g);
    m_manager.curveControl.mousePressed(pointOf(e), graphics);
}

void DrawingFunctions::drawCurve_dragged(QMouseEvent& e, QPainter& g) {
    MapGraphics graphics(g);
    m_manager.curveControl.mouseDragged(pointOf(e), graphics);
}

void DrawingFunctions::drawCurve_released(QMouseEvent& e, QPainter& g) {
    MapGraphics graphics(g);
    m_manager.curveControl.mouseReleased(pointOf(e), graphics);
}

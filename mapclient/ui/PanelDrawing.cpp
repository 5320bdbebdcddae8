/*
 * Shows the map canvas and turns mouse, wheel, key, menu and drop input into requests to the host.
 * m_function holds the current tool and decides what an event means: a press begins a gesture,
 * moves preview it, and the release asks the host for a new view. Frames are painted off screen
 * under m_backMutex and then copied to m_screen under m_screenMutex, and paintEvent draws that
 * copy. While m_selectedViewFunction is set the picture is held, and repaintMap() shows the last
 * frame instead of painting the layers.
 */
#include "ui/PanelDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QThread>
#include <QUrl>
#include <QWheelEvent>

#include "base/MessageHandler.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "resources/ResourceBundle.h"
#include "ui/CanvasDrawingTools.h"
#include "ui/CanvasHost.h"
#include "ui/PanelQuery.h"
#include "util/Mutex.h"

namespace {
constexpr const char* kName = "PanelDrawing";
// The angleDelta() of one ordinary wheel notch: 15 degrees in eighths of a degree.
constexpr int kWheelNotch = 120;

// A frame along the edge of a w by h picture, one logical pixel wide at any
// device pixel ratio.
void edgeFrame(QPainter& g, int w, int h, QColor colour) {
    g.fillRect(0, 0, w, 1, colour);
    g.fillRect(0, h - 1, w, 1, colour);
    g.fillRect(0, 0, 1, h, colour);
    g.fillRect(w - 1, 0, 1, h, colour);
}

// Returns an empty path when the dialog is cancelled, which saveViewAs() takes as nothing to save.
QString chooseSaveFile(QWidget* parent, const QString& title) {
    QFileDialog dialog(parent, title, QDir::current().filePath(QStringLiteral("map.png")),
                       QStringLiteral("PNG (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}
}  // namespace

PanelDrawing::PanelDrawing(QWidget* parent)
    : QWidget(parent), m_resources(ResourceBundle::forLocale(QLocale())), m_chooseSaveFile(chooseSaveFile) {
    // paintEvent() covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button are needed for finding links under the pointer and for the previews
    // of the click-by-click drawing tools.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setFont(QFont(QStringLiteral("Dialog"), 12));
    // The loop index becomes the Kind, so the array follows the enum's order. As children of the
    // canvas the anchors are deleted with it.
    for (int k = 0; k < 8; ++k) m_anchors[k] = new PanelAnchor(static_cast<PanelAnchor::Kind>(k), this);
    m_blink.setInterval(BLINK_MS);
    connect(&m_blink, &QTimer::timeout, this, [this] { blink(); });
    m_wheelTimer.setSingleShot(true);
    m_wheelTimer.setInterval(WHEEL_COALESCE_MS);
    // A coarse timer may end the steps' time up to 5% (12 ms) late, as long
    // as the request and paint of a view take: the zoom waits exactly.
    m_wheelTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_wheelTimer, &QTimer::timeout, this, [this] { wheelZoom(); });
    resize(614, 320);
    // A hidden widget gets its resize event only when it is shown, so the first buffers are made
    // here.
    resizeBuffers();
}

PanelDrawing::~PanelDrawing() = default;

void PanelDrawing::setLayerManager(LayerManager* manager) { m_manager = manager; }

// Either pointer may be null: message() then drops its text, and code that calls the host tests it
// first.
void PanelDrawing::setParent(CanvasHost* host, MessageHandler* messages) {
    m_host = host;
    m_messages = messages;
}

void PanelDrawing::setResources(std::shared_ptr<const ResourceBundle> resources) {
    m_resources = std::move(resources);
}

std::string PanelDrawing::text(const char* key) const { return m_resources->getString(key); }

void PanelDrawing::message(void (MessageHandler::*call)(const std::string&), const std::string& text) {
    if (m_messages != nullptr) (m_messages->*call)(text);
}

// ---- modes ----

void PanelDrawing::executeZoomArea() {
    const int f = m_function.load();
    // A tool starts from idle, and a link under the pointer counts as idle. Another tool, the
    // drawing mode or a position read is left as it is.
    if (f != FUNCTION_IDLING && f != FUNCTION_HYPERLINK) return;
    m_function = FUNCTION_ZOOMAREA;
    m_selectedViewFunction = true;
    setCrossHairCursor();
}

void PanelDrawing::executeMoveMap() {
    const int f = m_function.load();
    if (f != FUNCTION_IDLING && f != FUNCTION_HYPERLINK) return;
    m_function = FUNCTION_MOVE;
    m_selectedViewFunction = true;
    setHandCursor();
}

void PanelDrawing::executeCenteringMap() {
    const int f = m_function.load();
    if (f != FUNCTION_IDLING && f != FUNCTION_HYPERLINK) return;
    m_function = FUNCTION_CENTERING;
    m_selectedViewFunction = true;
    placeAnchors();
    setVisibleAnchor(true);
    // Calling blink() at once gives the anchors their first colour without waiting for the timer's
    // first tick.
    if (!m_blink.isActive()) {
        blink();
        m_blink.start();
    }
    setHandCursor();
}

void PanelDrawing::startSetQueryPosition(PanelPosition* position) {
    // One row reads a position at a time: another row still waiting is told that its read has
    // ended before the new one takes over.
    if (m_queryPosition && m_queryPosition != position) m_queryPosition->endPositionRead();
    if (QWidget* top = window()) top->activateWindow();
    m_function = FUNCTION_SET_QUERY_POSITION;
    m_queryPosition = position;
    m_queryRow = position;
    if (position != nullptr)
        connect(position, &QObject::destroyed, this, [this](QObject* row) {
            // A row that was replaced, or whose read is over, must not end the mode when it is
            // deleted later. The address in m_queryRow is compared because weak pointers to an
            // object are already cleared when destroyed is emitted.
            if (row != m_queryRow) return;
            m_queryPosition = nullptr;  // the row is gone: nothing to enable
            if (m_function.load() == FUNCTION_SET_QUERY_POSITION) endSetQueryPosition();
        });
    setHandCursor();
}

PanelPosition* PanelDrawing::getQueryPosition() const { return m_queryPosition.data(); }

void PanelDrawing::endSetQueryPosition() {
    // The row is told first, while m_queryPosition still points to it.
    if (m_queryPosition) m_queryPosition->endPositionRead();
    m_function = FUNCTION_IDLING;
    m_queryPosition = nullptr;
    m_queryRow = nullptr;
    setDefaultCursor();
}

void PanelDrawing::startReadPosition() { m_function = FUNCTION_READ_POSITION; }

// Returns to idle like endSetQueryPosition() but without telling the row. mouseClicked() uses it
// after passing the row and the point to the host.
void PanelDrawing::endReadPosition() {
    m_function = FUNCTION_IDLING;
    m_queryPosition = nullptr;
    m_queryRow = nullptr;
    setDefaultCursor();
}

void PanelDrawing::startUserDrawingMode() { m_function = FUNCTION_USERDRAWING; }

void PanelDrawing::startUserDrawing(int tool) {
    if (m_function.load() == FUNCTION_USERDRAWING) m_drawingType = tool;
}

void PanelDrawing::endUserDrawing() {
    // Ends the tool but stays in drawing mode: without drawing functions route() drops the events
    // it is given. The mode itself is left through exitUserDrawingMode().
    m_drawFunctions = nullptr;
    m_function = FUNCTION_USERDRAWING;
    m_drawingType = TYPE_DRAWING_NONE;
}

void PanelDrawing::exitUserDrawingMode() { m_function = FUNCTION_IDLING; }

void PanelDrawing::toProcessIdle() {
    setVisibleAnchor(false);
    m_selectedViewFunction = false;
    setDefaultCursor();
    // Ends the view tools, while drawing, position reading and a link under the pointer survive.
    // mouseReleaseEvent() calls this before mouseClicked(), which still needs those modes.
    const int f = m_function.load();
    if (f != FUNCTION_HYPERLINK && f != FUNCTION_USERDRAWING && f != FUNCTION_READ_POSITION &&
        f != FUNCTION_SET_QUERY_POSITION)
        m_function = FUNCTION_IDLING;
}

void PanelDrawing::processStarted() { m_selectedViewFunction = true; }

void PanelDrawing::processEnd() {
    // Ends the hold, so the next repaintMap() paints the layers again.
    m_selectedViewFunction = false;
    m_centering = false;
    m_shift = Point(0, 0);
}

// ---- anchors and cursors ----

void PanelDrawing::setVisibleAnchor(bool on) {
    for (PanelAnchor* a : m_anchors) a->setVisible(on);
}

void PanelDrawing::setBlinkAnchor(bool on) {
    for (PanelAnchor* a : m_anchors) a->setAnchorColor(on);
}

void PanelDrawing::blink() {
    setBlinkAnchor(m_blinkRed);
    m_blinkRed = !m_blinkRed;
}

void PanelDrawing::placeAnchors() {
    for (PanelAnchor* a : m_anchors) a->setPresentLocation(width(), height());
}

void PanelDrawing::setCursorBoth(Qt::CursorShape shape) {
    setCursor(shape);
    if (m_host != nullptr) m_host->setPanelCursor(shape);
}

void PanelDrawing::setHandCursor() { setCursorBoth(Qt::PointingHandCursor); }
void PanelDrawing::setCrossHairCursor() { setCursorBoth(Qt::CrossCursor); }
void PanelDrawing::setDefaultCursor() { setCursorBoth(Qt::ArrowCursor); }
void PanelDrawing::setSpinCursor() { setCursorBoth(Qt::WaitCursor); }

// ---- painting ----

Dimension PanelDrawing::getCanvasSize() const { return Dimension(m_width.load(), m_height.load()); }

QImage PanelDrawing::newBuffer() const {
    const double ratio = m_ratio.load();
    // The image is sized in device pixels, rounded up and at least 1 each way, so that it is not a
    // null image. 614 by 320 at ratio 1.25 gives 768 by 400. Size and ratio come from the stored
    // atomics, not from the widget, so another thread can read them.
    QImage image(std::max(1, static_cast<int>(std::ceil(m_width.load() * ratio))),
                 std::max(1, static_cast<int>(std::ceil(m_height.load() * ratio))), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(background());
    return image;
}

void PanelDrawing::resizeBuffers() {
    // Stored first, because newBuffer() takes its size from these values.
    m_width = width();
    m_height = height();
    m_ratio = devicePixelRatioF();
    {
        const std::lock_guard back(m_backMutex);
        m_offScreen = newBuffer();
        // A null image makes anchorPreview() build a new one at the new size.
        m_mapImage = QImage();
    }
    // The picture keeps what it showed until the next frame is painted.
    QImage next = newBuffer();
    const std::lock_guard screen(m_screenMutex);
    if (!m_screen.isNull()) {
        QPainter g(&next);
        g.drawImage(0, 0, m_screen);
    }
    m_screen = next;
}

void PanelDrawing::paintFrame(Frame frame, Point offset) {
    QImage done;
    {
        // m_backMutex is taken before the manager's mutex, and both are released before present()
        // takes m_screenMutex. Keep this order: taking them in another order on another thread
        // could deadlock.
        const std::lock_guard back(m_backMutex);
        const QImage fresh = newBuffer();
        // Compares ratio as well as size, since a buffer made for another ratio would scale what
        // is painted into it.
        if (m_offScreen.size() != fresh.size() || m_offScreen.devicePixelRatio() != fresh.devicePixelRatio())
            m_offScreen = fresh;
        else
            m_offScreen.fill(background());
        if (m_manager != nullptr) {
            const mcutil::MutexLock held(m_manager->mutex());
            QPainter g(&m_offScreen);
            if (frame == Frame::Shifted)
                m_manager->drawShifted(g, offset);
            else
                m_manager->drawLayerData(g);
        }
        // The painter has gone out of scope by now, so the finished image can be shared. The
        // handle lets present() run without m_backMutex.
        done = m_offScreen;
    }
    present(done);
}

void PanelDrawing::present(const QImage& image) {
    {
        const std::lock_guard screen(m_screenMutex);
        // A deep copy gives m_screen pixels of its own, because the rubber band and the drawing
        // tools paint straight into it.
        m_screen = image.copy();
    }
    showFrame();
}

void PanelDrawing::showFrame() {
    // update() may be called on the widget's own thread only; from another thread the call is
    // queued to it.
    if (QThread::currentThread() == thread())
        update();
    else
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void PanelDrawing::repaintMap() {
    // While a tool or a request holds the picture, an expose or a repaint
    // shows the last frame instead of painting a blank one.
    if (m_selectedViewFunction.load()) {
        showFrame();
        return;
    }
    paintFrame(Frame::Layers);
}

void PanelDrawing::forceRepaintMap() {
    // Paints the layers even while the picture is held, then holds the result: later repaintMap()
    // calls show this frame until the hold ends.
    paintFrame(Frame::Layers);
    m_selectedViewFunction = true;
}

QImage PanelDrawing::screenImage() const {
    const std::lock_guard screen(m_screenMutex);
    // A deep copy, so the caller can read it after the lock is released.
    return m_screen.copy();
}

void PanelDrawing::paintEvent(QPaintEvent*) {
    // Moved to a screen of another pixel ratio: new buffers, then a frame
    // painted at that ratio; this paint still shows the old picture scaled.
    if (devicePixelRatioF() != m_ratio.load()) {
        // Queued so that the buffers change after this paint event has ended. Several paints
        // before then may queue it more than once, which merely repeats the work.
        QMetaObject::invokeMethod(
            this,
            [this] {
                resizeBuffers();
                repaintMap();
            },
            Qt::QueuedConnection);
    }
    QPainter g(this);
    const std::lock_guard screen(m_screenMutex);
    g.fillRect(rect(), background());
    g.drawImage(0, 0, m_screen);
}

void PanelDrawing::resizeEvent(QResizeEvent*) {
    // Comes first, because repaintMap() paints at the size stored here. With the picture held, the
    // old frame copied into the new buffer is shown.
    resizeBuffers();
    placeAnchors();
    repaintMap();
}

void PanelDrawing::showEvent(QShowEvent*) { placeAnchors(); }

// ---- mouse ----

void PanelDrawing::route(QMouseEvent* event, void (CanvasDrawingTools::*call)(QMouseEvent&, QPainter&)) {
    if (m_drawFunctions == nullptr) return;
    {
        // The tool paints straight into the shown picture, so its strokes last until present()
        // brings the next frame.
        const std::lock_guard screen(m_screenMutex);
        QPainter g(&m_screen);
        (m_drawFunctions->*call)(*event, g);
    }
    update();
}

void PanelDrawing::mousePressEvent(QMouseEvent* event) {
    // A press begins another gesture: a wheel zoom still collecting steps
    // is asked for now (or dropped, with a tool chosen).
    if (m_wheelTimer.isActive()) flushWheel();
    const QPoint p = event->position().toPoint();
    // A move with a button down clears this; if it is still set at the release, the press counts
    // as a click.
    m_clickPending = true;
    const int f = m_function.load();
    if (f == FUNCTION_CENTERING) {
        m_centering = true;
        return;
    }
    m_centering = false;
    try {
        switch (f) {
        case FUNCTION_ZOOMAREA: {
            m_currubber = std::make_unique<RubberRect>(&m_screen, background());
            const std::lock_guard screen(m_screenMutex);
            m_currubber->anchor(p.x(), p.y());
            m_start = UTDoublePoint(p.x(), p.y());
            break;
        }
        case FUNCTION_MOVE:
            m_shift = Point(0, 0);
            m_selectedViewFunction = true;
            m_startPoint = Point(p.x(), p.y());
            break;
        case FUNCTION_USERDRAWING:
            // Nothing is drawn while the picture is held, for instance by a running request.
            if (m_selectedViewFunction.load()) break;
            // The hyperlink and curve tools work by press, drag and release; the others get their
            // points from mouseClicked().
            if (m_drawingType == TYPE_DRAWING_HYPERLINK) route(event, &CanvasDrawingTools::drawHyperLink_pressed);
            if (m_drawingType == TYPE_DRAWING_CURVE) route(event, &CanvasDrawingTools::drawCurve_pressed);
            break;
        default:
            // No tool: a left drag from here pans.
            if (event->button() == Qt::LeftButton && gesturesAllowed()) {
                // The pan is only armed here. mouseMoveEvent() starts it after the platform's drag
                // distance, so a tiny movement does not shift the picture.
                m_panArmed = true;
                m_panPress = p;
            }
            break;
        }
    } catch (const std::exception&) {
        message(&MessageHandler::errorMessage, std::string("mousePressed  << ") + kName + " >>");
    }
}

void PanelDrawing::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int f = m_function.load();
    if (event->buttons() == Qt::NoButton) {
        if (f == FUNCTION_IDLING || f == FUNCTION_HYPERLINK) {
            linkHover(p);
        } else if (f == FUNCTION_USERDRAWING) {
            switch (m_drawingType) {
            case TYPE_DRAWING_LINE:
            case TYPE_DRAWING_POLYGON:
                route(event, &CanvasDrawingTools::drawLine_moved);
                break;
            case TYPE_DRAWING_RECT:
                route(event, &CanvasDrawingTools::drawRect_moved);
                break;
            case TYPE_DRAWING_CIRCLE:
                route(event, &CanvasDrawingTools::drawCircle_moved);
                break;
            default:
                break;
            }
        }
        return;
    }
    m_clickPending = false;
    if (m_panArmed) {
        if (!m_panning) {
            // The distance is the sum of both directions: with a drag distance of 10, a move by
            // (4, 5) still waits and one by (6, 4) starts the pan.
            if ((p - m_panPress).manhattanLength() < QApplication::startDragDistance()) return;
            m_panning = true;
            m_selectedViewFunction = true;
            // A pan that began over a link does not follow it.
            if (m_function.load() == FUNCTION_HYPERLINK) {
                m_function = FUNCTION_IDLING;
                message(&MessageHandler::statusMessage, std::string());
            }
            setCursorBoth(Qt::ClosedHandCursor);
        }
        // Measured from the press and not from the last move, as each frame is painted anew from
        // the layers and nothing adds up.
        m_shift = Point(p.x() - m_panPress.x(), p.y() - m_panPress.y());
        paintFrame(Frame::Shifted, m_shift);
        return;
    }
    switch (f) {
    case FUNCTION_ZOOMAREA:
        if (!m_currubber) break;
        setCrossHairCursor();
        {
            const std::lock_guard screen(m_screenMutex);
            m_currubber->stretch(p.x(), p.y());
        }
        update();
        break;
    case FUNCTION_MOVE:
        m_shift = Point(p.x() - m_startPoint.x, p.y() - m_startPoint.y);
        paintFrame(Frame::Shifted, m_shift);
        break;
    case FUNCTION_USERDRAWING:
        if (m_selectedViewFunction.load()) break;
        if (m_drawingType == TYPE_DRAWING_HYPERLINK) route(event, &CanvasDrawingTools::drawHyperLink_dragged);
        if (m_drawingType == TYPE_DRAWING_CURVE) route(event, &CanvasDrawingTools::drawCurve_dragged);
        break;
    default:
        break;
    }
}

void PanelDrawing::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int f = m_function.load();
    if (f == FUNCTION_CENTERING) return;  // only the anchors' releases count
    // The repaint waits until toProcessIdle() has ended the hold; before that repaintMap() would
    // show the shifted frame again.
    bool repaint = false;
    if (m_panArmed) {
        m_panArmed = false;
        if (m_panning) {
            m_panning = false;
            m_shift = Point(p.x() - m_panPress.x(), p.y() - m_panPress.y());
            // A request that began during the drag (or a disconnect) wins:
            // the pan is dropped and the frame painted as it was.
            const bool still = m_host != nullptr && m_host->getConnectStatus() && !m_host->isProcessing();
            // The view moves against the picture: a drag by 30 right and 10 down asks for a scroll
            // of (-30, -10). A drag that returns to its starting point asks for nothing and just
            // repaints.
            if (still && (m_shift.x != 0 || m_shift.y != 0))
                m_host->scrollViewArea(Point(-m_shift.x, -m_shift.y));
            else
                repaint = true;
        }
    }
    switch (f) {
    case FUNCTION_ZOOMAREA: {
        if (!m_currubber) break;
        const int sx = static_cast<int>(m_start.x);
        const int sy = static_cast<int>(m_start.y);
        {
            const std::lock_guard screen(m_screenMutex);
            m_currubber->end(p.x(), p.y());
        }
        update();
        m_currubber.reset();
        // A rectangle without width or height cannot be zoomed to, so a plain click with this tool
        // ends here too.
        if (p.x() == sx || p.y() == sy) {
            message(&MessageHandler::alertMessage, text("Message_InvalidZoomArea"));
            break;
        }
        // The corners are sorted, so the drag may go in any direction. Pressed at (200, 150) and
        // released at (50, 40), the host gets (50, 150, 200, 40), with the larger y second because
        // y grows downwards on the canvas.
        m_start = UTDoublePoint(std::min(sx, p.x()), std::min(sy, p.y()));
        m_end = UTDoublePoint(std::max(sx, p.x()), std::max(sy, p.y()));
        if (m_host != nullptr) m_host->zoomViewArea(Coordinates(m_start.x, m_end.y, m_end.x, m_start.y));
        break;
    }
    case FUNCTION_MOVE:
        m_shift = Point(p.x() - m_startPoint.x, p.y() - m_startPoint.y);
        if (m_host != nullptr) m_host->scrollViewArea(Point(-m_shift.x, -m_shift.y));
        break;
    case FUNCTION_USERDRAWING:
        if (m_drawingType == TYPE_DRAWING_HYPERLINK) route(event, &CanvasDrawingTools::drawHyperLink_released);
        if (m_drawingType == TYPE_DRAWING_CURVE && m_drawFunctions != nullptr) {
            // Repainted before the tool is called, since a new frame afterwards would wipe
            // whatever it draws on the release.
            repaintMap();
            route(event, &CanvasDrawingTools::drawCurve_released);
        }
        break;
    default:
        break;
    }
    toProcessIdle();
    if (repaint) repaintMap();
    // Runs after toProcessIdle(): the zoom-area and move tools are idle by now, so their click
    // does nothing more, while drawing, link and position modes are still in place.
    if (m_clickPending) {
        m_clickPending = false;
        mouseClicked(event);
    }
}

// ---- gestures without a tool ----

bool PanelDrawing::gesturesAllowed() const {
    const int f = m_function.load();
    // Includes the null test of the host, so a caller such as keyPan() can use m_host once this
    // returns true.
    return (f == FUNCTION_IDLING || f == FUNCTION_HYPERLINK) && m_host != nullptr && m_host->getConnectStatus() &&
           !m_host->isProcessing();
}

void PanelDrawing::zoomAbout(QPoint p, double factor) {
    const double w = width();
    const double h = height();
    // The rectangle keeps at least two pixels each way.
    factor = std::min(factor, std::min(w, h) / 2.0);
    // Written as a negated comparison so that a factor that is not a number is turned away along
    // with zero and negative ones. A factor of 1 would ask for the view already shown.
    if (m_host == nullptr || !(factor > 0.0) || factor == 1.0 || std::min(w, h) < 4.0) return;
    // The canvas point p shows the same map point in the new view: the
    // rectangle is the canvas shrunk (or grown) by factor about p.
    const double left = p.x() - p.x() / factor;
    // On a 400 by 300 canvas, factor 2 about (100, 80) gives x from 50 to 250 and y from 40 to
    // 190: the point lies a quarter of the way across both before and after. Factor 0.5 gives x
    // from -100 to 700, beyond the canvas, which zooms out.
    const double top = p.y() - p.y() / factor;
    const double right = left + w / factor;
    const double bottom = top + h / factor;
    m_host->zoomViewArea(Coordinates(std::round(left), std::round(bottom), std::round(right), std::round(top)));
}

void PanelDrawing::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0 || !gesturesAllowed()) {
        event->ignore();
        return;
    }
    // Just the first step starts the timer, so the zoom is asked for WHEEL_COALESCE_MS after it,
    // however many steps follow. The frame kept here is the source of each preview, which avoids
    // scaling a picture that is already scaled.
    if (!m_wheelTimer.isActive()) {
        m_wheelFrame = screenImage();
        m_selectedViewFunction = true;
        m_wheelTimer.start();
    }
    constexpr int limit = WHEEL_MAX_NOTCHES * kWheelNotch;
    // Steps in opposite directions cancel each other, and a sum of zero ends without a zoom. The
    // limit bounds the factor in both directions.
    m_wheelDelta = std::clamp(m_wheelDelta + delta, -limit, limit);
    // The latest pointer position becomes the fixed point of the whole zoom, including the steps
    // made before it.
    m_wheelPoint = event->position().toPoint();
    wheelPreview();
    event->accept();
}

double PanelDrawing::wheelFactor() const {
    // The power makes notches multiply: two give WHEEL_STEP squared, half a notch (60) its square
    // root, and a notch back the inverse, so equal steps forth and back return to 1.
    return std::pow(WHEEL_STEP, static_cast<double>(m_wheelDelta) / kWheelNotch);
}

void PanelDrawing::wheelPreview() {
    const double f = wheelFactor();
    const QPointF p(m_wheelPoint);
    QImage preview = newBuffer();
    {
        QPainter g(&preview);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales the kept frame so that the picture under the pointer stays where it is, matching
        // zoomAbout(). With factor 2 and the pointer at x = 100, the frame is drawn from x = -100
        // at double width, and its column 100 lands on 100 again.
        g.drawImage(QRectF(p.x() - p.x() * f, p.y() - p.y() * f, width() * f, height() * f), m_wheelFrame);
    }
    present(preview);
}

void PanelDrawing::wheelZoom() {
    // A tool chosen or a request begun since the first step: no zoom.
    const bool zoom = m_wheelDelta != 0 && gesturesAllowed();
    if (zoom) zoomAbout(m_wheelPoint, wheelFactor());
    // Cleared after zoomAbout(), since wheelFactor() reads it.
    m_wheelDelta = 0;
    m_wheelFrame = QImage();
    // A zoom asked for keeps its preview until the new view is painted;
    // otherwise the frame returns as it was. A request running holds the
    // picture and repaints it itself; a tool chosen since holds it too.
    if (m_host != nullptr && m_host->isProcessing()) return;
    const int f = m_function.load();
    if (f == FUNCTION_IDLING || f == FUNCTION_HYPERLINK) m_selectedViewFunction = false;
    if (!zoom) paintFrame(Frame::Layers);
}

void PanelDrawing::flushWheel() {
    // Stopped first, or the timer would run wheelZoom() a second time.
    m_wheelTimer.stop();
    wheelZoom();
}

void PanelDrawing::cancelWheel() {
    // With a sum of zero wheelZoom() asks for no zoom and just cleans up.
    m_wheelDelta = 0;
    flushWheel();
}

void PanelDrawing::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && gesturesAllowed()) {
        // The first press and release of the double-click have already passed. Clearing both flags
        // keeps the release still to come from counting as a click or as the end of a pan.
        m_clickPending = false;
        m_panArmed = false;
        zoomAbout(event->position().toPoint(), DOUBLE_CLICK_ZOOM);
        return;
    }
    // The tools see the second press of a double-click as a press.
    mousePressEvent(event);
}

// Returns whether there was anything to cancel; keyPressEvent() stops a running request only when
// there was not.
bool PanelDrawing::cancelGesture() {
    bool cancelled = false;
    if (m_wheelTimer.isActive()) {
        cancelWheel();
        cancelled = true;
    }
    const int f = m_function.load();
    if (m_panArmed || f == FUNCTION_ZOOMAREA || f == FUNCTION_MOVE || f == FUNCTION_CENTERING) {
        m_panArmed = false;
        m_panning = false;
        m_currubber.reset();
        m_anchorDragged = false;
        m_clickPending = false;
        // Ends the hold first, since repaintMap() paints no new frame while it lasts.
        toProcessIdle();
        // The frame without the rubber band, the dragged picture or the
        // anchor preview.
        repaintMap();
        return true;
    }
    if (f == FUNCTION_SET_QUERY_POSITION) {
        endSetQueryPosition();
        setDefaultCursor();
        return true;
    }
    return cancelled;
}

void PanelDrawing::keyPan(int dx, int dy) {
    if (!gesturesAllowed()) return;
    // A key moves the view by a quarter of the canvas: on 614 by 320, Right asks for (153, 0) and
    // Up for (0, -80). The sign is the view's direction, so it is not reversed as it is for a
    // drag.
    m_host->scrollViewArea(Point(dx * (width() / 4), dy * (height() / 4)));
}

void PanelDrawing::keyPressEvent(QKeyEvent* event) {
    using Command = CanvasHost::Command;
    // Without the keypad flag, arrows and signs typed on the number pad count as plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool plain = mods == Qt::NoModifier;
    std::optional<Command> command;
    bool handled = true;
    if (plain && key == Qt::Key_Escape) {
        // Escape first cancels a gesture, and a second press can then stop the request. The key
        // counts as handled even when there is nothing to cancel or stop.
        if (!cancelGesture() && m_host != nullptr && m_host->isProcessing()) command = Command::StopRequest;
    } else if (mods == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        command = key == Qt::Key_Left ? Command::Back : Command::Forward;
    } else if (plain && key == Qt::Key_Left) {
        keyPan(-1, 0);
    } else if (plain && key == Qt::Key_Right) {
        keyPan(1, 0);
    } else if (plain && key == Qt::Key_Up) {
        keyPan(0, -1);
    } else if (plain && key == Qt::Key_Down) {
        keyPan(0, 1);
    } else if ((key == Qt::Key_Plus || key == Qt::Key_Equal) && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // "=" is the unshifted "+" key on many layouts.
        command = Command::ZoomIn;
    } else if (plain && key == Qt::Key_Minus) {
        command = Command::ZoomOut;
    } else if (plain && key == Qt::Key_F5) {
        command = Command::Reload;
    } else {
        handled = false;
    }
    if (!handled) {
        // The base class ignores keys it does not know, which passes them on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (command && m_host != nullptr) m_host->runCommand(*command);
}

// ---- context menu and the saved view ----

QString PanelDrawing::withPngSuffix(const QString& path) {
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) return path;
    return path + QStringLiteral(".png");
}

std::optional<std::string> PanelDrawing::saveImage(const QString& path) const {
    // Saves the picture as it is shown, in device pixels, including what the drawing tools have
    // painted into it.
    const QImage image = screenImage();
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else {
        QImageWriter writer(&file, "png");
        if (!writer.write(image)) {
            reason = writer.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            reason = file.errorString();
        }
    }
    if (reason.isEmpty()) return std::nullopt;
    return text("Message_SaveViewFailed") + " [ " + path.toStdString() + " : " + reason.toStdString() + " ]";
}

void PanelDrawing::saveViewAs() {
    if (!m_chooseSaveFile) return;
    const QString chosen = m_chooseSaveFile(this, QString::fromStdString(text("Title_SaveView")));
    if (chosen.isEmpty()) return;
    if (const std::optional<std::string> error = saveImage(withPngSuffix(chosen)))
        message(&MessageHandler::errorMessage, *error);
}

std::unique_ptr<QMenu> PanelDrawing::createContextMenu() {
    // The menu has the canvas as parent and the returned pointer as owner. Deleting it through the
    // pointer also takes it off the canvas's list of children, so it is not deleted twice.
    auto menu = std::make_unique<QMenu>(this);
    QAction* save = menu->addAction(QString::fromStdString(text("Label_SaveView")));
    connect(save, &QAction::triggered, this, [this] { saveViewAs(); });
    return menu;
}

void PanelDrawing::contextMenuEvent(QContextMenuEvent* event) {
    const int f = m_function.load();
    // While a tool is chosen or a pan is running, the right button opens no menu.
    if ((f != FUNCTION_IDLING && f != FUNCTION_HYPERLINK) || m_panning) {
        event->ignore();
        return;
    }
    const std::unique_ptr<QMenu> menu = createContextMenu();
    // exec() returns when the menu has closed, so the local pointer keeps it alive long enough.
    menu->exec(event->globalPos());
}

// ---- dropped request lists ----

QString PanelDrawing::droppedRequestList(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1) return {};
    const QUrl& url = urls.front();
    // path() leaves out a query, so an address with one after the .mrl is still accepted.
    if (!url.path().endsWith(QStringLiteral(".mrl"), Qt::CaseInsensitive)) return {};
    if (url.isLocalFile()) return url.toLocalFile();
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) return url.toString();
    return {};
}

void PanelDrawing::dragEnterEvent(QDragEnterEvent* event) {
    if (m_host != nullptr && !m_host->isProcessing() && !droppedRequestList(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PanelDrawing::dropEvent(QDropEvent* event) {
    const QString location = droppedRequestList(event->mimeData());
    // Tested again, because a request may have begun between the drag's entry and the drop.
    if (m_host == nullptr || m_host->isProcessing() || location.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_host->openRequestList(location);
}

UTDoublePoint PanelDrawing::toGlobal(QPoint p) const {
    if (m_manager == nullptr) return {};
    // The transformation is read under the same lock as the layers; without a manager the result
    // is a default point.
    const mcutil::MutexLock held(m_manager->mutex());
    return m_manager->commonTrans.change_DisplayPointToGlobalCoord(p.x(), p.y());
}

void PanelDrawing::mouseClicked(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int f = m_function.load();
    // Drawing needs neither host nor connection. The other modes need both, and past this test
    // they can use m_host.
    if (f != FUNCTION_USERDRAWING && (m_host == nullptr || !m_host->getConnectStatus())) return;
    switch (f) {
    case FUNCTION_READ_POSITION:
        m_host->showPosition(toGlobal(p));
        break;
    case FUNCTION_SET_QUERY_POSITION:
        // The row may have been deleted meanwhile; the mode ends either way, after one click.
        if (m_queryPosition) m_host->setQueryPosition(m_queryPosition.data(), toGlobal(p));
        endReadPosition();
        break;
    case FUNCTION_HYPERLINK:
        if (m_activeHyperLink) {
            try {
                m_host->connectHyperLink(*m_activeHyperLink);
            } catch (const std::exception& e) {
                message(&MessageHandler::errorMessage,
                        std::string("Hyper Link Error [ ") + e.what() + " ]" + "  << " + kName + " >>");
            }
        }
        // One click follows the link once, even if connecting failed; the next move over a link
        // sets the mode again.
        m_function = FUNCTION_IDLING;
        break;
    case FUNCTION_USERDRAWING:
        switch (m_drawingType) {
        case TYPE_DRAWING_LINE:
            route(event, &CanvasDrawingTools::drawLine_clicked);
            break;
        case TYPE_DRAWING_POLYGON:
            route(event, &CanvasDrawingTools::drawPolygon_clicked);
            break;
        case TYPE_DRAWING_RECT:
            route(event, &CanvasDrawingTools::drawRect_clicked);
            break;
        case TYPE_DRAWING_CIRCLE:
            route(event, &CanvasDrawingTools::drawCircle_clicked);
            break;
        case TYPE_DRAWING_TEXT:
            route(event, &CanvasDrawingTools::drawText_clicked);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void PanelDrawing::linkHover(QPoint p) {
    if (m_manager == nullptr) return;
    // Holds a copy, because the link is used after the lock is released and is kept until the
    // click, when the layer's list may have changed.
    std::optional<XlinkInformation> found;
    {
        const mcutil::MutexLock held(m_manager->mutex());
        // From the top layer down; a layer without data or one that is
        // hidden has no live links, and the layers under it still do.
        for (int i = m_manager->size() - 1; i >= 0 && !found; --i) {
            const LayerDataList* layer = m_manager->getLayerDataList(i);
            if (layer == nullptr || !layer->drawList) continue;
            if (layer->drawingLayer && !layer->drawingLayer->isVisible()) continue;
            const DrawingDataList& list = *layer->drawList;
            // Searched from the end, so where links of one layer overlap the later one wins.
            for (int k = list.getXlinkSize() - 1; k >= 0; --k) {
                const XlinkInformation* link = list.getXlinkInformation(k);
                if (link != nullptr && link->DisplayPolygon && link->DisplayPolygon->contains(p.x(), p.y())) {
                    found = *link;
                    break;
                }
            }
        }
    }
    if (found) {
        m_activeHyperLink = std::move(found);
        m_function = FUNCTION_HYPERLINK;
        const std::u16string& href = m_activeHyperLink->xlinkhref;
        message(&MessageHandler::statusMessage, QString::fromStdU16String(href).toStdString());
        setHandCursor();
    } else {
        // This is reached from idle or link mode only, so no chosen tool is lost by going to idle.
        m_function = FUNCTION_IDLING;
        setDefaultCursor();
        message(&MessageHandler::statusMessage, std::string());
    }
}

// ---- anchor zoom ----

void PanelDrawing::anchorPressed(PanelAnchor* anchor, QPoint) {
    // An anchor is a widget of its own and its press does not pass through mousePressEvent(), so
    // collected wheel steps are settled here as well.
    if (m_wheelTimer.isActive()) flushWheel();
    m_centering = true;
    if (m_function.load() != FUNCTION_CENTERING) return;
    setCursorBoth(anchor->cursorShape());
    m_start = UTDoublePoint(0, 0);
    m_anchorDragged = false;
}

void PanelDrawing::anchorDragged(PanelAnchor* anchor, QPoint p) {
    if (m_function.load() != FUNCTION_CENTERING) return;
    const int w = width();
    const int h = height();
    // Only the length of the drag counts, so pulling inwards or outwards shrinks alike. Half the
    // canvas is the most, which keeps the scale from going below 0. Both opposite edges move,
    // hence the doubling below: E dragged by 100 on a width of 614 gives 414 / 614, about 0.674.
    const int dx = std::min(std::abs(p.x()), w / 2);
    const int dy = std::min(std::abs(p.y()), h / 2);
    const double sx = static_cast<double>(w - 2 * dx) / w;
    const double sy = static_cast<double>(h - 2 * dy) / h;
    switch (anchor->kind()) {
    case PanelAnchor::N:
    case PanelAnchor::S:
        m_scale = sy;
        break;
    case PanelAnchor::W:
    case PanelAnchor::E:
        m_scale = sx;
        break;
    default:
        // A corner takes the smaller shrink: on 614 by 320, a drag of (100, 20) compares 0.674
        // with 0.875 and uses 0.875 for both directions.
        m_scale = std::max(sx, sy);
        break;
    }
    // Halves go to the even neighbour (the default rounding mode).
    m_scaled = UTDoublePoint(std::nearbyint(w * m_scale), std::nearbyint(h * m_scale));
    // Centres the preview: at scale 0.674 from above, 614 by 320 shrinks to 414 by 216 and starts
    // at (100, 52).
    m_shift = Point(static_cast<int>(std::nearbyint(w * (1 - m_scale) / 2)),
                    static_cast<int>(std::nearbyint(h * (1 - m_scale) / 2)));
    m_anchorDragged = true;
    anchorPreview();
}

void PanelDrawing::anchorPreview() {
    QImage done;
    {
        const std::lock_guard back(m_backMutex);
        // The images carry their pixel ratio, so painters on them count in logical pixels, and the
        // frames need the logical size.
        const QSize logical = m_offScreen.deviceIndependentSize().toSize();
        const int w = logical.width();
        const int h = logical.height();
        if (m_mapImage.size() != m_offScreen.size() ||
            m_mapImage.devicePixelRatio() != m_offScreen.devicePixelRatio()) {
            m_mapImage = QImage(m_offScreen.size(), QImage::Format_RGB32);
            m_mapImage.setDevicePixelRatio(m_offScreen.devicePixelRatio());
        }
        m_mapImage.fill(background());
        if (m_manager != nullptr) {
            const mcutil::MutexLock held(m_manager->mutex());
            QPainter g(&m_mapImage);
            m_manager->drawLayerData(g);
        }
        {
            // A new painter, so that no transformation or clipping which drawLayerData() may leave
            // behind affects the frame.
            QPainter g(&m_mapImage);
            edgeFrame(g, w, h, Qt::blue);
        }
        // The layers went into m_mapImage at full size; m_offScreen is now blanked to take that
        // picture shrunk, with the red frame marking the canvas edge.
        m_offScreen.fill(background());
        {
            QPainter g(&m_offScreen);
            g.drawImage(QRect(m_shift.x, m_shift.y, static_cast<int>(m_scaled.x), static_cast<int>(m_scaled.y)),
                        m_mapImage);
            edgeFrame(g, w, h, Qt::red);
        }
        done = m_offScreen;
    }
    present(done);
}

void PanelDrawing::anchorReleased(PanelAnchor*, QPoint) {
    if (m_function.load() != FUNCTION_CENTERING) return;
    setVisibleAnchor(false);
    // A click on an anchor without a drag asks for nothing; a preview
    // shrunk below two pixels is no zoom the view can take.
    if (m_anchorDragged) {
        // The host gets half the canvas width and half the preview width, whose ratio is the zoom:
        // a preview 414 wide on 614 asks for zoomArea(307, 207).
        const int newSize = static_cast<int>(m_scaled.x) / 2;
        if (newSize < 1)
            message(&MessageHandler::alertMessage, text("Message_InvalidZoomArea"));
        else if (m_host != nullptr)
            m_host->zoomArea(width() / 2, newSize);
    }
    m_anchorDragged = false;
    // Reached on each path from here, so the tool ends after one release, whether or not a zoom
    // was asked for.
    toProcessIdle();
}

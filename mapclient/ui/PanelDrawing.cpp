#include "ui/PanelDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include <QFont>
#include <QLocale>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include "base/MessageHandler.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "resources/ResourceBundle.h"
#include "ui/CanvasDrawingTools.h"
#include "ui/CanvasHost.h"
#include "util/Mutex.h"

namespace {
constexpr const char* kName = "PanelDrawing";
}

PanelDrawing::PanelDrawing(QWidget* parent)
    : QWidget(parent), m_resources(ResourceBundle::forLocale(QLocale())) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFont(QFont(QStringLiteral("Dialog"), 12));
    for (int k = 0; k < 8; ++k) m_anchors[k] = new PanelAnchor(static_cast<PanelAnchor::Kind>(k), this);
    m_blink.setInterval(BLINK_MS);
    connect(&m_blink, &QTimer::timeout, this, [this] { blink(); });
    resize(614, 320);
    resizeBuffers();
}

PanelDrawing::~PanelDrawing() = default;

void PanelDrawing::setLayerManager(LayerManager* manager) { m_manager = manager; }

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
    if (!m_blink.isActive()) {
        blink();
        m_blink.start();
    }
    setHandCursor();
}

void PanelDrawing::startSetQueryPosition(PanelPosition* position) {
    if (QWidget* top = window()) top->activateWindow();
    m_function = FUNCTION_SET_QUERY_POSITION;
    m_queryPosition = position;
    setHandCursor();
}

void PanelDrawing::endSetQueryPosition() {
    m_function = FUNCTION_IDLING;
    m_queryPosition = nullptr;
}

void PanelDrawing::startReadPosition() { m_function = FUNCTION_READ_POSITION; }

void PanelDrawing::endReadPosition() {
    m_function = FUNCTION_IDLING;
    m_queryPosition = nullptr;
    setDefaultCursor();
}

void PanelDrawing::startUserDrawingMode() { m_function = FUNCTION_USERDRAWING; }

void PanelDrawing::startUserDrawing(int tool) {
    if (m_function.load() == FUNCTION_USERDRAWING) m_drawingType = tool;
}

void PanelDrawing::endUserDrawing() {
    m_drawFunctions = nullptr;
    m_function = FUNCTION_USERDRAWING;
    m_drawingType = TYPE_DRAWING_NONE;
}

void PanelDrawing::exitUserDrawingMode() { m_function = FUNCTION_IDLING; }

void PanelDrawing::toProcessIdle() {
    setVisibleAnchor(false);
    m_selectedViewFunction = false;
    setDefaultCursor();
    const int f = m_function.load();
    if (f != FUNCTION_HYPERLINK && f != FUNCTION_USERDRAWING && f != FUNCTION_READ_POSITION &&
        f != FUNCTION_SET_QUERY_POSITION)
        m_function = FUNCTION_IDLING;
}

void PanelDrawing::processStarted() { m_selectedViewFunction = true; }

void PanelDrawing::processEnd() {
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

void PanelDrawing::resizeBuffers() {
    const QSize size(std::max(1, width()), std::max(1, height()));
    m_width = width();
    m_height = height();
    {
        const std::lock_guard back(m_backMutex);
        m_offScreen = QImage(size, QImage::Format_RGB32);
        m_offScreen.fill(background());
        m_mapImage = QImage();
    }
    // The picture keeps what it showed until the next frame is painted.
    const std::lock_guard screen(m_screenMutex);
    QImage next(size, QImage::Format_RGB32);
    next.fill(background());
    if (!m_screen.isNull()) {
        QPainter g(&next);
        g.drawImage(0, 0, m_screen);
    }
    m_screen = next;
}

void PanelDrawing::paintFrame(Frame frame, Point offset) {
    QImage done;
    {
        const std::lock_guard back(m_backMutex);
        const Dimension size = getCanvasSize();
        if (m_offScreen.width() != size.width || m_offScreen.height() != size.height)
            m_offScreen = QImage(std::max(1, size.width), std::max(1, size.height), QImage::Format_RGB32);
        m_offScreen.fill(background());
        if (m_manager != nullptr) {
            const mcutil::MutexLock held(m_manager->mutex());
            QPainter g(&m_offScreen);
            if (frame == Frame::Shifted)
                m_manager->drawShifted(g, offset);
            else
                m_manager->drawLayerData(g);
        }
        done = m_offScreen;
    }
    present(done);
}

void PanelDrawing::present(const QImage& image) {
    {
        const std::lock_guard screen(m_screenMutex);
        m_screen = image.copy();
    }
    showFrame();
}

void PanelDrawing::showFrame() {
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
    paintFrame(Frame::Layers);
    m_selectedViewFunction = true;
}

QImage PanelDrawing::screenImage() const {
    const std::lock_guard screen(m_screenMutex);
    return m_screen.copy();
}

void PanelDrawing::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const std::lock_guard screen(m_screenMutex);
    g.fillRect(rect(), background());
    g.drawImage(0, 0, m_screen);
}

void PanelDrawing::resizeEvent(QResizeEvent*) {
    resizeBuffers();
    placeAnchors();
    repaintMap();
}

void PanelDrawing::showEvent(QShowEvent*) { placeAnchors(); }

// ---- mouse ----

void PanelDrawing::route(QMouseEvent* event, void (CanvasDrawingTools::*call)(QMouseEvent&, QPainter&)) {
    if (m_drawFunctions == nullptr) return;
    {
        const std::lock_guard screen(m_screenMutex);
        QPainter g(&m_screen);
        (m_drawFunctions->*call)(*event, g);
    }
    update();
}

void PanelDrawing::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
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
            if (m_selectedViewFunction.load()) break;
            if (m_drawingType == TYPE_DRAWING_HYPERLINK) route(event, &CanvasDrawingTools::drawHyperLink_pressed);
            if (m_drawingType == TYPE_DRAWING_CURVE) route(event, &CanvasDrawingTools::drawCurve_pressed);
            break;
        default:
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
        if (p.x() == sx || p.y() == sy) {
            message(&MessageHandler::alertMessage, text("Message_InvalidZoomArea"));
            break;
        }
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
            repaintMap();
            route(event, &CanvasDrawingTools::drawCurve_released);
        }
        break;
    default:
        break;
    }
    toProcessIdle();
    if (m_clickPending) {
        m_clickPending = false;
        mouseClicked(event);
    }
}

UTDoublePoint PanelDrawing::toGlobal(QPoint p) const {
    if (m_manager == nullptr) return {};
    const mcutil::MutexLock held(m_manager->mutex());
    return m_manager->commonTrans.change_DisplayPointToGlobalCoord(p.x(), p.y());
}

void PanelDrawing::mouseClicked(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int f = m_function.load();
    if (f != FUNCTION_USERDRAWING && (m_host == nullptr || !m_host->getConnectStatus())) return;
    switch (f) {
    case FUNCTION_READ_POSITION:
        m_host->showPosition(toGlobal(p));
        break;
    case FUNCTION_SET_QUERY_POSITION:
        if (m_queryPosition != nullptr) m_host->setQueryPosition(m_queryPosition, toGlobal(p));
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
        m_function = FUNCTION_IDLING;
        setDefaultCursor();
        message(&MessageHandler::statusMessage, std::string());
    }
}

// ---- anchor zoom ----

void PanelDrawing::anchorPressed(PanelAnchor* anchor, QPoint) {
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
        m_scale = std::max(sx, sy);
        break;
    }
    // Halves go to the even neighbour (the default rounding mode).
    m_scaled = UTDoublePoint(std::nearbyint(w * m_scale), std::nearbyint(h * m_scale));
    m_shift = Point(static_cast<int>(std::nearbyint(w * (1 - m_scale) / 2)),
                    static_cast<int>(std::nearbyint(h * (1 - m_scale) / 2)));
    m_anchorDragged = true;
    anchorPreview();
}

void PanelDrawing::anchorPreview() {
    QImage done;
    {
        const std::lock_guard back(m_backMutex);
        const int w = m_offScreen.width();
        const int h = m_offScreen.height();
        if (m_mapImage.size() != m_offScreen.size()) m_mapImage = QImage(w, h, QImage::Format_RGB32);
        m_mapImage.fill(background());
        if (m_manager != nullptr) {
            const mcutil::MutexLock held(m_manager->mutex());
            QPainter g(&m_mapImage);
            m_manager->drawLayerData(g);
        }
        {
            QPainter g(&m_mapImage);
            g.setPen(Qt::blue);
            g.drawRect(0, 0, w - 1, h - 1);
        }
        m_offScreen.fill(background());
        {
            QPainter g(&m_offScreen);
            g.drawImage(QRect(m_shift.x, m_shift.y, static_cast<int>(m_scaled.x), static_cast<int>(m_scaled.y)),
                        m_mapImage);
            g.setPen(Qt::red);
            g.drawRect(0, 0, w - 1, h - 1);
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
        const int newSize = static_cast<int>(m_scaled.x) / 2;
        if (newSize < 1)
            message(&MessageHandler::alertMessage, text("Message_InvalidZoomArea"));
        else if (m_host != nullptr)
            m_host->zoomArea(width() / 2, newSize);
    }
    m_anchorDragged = false;
    toProcessIdle();
}

#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "base/FunctionHandler.h"
#include "draw/DrawingCanvas.h"
#include "render/XlinkInformation.h"
#include "trans/Geometry.h"
#include "trans/UTDoublePoint.h"
#include "ui/PanelAnchor.h"
#include "ui/Rubber.h"

class CanvasDrawingTools;
class CanvasHost;
class LayerManager;
class MessageHandler;
class QMenu;
class QMimeData;
class ResourceBundle;

// The map canvas: paints the layer stack through a back buffer and owns the
// mouse: link hover and click, the view tools (zoom to a dragged rectangle,
// move by dragging, zoom by dragging an edge anchor), position reading and
// the routing of mouse events to the user-drawing tools. The tools only
// collect the gesture; the panel (CanvasHost) turns it into a new view.
//
// Without a tool chosen (idle or over a link), while connected and while no
// request runs, the canvas also has gestures of its own: the wheel zooms
// about the pointer (the picture follows at once, the request waits for the
// steps that follow), a left-button drag pans, a double-click zooms in, and
// the keys pan (arrows), zoom (+, -), go back and forward (Alt+Left,
// Alt+Right) and reload (F5); Esc ends the tool or, while loading, stops.
// The context menu saves the view as a PNG file, and a request list dropped
// on the canvas is connected to.
//
// The canvas keeps logical sizes (getCanvasSize, the tools' points) and
// paints its back buffer and picture at the screen's device pixel ratio.
//
// Threads: the GUI thread owns the widget, its mouse and its timers. The
// frame is painted into the back buffer under the layer lock by whichever
// thread repaints (a request thread through forceRepaintMap or repaintMap),
// copied into the picture on screen, and the show is queued to the GUI
// thread: the widget itself is painted only in its paint event, from that
// picture. Lock order: the back buffer's lock, then the layer lock; the
// picture's lock is taken last and alone.
class PanelDrawing : public QWidget, public FunctionHandler, public DrawingCanvas {
public:
    // The drawing tool codes of the user drawing.
    static constexpr int TYPE_DRAWING_NONE = -1;
    static constexpr int TYPE_DRAWING_LINE = 0;
    static constexpr int TYPE_DRAWING_POLYGON = 1;
    static constexpr int TYPE_DRAWING_RECT = 2;
    static constexpr int TYPE_DRAWING_CURVE = 3;
    static constexpr int TYPE_DRAWING_HYPERLINK = 4;
    static constexpr int TYPE_DRAWING_TEXT = 5;
    static constexpr int TYPE_DRAWING_CIRCLE = 6;
    static constexpr int BLINK_MS = 500;
    // Wheel steps within this time after the first make one zoom request.
    static constexpr int WHEEL_COALESCE_MS = 250;
    // The zoom of one wheel notch (120 units), and the most notches one
    // request takes either way.
    static constexpr double WHEEL_STEP = 1.25;
    static constexpr int WHEEL_MAX_NOTCHES = 8;
    // The zoom of a double-click.
    static constexpr double DOUBLE_CLICK_ZOOM = 2.0;

    explicit PanelDrawing(QWidget* parent = nullptr);
    ~PanelDrawing() override;

    // The stack to paint (borrowed).
    void setLayerManager(LayerManager* manager);
    LayerManager* getLayerManager() const { return m_manager; }
    // The main panel: view changes and cursor (host) and messages (sink);
    // both borrowed.
    void setParent(CanvasHost* host, MessageHandler* messages);
    using QWidget::setParent;
    CanvasHost* getPanelOrvessa() const { return m_host; }
    // The texts of messages; the user's locale's bundle by default.
    void setResources(std::shared_ptr<const ResourceBundle> resources);

    // FunctionHandler: the view tools, started from the toolbar while no
    // mode or the link mode is on.
    void executeCenteringMap() override;
    void executeMoveMap() override;
    void executeZoomArea() override;
    // The next click fills the row; Esc, the row's destruction or another
    // row's start ends the wait and enables the row's POS. button again.
    void startSetQueryPosition(PanelPosition* position) override;
    void endSetQueryPosition();
    PanelPosition* getQueryPosition() const;
    void startReadPosition();
    void endReadPosition();
    void startUserDrawingMode() override;
    // The tool, taken only in user-drawing mode.
    void startUserDrawing(int tool);
    void endUserDrawing();
    void exitUserDrawingMode() override;
    // DrawingCanvas: the tool code the drawing manager keeps while a shape
    // is drawn, and the colours exclusive-or drawing works against.
    void setDrawingType(int type) override { m_drawingType = type; }
    int getDrawingType() const override { return m_drawingType; }
    QColor getBackground() const override { return background(); }
    QColor getForeground() const override { return Qt::black; }
    // The user-drawing tools (borrowed; none drops them).
    void setDrawFunctions(CanvasDrawingTools* tools) { m_drawFunctions = tools; }

    // Ends a tool: anchors hidden, painting resumed, default cursor; the
    // mode returns to idle unless it is the link, user-drawing or a
    // position mode.
    void toProcessIdle();
    // A batch of requests begins (painting is held) or ends. GUI thread:
    // the panel carries its request threads' calls over to it.
    void processStarted();
    void processEnd();

    // LayerCanvas. repaintMap paints the frame anew unless a tool or a
    // request holds the picture, which it then shows again as it is; any
    // thread, not under the layer lock.
    Dimension getCanvasSize() const override;
    void repaintMap() override;
    // A request thread's repaint after the views changed: the frame is
    // painted even while a request runs and then kept until processEnd.
    // Any thread, not under the layer lock.
    void forceRepaintMap();

    void setVisibleAnchor(bool on);
    void setBlinkAnchor(bool on);
    void setHandCursor();
    void setCrossHairCursor();
    void setDefaultCursor();
    void setSpinCursor();

    int getFunction() const { return m_function.load(); }
    bool isSelectedViewFunction() const { return m_selectedViewFunction.load(); }
    bool isCentering() const { return m_centering.load(); }
    Point getShift() const { return m_shift; }
    double getScale() const { return m_scale; }
    UTDoublePoint getScaled() const { return m_scaled; }
    const std::optional<XlinkInformation>& getActiveHyperLink() const { return m_activeHyperLink; }
    // The picture on screen (a copy).
    QImage screenImage() const;
    PanelAnchor* anchor(PanelAnchor::Kind kind) const { return m_anchors[kind]; }
    bool isBlinking() const { return m_blink.isActive(); }

    // Mouse events of an anchor: press at the canvas point, drag and
    // release relative to the anchor.
    void anchorPressed(PanelAnchor* anchor, QPoint canvasPoint);
    void anchorDragged(PanelAnchor* anchor, QPoint anchorPoint);
    void anchorReleased(PanelAnchor* anchor, QPoint anchorPoint);

    // Writes the picture on screen to path as a PNG file, through a
    // temporary file, so that a failed write leaves any older file as it
    // was. Returns the text for the user when it fails, nothing when written.
    // Any thread.
    std::optional<std::string> saveImage(const QString& path) const;
    // The context menu's Save command: asks for a file name (".png" is
    // appended unless the name ends in it, in any case), writes the view and
    // shows a failure with errorMessage.
    void saveViewAs();
    // Asks for the file to save to; an empty text when cancelled. A save
    // dialog by default.
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& title)>;
    void setSaveFileChooser(SaveFileChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    static QString withPngSuffix(const QString& path);
    // The canvas's context menu (owned by the caller).
    std::unique_ptr<QMenu> createContextMenu();
    // Whether a wheel zoom is waiting for its steps to end.
    bool isWheelPending() const { return m_wheelTimer.isActive(); }

    // The canvas background.
    static QColor background() { return Qt::white; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Frame { Layers, Shifted };
    // Paints the back buffer (cleared, then the layers, moved by offset when
    // shifted) and makes it the picture on screen; then shows it.
    void paintFrame(Frame frame, Point offset = {});
    // Copies image into the picture on screen and shows it.
    void present(const QImage& image);
    // Repaints the widget now on the GUI thread, else queued to it.
    void showFrame();
    void resizeBuffers();
    // A white image of the canvas's logical size at the device pixel ratio.
    QImage newBuffer() const;
    void placeAnchors();
    void setCursorBoth(Qt::CursorShape shape);
    void message(void (MessageHandler::*call)(const std::string&), const std::string& text);
    std::string text(const char* key) const;

    void mouseClicked(QMouseEvent* event);
    void linkHover(QPoint p);
    void route(QMouseEvent* event, void (CanvasDrawingTools::*call)(QMouseEvent&, QPainter&));
    UTDoublePoint toGlobal(QPoint p) const;
    void anchorPreview();
    void blink();

    // The canvas's own gestures: no tool chosen, connected, no request.
    bool gesturesAllowed() const;
    // Asks for the view that shows the map enlarged by factor about the
    // canvas point p, which stays where it is.
    void zoomAbout(QPoint p, double factor);
    // The zoom of the wheel steps collected so far.
    double wheelFactor() const;
    // Shows the picture the wheel began on enlarged by the steps' zoom about
    // the pointer, until the new view's frame replaces it.
    void wheelPreview();
    // The steps' time is over: the zoom request, or the frame as it was.
    void wheelZoom();
    // Ends the steps' time now: the zoom request (flush) or none (cancel).
    void flushWheel();
    void cancelWheel();
    // Esc: ends a drag, a tool, a pending wheel zoom or the query position
    // mode; false when there was none.
    bool cancelGesture();
    void keyPan(int dx, int dy);
    // The request list a drop carries, or an empty text.
    static QString droppedRequestList(const QMimeData* data);

    LayerManager* m_manager = nullptr;
    CanvasHost* m_host = nullptr;
    MessageHandler* m_messages = nullptr;
    std::shared_ptr<const ResourceBundle> m_resources;
    CanvasDrawingTools* m_drawFunctions = nullptr;

    std::atomic<int> m_function{FUNCTION_IDLING};
    int m_drawingType = TYPE_DRAWING_NONE;
    std::atomic<bool> m_selectedViewFunction{false};
    std::atomic<bool> m_centering{false};
    Point m_shift;
    Point m_startPoint;
    UTDoublePoint m_start;
    UTDoublePoint m_end;
    double m_scale = 0.0;
    UTDoublePoint m_scaled;
    bool m_anchorDragged = false;
    std::unique_ptr<RubberRect> m_currubber;
    std::optional<XlinkInformation> m_activeHyperLink;
    // The row waiting for a click; cleared when the row is destroyed.
    QPointer<PanelPosition> m_queryPosition;
    // The same row as a plain identity, for its destroyed signal (which
    // comes when the row is no longer a PanelPosition).
    const QObject* m_queryRow = nullptr;
    // A press seen and no drag since: the release is a click.
    bool m_clickPending = false;
    // A left press without a tool may become a pan (armed); it is one once
    // the pointer moved the drag distance.
    bool m_panArmed = false;
    bool m_panning = false;
    QPoint m_panPress;
    // Wheel steps waiting to become one zoom: their sum and the last pointer.
    QTimer m_wheelTimer;
    int m_wheelDelta = 0;
    QPoint m_wheelPoint;
    QImage m_wheelFrame;
    SaveFileChooser m_chooseSaveFile;

    // The canvas size and the device pixel ratio of its buffers, read by
    // other threads.
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
    std::atomic<double> m_ratio{1.0};

    // The back buffer, painted under the layer lock; the anchor preview's
    // picture of the unscaled frame.
    mutable std::mutex m_backMutex;
    QImage m_offScreen;
    QImage m_mapImage;
    // What the paint event shows; rubber bands are drawn into it.
    mutable std::mutex m_screenMutex;
    QImage m_screen;

    std::array<PanelAnchor*, 8> m_anchors{};
    QTimer m_blink;
    // The colour of the next blink round: white first.
    bool m_blinkRed = false;
};

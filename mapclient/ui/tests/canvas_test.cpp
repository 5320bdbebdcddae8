#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "app/NewConnection.h"
#include "base/MessageHandler.h"
#include "render/LayerManager.h"
#include "render/XlinkInformation.h"
#include "resources/ResourceBundle.h"
#include "ui/CanvasDrawingTools.h"
#include "ui/CanvasHost.h"
#include "ui/PanelDrawing.h"
#include "util/Console.h"
#include "util/Mutex.h"

namespace {

// The main panel as the canvas sees it: every call is written down.
class RecordingHost : public CanvasHost, public MessageHandler {
public:
    std::vector<std::string> calls;
    bool connected = true;
    bool failLink = false;
    std::string status;

    bool getConnectStatus() const override { return connected; }
    void connectHyperLink(const XlinkInformation& link) override {
        if (failLink) throw std::runtime_error("no route");
        calls.push_back("connectHyperLink " + QString::fromStdU16String(link.xlinkhref).toStdString());
    }
    void zoomViewArea(const Coordinates& r) override {
        calls.push_back("zoomViewArea " + std::to_string(int(r.L)) + "," + std::to_string(int(r.T)) + "," +
                        std::to_string(int(r.R)) + "," + std::to_string(int(r.B)));
    }
    void zoomArea(int oldSize, int newSize) override {
        calls.push_back("zoomArea " + std::to_string(oldSize) + "," + std::to_string(newSize));
    }
    void scrollViewArea(const Point& p) override {
        calls.push_back("scrollViewArea " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void showPosition(const UTDoublePoint&) override { calls.emplace_back("showPosition"); }
    void setQueryPosition(PanelPosition*, const UTDoublePoint&) override { calls.emplace_back("setQueryPosition"); }
    void setPanelCursor(Qt::CursorShape) override {}
    void runCommand(Command command) override { calls.push_back("runCommand " + std::to_string(int(command))); }
    bool isProcessing() const override { return false; }
    void openRequestList(const QString& location) override {
        calls.push_back("openRequestList " + location.toStdString());
    }

    void alertMessage(const std::string& text) override { calls.push_back("alert " + text); }
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string& text) override { calls.push_back("error " + text); }
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string& text) override { status = text; }
    void updateURLManager() override {}
};

// Drawing tools that write down which of their operations was called.
class RecordingTools : public CanvasDrawingTools {
public:
    std::vector<std::string> calls;
#define RECORD(name) \
    void name(QMouseEvent&, QPainter&) override { calls.emplace_back(#name); }
    RECORD(drawLine_clicked)
    RECORD(drawPolygon_clicked)
    RECORD(drawRect_clicked)
    RECORD(drawCircle_clicked)
    RECORD(drawText_clicked)
    RECORD(drawHyperLink_pressed)
    RECORD(drawCurve_pressed)
    RECORD(drawHyperLink_dragged)
    RECORD(drawCurve_dragged)
    RECORD(drawHyperLink_released)
    RECORD(drawCurve_released)
    RECORD(drawLine_moved)
    RECORD(drawRect_moved)
    RECORD(drawCircle_moved)
#undef RECORD
};

const QString kMapDocument = QStringLiteral(UI_TEST_MAP);

void move(QWidget* w, QPoint p, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// press, drags through the points, release at the last one
void gesture(QWidget* w, const std::vector<QPoint>& points, QPoint release) {
    QTest::mousePress(w, Qt::LeftButton, {}, points.front());
    for (size_t i = 1; i < points.size(); ++i) move(w, points[i]);
    QTest::mouseRelease(w, Qt::LeftButton, {}, release);
}

struct Canvas {
    RecordingHost host;
    LayerManager manager;
    PanelDrawing canvas;

    explicit Canvas(QSize size = {400, 300}) {
        canvas.resize(size);
        manager.setPanelDrawing(&canvas);
        canvas.setLayerManager(&manager);
        canvas.setParent(&host, &host);
        canvas.setResources(ResourceBundle::forLocale(QLocale(QLocale::English)));
        canvas.show();
    }
    // The generated map, through the steps of a new connection.
    void connect() {
        FileDocumentSource files(QFileInfo(kMapDocument).absolutePath());
        NewConnection connection(manager, files, mcutil::Console::none());
        connection.openDocument(kMapDocument.toStdU16String());
        connection.loadLayer(1);
        connection.useDocumentArea(1);
        connection.showLayer(1, connection.startView());
    }
    // The frame as the layer stack paints it.
    QImage oracle(std::optional<Point> offset = std::nullopt) {
        QImage image(canvas.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter g(&image);
        if (offset)
            manager.drawShifted(g, *offset);
        else
            manager.drawLayerData(g);
        return image;
    }
};

const std::string kInvalid = "alert Invalid zoom area. Please select again.";

}  // namespace

TEST(PanelDrawing, ZoomAreaGestures) {
    struct Case {
        const char* name;
        std::vector<QPoint> drag;
        QPoint release;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"down-left", {{50, 40}, {30, 60}, {10, 90}}, {10, 90}, {"zoomViewArea 10,40,50,90"}},
        {"released away from the last move", {{50, 40}, {120, 100}}, {150, 130}, {"zoomViewArea 50,40,150,130"}},
        {"up-left", {{200, 150}, {100, 50}}, {100, 50}, {"zoomViewArea 100,50,200,150"}},
        {"a vertical line", {{50, 40}, {70, 90}}, {50, 90}, {kInvalid}},
        {"a click", {{50, 40}}, {50, 40}, {kInvalid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas s;
        s.connect();
        s.canvas.repaintMap();
        const QImage before = s.canvas.screenImage();
        s.canvas.executeZoomArea();
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_ZOOMAREA);
        EXPECT_EQ(s.canvas.cursor().shape(), Qt::CrossCursor);
        QTest::mousePress(&s.canvas, Qt::LeftButton, {}, c.drag.front());
        for (size_t i = 1; i < c.drag.size(); ++i) {
            move(&s.canvas, c.drag[i]);
            EXPECT_NE(s.canvas.screenImage(), before) << "the rubber band shows";
        }
        QTest::mouseRelease(&s.canvas, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(s.host.calls, c.calls);
        EXPECT_TRUE(s.canvas.screenImage() == before) << "no rubber-band pixel stays";
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
        EXPECT_FALSE(s.canvas.isSelectedViewFunction());
    }
}

TEST(PanelDrawing, MoveDragsTheFrameAndScrollsBack) {
    Canvas s;
    s.connect();
    s.canvas.executeMoveMap();
    EXPECT_EQ(s.canvas.cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(&s.canvas, Qt::LeftButton, {}, {100, 100});
    move(&s.canvas, {130, 90});
    EXPECT_EQ(s.canvas.getShift(), Point(30, -10));
    EXPECT_TRUE(s.canvas.screenImage() == s.oracle(Point(30, -10))) << "the dragged frame is the moved layers";
    QTest::mouseRelease(&s.canvas, Qt::LeftButton, {}, {130, 90});
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"scrollViewArea -30,10"});
}

TEST(PanelDrawing, AnchorZoom) {
    struct Case {
        const char* name;
        PanelAnchor::Kind anchor;
        std::optional<QPoint> drag;  // relative to the anchor
        double scale;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"east, 50 left", PanelAnchor::E, QPoint(-50, 0), 0.75, {"zoomArea 200,150"}},
        {"south-west", PanelAnchor::SW, QPoint(20, 60), 0.9, {"zoomArea 200,180"}},
        {"north", PanelAnchor::N, QPoint(5, 30), 0.8, {"zoomArea 200,160"}},
        {"dragged to the centre", PanelAnchor::E, QPoint(-250, 0), 0.0, {kInvalid}},
        {"a click without a drag", PanelAnchor::E, std::nullopt, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas s;
        s.connect();
        s.canvas.executeCenteringMap();
        PanelAnchor* a = s.canvas.anchor(c.anchor);
        EXPECT_TRUE(a->isVisible());
        QTest::mousePress(a, Qt::LeftButton, {}, {0, 0});
        EXPECT_TRUE(s.canvas.isCentering());
        EXPECT_EQ(s.canvas.cursor().shape(), a->cursorShape());
        if (c.drag) {
            move(a, *c.drag);
            EXPECT_DOUBLE_EQ(s.canvas.getScale(), c.scale);
        }
        QTest::mouseRelease(a, Qt::LeftButton, {}, c.drag.value_or(QPoint(0, 0)));
        EXPECT_EQ(s.host.calls, c.calls);
        EXPECT_FALSE(a->isVisible());
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
    }
}

TEST(PanelDrawing, AnchorPreviewSizes) {
    Canvas s;
    s.canvas.executeCenteringMap();
    PanelAnchor* east = s.canvas.anchor(PanelAnchor::E);
    QTest::mousePress(east, Qt::LeftButton, {}, {0, 0});
    move(east, {-50, 0});
    EXPECT_EQ(s.canvas.getScaled(), UTDoublePoint(300, 225));
    EXPECT_EQ(s.canvas.getShift(), Point(50, 38));  // 37.5 to the even neighbour
    const QImage preview = s.canvas.screenImage();
    EXPECT_EQ(preview.pixel(0, 0), qRgb(255, 0, 0)) << "red canvas frame";
    EXPECT_EQ(preview.pixel(50, 100), qRgb(0, 0, 255)) << "blue frame of the scaled map";
}

TEST(PanelDrawing, AnchorsPlacesCursorsAndBlink) {
    Canvas s;
    struct Case {
        PanelAnchor::Kind kind;
        QPoint at;
        Qt::CursorShape cursor;
    };
    for (const Case c : {Case{PanelAnchor::NW, {0, 0}, Qt::SizeFDiagCursor}, Case{PanelAnchor::N, {198, 0}, Qt::SizeVerCursor},
                         Case{PanelAnchor::NE, {396, 0}, Qt::SizeBDiagCursor}, Case{PanelAnchor::W, {0, 148}, Qt::SizeHorCursor},
                         Case{PanelAnchor::E, {396, 148}, Qt::SizeHorCursor}, Case{PanelAnchor::SW, {0, 296}, Qt::SizeBDiagCursor},
                         Case{PanelAnchor::S, {198, 296}, Qt::SizeVerCursor}, Case{PanelAnchor::SE, {396, 296}, Qt::SizeFDiagCursor}}) {
        EXPECT_EQ(s.canvas.anchor(c.kind)->pos(), c.at) << c.kind;
        EXPECT_EQ(s.canvas.anchor(c.kind)->cursor().shape(), c.cursor) << c.kind;
        EXPECT_FALSE(s.canvas.anchor(c.kind)->isVisible());
    }
    EXPECT_FALSE(s.canvas.isBlinking());
    s.canvas.executeCenteringMap();
    EXPECT_TRUE(s.canvas.isBlinking());
    EXPECT_EQ(s.canvas.anchor(PanelAnchor::N)->anchorColor(), QColor(Qt::white)) << "white first";
    QTest::qWait(PanelDrawing::BLINK_MS + 200);
    EXPECT_EQ(s.canvas.anchor(PanelAnchor::N)->anchorColor(), QColor(Qt::red));
    s.canvas.resize(200, 100);
    EXPECT_EQ(s.canvas.anchor(PanelAnchor::SE)->pos(), QPoint(196, 96));
}

namespace {
// A link over the square (x, y) .. (x + 50, y + 50) in display points.
void addLink(LayerDataList& layer, const char* href, int x, int y) {
    XlinkInformation& link = layer.drawList->addXlink();
    link.xlinkhref = QString::fromLatin1(href).toStdU16String();
    link.DisplayPolygon = Polygon({x, x + 50, x + 50, x}, {y, y, y + 50, y + 50}, 4);
}
}  // namespace

TEST(PanelDrawing, LinkSearch) {
    enum Layer2 { WithLink, Hidden, Empty, NoLinkThere };
    struct Case {
        const char* name;
        Layer2 layer2;
        QPoint pointer;
        const char* href;  // none: no link found
    };
    const std::vector<Case> cases = {
        {"the upper layer wins", WithLink, {120, 120}, "http://two"},
        {"a hidden layer's link is dead", Hidden, {120, 120}, "http://one"},
        {"an empty layer does not end the search", Empty, {120, 120}, "http://one"},
        {"the last link of a layer first", NoLinkThere, {120, 120}, "http://one"},
        {"nothing under the pointer", WithLink, {300, 20}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas s;
        {
            const mcutil::MutexLock held(s.manager.mutex());
            LayerDataList& one = s.manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
            one.drawList = std::make_unique<DrawingDataList>(1);
            addLink(one, "http://one-under", 100, 100);
            addLink(one, "http://one", 110, 110);
            LayerDataList& two = s.manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, 1);
            if (c.layer2 == Empty) {
                two.drawList.reset();  // a layer whose document is not there yet
            } else {
                two.drawList = std::make_unique<DrawingDataList>(2);
                addLink(two, "http://two", c.layer2 == NoLinkThere ? 250 : 100, 100);
            }
            two.drawingLayer->setVisible(c.layer2 != Hidden);
            // the user layer on top has no link
        }
        move(&s.canvas, c.pointer, Qt::NoButton);
        if (c.href == nullptr) {
            EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
            EXPECT_EQ(s.host.status, "");
            continue;
        }
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_HYPERLINK);
        EXPECT_EQ(s.host.status, c.href);
        EXPECT_EQ(s.canvas.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, c.pointer);
        EXPECT_EQ(s.host.calls, std::vector<std::string>{std::string("connectHyperLink ") + c.href});
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
    }
}

TEST(PanelDrawing, FailedLinkAndClicksWhileNotConnected) {
    Canvas s;
    {
        const mcutil::MutexLock held(s.manager.mutex());
        LayerDataList& one = s.manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
        one.drawList = std::make_unique<DrawingDataList>(1);
        addLink(one, "http://one", 10, 10);
    }
    s.host.failLink = true;
    move(&s.canvas, {20, 20}, Qt::NoButton);
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"error Hyper Link Error [ no route ]  << PanelDrawing >>"});
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);

    s.host.calls.clear();
    s.host.connected = false;
    move(&s.canvas, {20, 20}, Qt::NoButton);
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    s.canvas.startReadPosition();
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    EXPECT_TRUE(s.host.calls.empty());
    s.host.connected = true;
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"showPosition"});
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_READ_POSITION) << "read mode survives a click";
}

TEST(PanelDrawing, ToolsStartOnlyFromIdleOrLink) {
    Canvas s;
    s.canvas.startReadPosition();
    s.canvas.executeZoomArea();
    s.canvas.executeMoveMap();
    s.canvas.executeCenteringMap();
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_READ_POSITION);
    s.canvas.toProcessIdle();
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_READ_POSITION);
    s.canvas.endReadPosition();
    s.canvas.executeMoveMap();
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_MOVE);
    EXPECT_TRUE(s.canvas.isSelectedViewFunction());
    s.canvas.toProcessIdle();
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
    EXPECT_EQ(s.canvas.cursor().shape(), Qt::ArrowCursor);
}

TEST(PanelDrawing, UserDrawingRouting) {
    enum Gesture { Click, Drag, Move };
    struct Case {
        int tool;
        Gesture gesture;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {PanelDrawing::TYPE_DRAWING_LINE, Click, {"drawLine_clicked"}},
        {PanelDrawing::TYPE_DRAWING_POLYGON, Click, {"drawPolygon_clicked"}},
        {PanelDrawing::TYPE_DRAWING_RECT, Click, {"drawRect_clicked"}},
        {PanelDrawing::TYPE_DRAWING_CIRCLE, Click, {"drawCircle_clicked"}},
        {PanelDrawing::TYPE_DRAWING_TEXT, Click, {"drawText_clicked"}},
        {PanelDrawing::TYPE_DRAWING_HYPERLINK, Drag,
         {"drawHyperLink_pressed", "drawHyperLink_dragged", "drawHyperLink_released"}},
        {PanelDrawing::TYPE_DRAWING_CURVE, Drag, {"drawCurve_pressed", "drawCurve_dragged", "drawCurve_released"}},
        {PanelDrawing::TYPE_DRAWING_LINE, Move, {"drawLine_moved"}},
        {PanelDrawing::TYPE_DRAWING_POLYGON, Move, {"drawLine_moved"}},
        {PanelDrawing::TYPE_DRAWING_RECT, Move, {"drawRect_moved"}},
        {PanelDrawing::TYPE_DRAWING_CIRCLE, Move, {"drawCircle_moved"}},
        {PanelDrawing::TYPE_DRAWING_TEXT, Move, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + " gesture " + std::to_string(c.gesture));
        Canvas s;
        s.host.connected = false;  // user drawing takes clicks all the same
        RecordingTools tools;
        s.canvas.startUserDrawing(c.tool);
        EXPECT_EQ(s.canvas.getDrawingType(), PanelDrawing::TYPE_DRAWING_NONE) << "only in user-drawing mode";
        s.canvas.startUserDrawingMode();
        s.canvas.startUserDrawing(c.tool);
        s.canvas.setDrawFunctions(&tools);
        if (c.gesture == Click) QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {30, 30});
        if (c.gesture == Drag) gesture(&s.canvas, {{30, 30}, {60, 50}}, {60, 50});
        if (c.gesture == Move) move(&s.canvas, {40, 40}, Qt::NoButton);
        EXPECT_EQ(tools.calls, c.calls);
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_USERDRAWING);
    }
}

TEST(PanelDrawing, BackBufferIsTheLayerStacksPainting) {
    Canvas s;
    s.connect();
    s.canvas.repaintMap();
    const QImage oracle = s.oracle();
    EXPECT_TRUE(s.canvas.screenImage() == oracle);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.canvas.grab().toImage().convertToFormat(QImage::Format_RGB32) == oracle)
        << "the widget shows the back buffer";
    const QString shot = QDir(QStringLiteral(UI_TEST_OUTPUT)).filePath(QStringLiteral("canvas.png"));
    EXPECT_TRUE(s.canvas.grab().save(shot)) << shot.toStdString();
}

TEST(PanelDrawing, AnExposeDuringAToolOrRequestShowsTheLastFrame) {
    Canvas s;
    s.connect();
    s.canvas.repaintMap();
    const QImage frame = s.canvas.screenImage();
    ASSERT_NE(frame.pixel(5, 5), 0u);
    for (const bool request : {false, true}) {
        SCOPED_TRACE(request ? "request" : "tool");
        if (request)
            s.canvas.processStarted();
        else
            s.canvas.executeMoveMap();
        s.canvas.repaintMap();
        s.canvas.resize(400, 300);
        s.canvas.repaint();
        EXPECT_TRUE(s.canvas.screenImage() == frame);
        EXPECT_TRUE(s.canvas.grab().toImage().convertToFormat(QImage::Format_RGB32) == frame);
        s.canvas.toProcessIdle();
        s.canvas.processEnd();
    }
}

TEST(PanelDrawing, RequestThreadRepaintPaintsOffTheGuiThreadAndQueuesTheShow) {
    Canvas s;
    s.canvas.processStarted();
    s.connect();
    std::thread request([&] { s.canvas.forceRepaintMap(); });
    request.join();
    EXPECT_TRUE(s.canvas.screenImage() == s.oracle());
    EXPECT_TRUE(s.canvas.isSelectedViewFunction()) << "the picture is kept until the batch ends";
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.canvas.grab().toImage().convertToFormat(QImage::Format_RGB32) == s.oracle());
}

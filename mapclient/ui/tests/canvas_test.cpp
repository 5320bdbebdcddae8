/*
 * Drives a shown canvas with synthetic mouse, wheel, key and drop events and checks what it asks
 * of its host, which function it is in and which pixels it holds. The Canvas fixture wires host,
 * layer manager and canvas together; a test connects a document or adds layers by hand where it
 * needs content, sends its events and compares the host's list of calls. Expected pictures are
 * painted from the layer stack directly or kept from before the gesture. The host merely records,
 * so no new view follows a request. Wheel steps and queued paints need the event loop before their
 * result shows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "GridDocument.h"
#include "RecordingHost.h"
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

// Drawing tools that write down which of their operations was called.
class RecordingTools : public CanvasDrawingTools {
public:
    // Filled by the overrides below in the order the canvas calls them, so a drag can be checked
    // as pressed, dragged, released.
    std::vector<std::string> calls;
// The method's own name becomes the recorded text through #name, so an expected entry must be
// spelled exactly like the method.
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

// The path comes from the build through the UI_TEST_MAP macro, which must expand to a string
// literal.
const QString kMapDocument = QStringLiteral(UI_TEST_MAP);

// Sends a move straight to the widget. A move has no button that caused it, hence NoButton, while
// the held ones go in buttons: the default makes it a drag, and NoButton makes it a hover.
// sendEvent returns after the widget has handled the event, so the effect can be checked on the
// next line.
void move(QWidget* w, QPoint p, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// press, drags through the points, release at the last one
void gesture(QWidget* w, const std::vector<QPoint>& points, QPoint release) {
    // The first point is the press itself and gets no move of its own, so points must hold at
    // least one entry. With a single point the gesture is a plain click.
    QTest::mousePress(w, Qt::LeftButton, {}, points.front());
    for (size_t i = 1; i < points.size(); ++i) move(w, points[i]);
    QTest::mouseRelease(w, Qt::LeftButton, {}, release);
}

// One canvas with what it depends on. The member order matters: members are destroyed in reverse,
// so the canvas goes first, while the manager and the host it was given pointers to still exist.
struct Canvas {
    RecordingHost host;
    LayerManager manager;
    PanelDrawing canvas;

    // The default size of 400 x 300 is the base of the numbers expected in the tests, such as half
    // a width of 200 or a quarter of a height of 75.
    explicit Canvas(QSize size = {400, 300}) {
        canvas.resize(size);
        // Manager and canvas are made known to each other, one call for each direction.
        manager.setPanelDrawing(&canvas);
        canvas.setLayerManager(&manager);
        // The same host is passed twice, once for each of the two interfaces it implements.
        canvas.setParent(&host, &host);
        // Fixed to English because the tests compare message and menu texts word for word, which
        // must not depend on the machine's locale.
        canvas.setResources(ResourceBundle::forLocale(QLocale(QLocale::English)));
        canvas.show();
    }
    // The generated map (or another document), through the steps of a new
    // connection.
    void connect(const QString& document = kMapDocument) {
        // The source is rooted at the document's own folder. Both it and the connection are locals
        // and end with this call; the layers stay because they live in the manager.
        FileDocumentSource files(QFileInfo(document).absolutePath());
        NewConnection connection(manager, files, mcutil::Console::none());
        connection.openDocument(document.toStdU16String());
        connection.loadLayer(1);
        connection.useDocumentArea(1);
        connection.showLayer(1, connection.startView());
    }
    // The frame as the layer stack paints it.
    QImage oracle(std::optional<Point> offset = std::nullopt) {
        // Same size and format as the canvas's back buffer, because QImage's == also compares
        // those. The white fill gives the areas no layer paints a defined colour.
        QImage image(canvas.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter g(&image);
        // With an offset this is the picture expected during a drag, without one the resting
        // frame.
        if (offset)
            manager.drawShifted(g, *offset);
        else
            manager.drawLayerData(g);
        return image;
    }
};

// Begins with "alert " because RecordingHost::alertMessage puts that before the text.
const std::string kInvalid = "alert Invalid zoom area. Please select again.";

}  // namespace

// Checks the rectangle a zoom drag asks for, the rubber band drawn meanwhile, and that the tool
// ends after one gesture, whether or not the area was usable.
TEST(PanelDrawing, ZoomAreaGestures) {
    struct Case {
        const char* name;
        std::vector<QPoint> drag;
        QPoint release;
        std::vector<std::string> calls;
    };
    // The rectangle spans the press and the release point with its corners put in order: pressed
    // at (50, 40) and released at (10, 90) gives left 10, top 40, right 50, bottom 90. The release
    // point counts, not the last move, so (150, 130) wins over (120, 100). The vertical line
    // passes through (70, 90) but is released at x = 50 again, so its width is 0 and the user gets
    // the alert.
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
        // Taken before the tool starts, as the reference both for the band being visible and for
        // its complete removal.
        const QImage before = s.canvas.screenImage();
        s.canvas.executeZoomArea();
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_ZOOMAREA);
        EXPECT_EQ(s.canvas.cursor().shape(), Qt::CrossCursor);
        // Spelled out instead of calling gesture(), because the picture has to be looked at after
        // each single move.
        QTest::mousePress(&s.canvas, Qt::LeftButton, {}, c.drag.front());
        for (size_t i = 1; i < c.drag.size(); ++i) {
            move(&s.canvas, c.drag[i]);
            EXPECT_NE(s.canvas.screenImage(), before) << "the rubber band shows";
        }
        QTest::mouseRelease(&s.canvas, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(s.host.calls, c.calls);
        // This holds for the refused areas too: the band must go even when no zoom follows.
        EXPECT_TRUE(s.canvas.screenImage() == before) << "no rubber-band pixel stays";
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
        EXPECT_FALSE(s.canvas.isSelectedViewFunction());
    }
}

// The picture follows the pointer while the view moves the other way: dragging by (30, -10) shifts
// the frame by just that, and the request on release is the negated (-30, 10).
TEST(PanelDrawing, MoveDragsTheFrameAndScrollsBack) {
    Canvas s;
    s.connect();
    s.canvas.executeMoveMap();
    EXPECT_EQ(s.canvas.cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(&s.canvas, Qt::LeftButton, {}, {100, 100});
    move(&s.canvas, {130, 90});
    EXPECT_EQ(s.canvas.getShift(), Point(30, -10));
    // Compared before the release, while the shift is still in force.
    EXPECT_TRUE(s.canvas.screenImage() == s.oracle(Point(30, -10))) << "the dragged frame is the moved layers";
    QTest::mouseRelease(&s.canvas, Qt::LeftButton, {}, {130, 90});
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"scrollViewArea -30,10"});
}

// Checks how dragging one of the frame's anchors turns into a scale and then into a zoomArea
// request made of an old and a new size.
TEST(PanelDrawing, AnchorZoom) {
    struct Case {
        const char* name;
        PanelAnchor::Kind anchor;
        std::optional<QPoint> drag;  // relative to the anchor
        double scale;
        std::vector<std::string> calls;
    };
    // The sizes are measured from the centre, so the old one is half the width, 200. East by -50
    // leaves 150 of 200, scale 0.75. North by 30 leaves 120 of half the height 150, scale 0.8,
    // which is given on the width as 160. South-west by (20, 60) leaves 180 of 200 across and 90
    // of 150 down; the expected 0.9 is the horizontal one. East by -250 passes the centre, so the
    // scale stops at 0 and the alert comes.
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
        // QTest replaces a null point by the widget's centre, so the press lands inside the anchor
        // and not on its corner. The exact 0.75 expected for a move to -50 shows that the drag is
        // counted from the anchor's origin, not from the pressed pixel.
        QTest::mousePress(a, Qt::LeftButton, {}, {0, 0});
        EXPECT_TRUE(s.canvas.isCentering());
        // The canvas takes over the anchor's cursor while the drag lasts.
        EXPECT_EQ(s.canvas.cursor().shape(), a->cursorShape());
        if (c.drag) {
            move(a, *c.drag);
            EXPECT_DOUBLE_EQ(s.canvas.getScale(), c.scale);
        }
        QTest::mouseRelease(a, Qt::LeftButton, {}, c.drag.value_or(QPoint(0, 0)));
        // Without a drag the list stays empty: a mere click on an anchor ends the tool with
        // neither a request nor an alert.
        EXPECT_EQ(s.host.calls, c.calls);
        EXPECT_FALSE(a->isVisible());
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
    }
}

// Checks the preview's geometry on a canvas without a document, where the frames can be read as
// single pixels.
TEST(PanelDrawing, AnchorPreviewSizes) {
    Canvas s;
    s.canvas.executeCenteringMap();
    PanelAnchor* east = s.canvas.anchor(PanelAnchor::E);
    QTest::mousePress(east, Qt::LeftButton, {}, {0, 0});
    move(east, {-50, 0});
    // Scale 0.75 of 400 x 300. The shift centres the result: (400 - 300) / 2 = 50 across and (300
    // - 225) / 2 = 37.5 down.
    EXPECT_EQ(s.canvas.getScaled(), UTDoublePoint(300, 225));
    EXPECT_EQ(s.canvas.getShift(), Point(50, 38));  // 37.5 to the even neighbour
    const QImage preview = s.canvas.screenImage();
    EXPECT_EQ(preview.pixel(0, 0), qRgb(255, 0, 0)) << "red canvas frame";
    // x = 50 is the horizontal shift, so this pixel lies on the left edge of the scaled map, well
    // below its top corner at y = 38.
    EXPECT_EQ(preview.pixel(50, 100), qRgb(0, 0, 255)) << "blue frame of the scaled map";
}

TEST(PanelDrawing, AnchorsPlacesCursorsAndBlink) {
    Canvas s;
    struct Case {
        PanelAnchor::Kind kind;
        QPoint at;
        Qt::CursorShape cursor;
    };
    // The positions follow from anchors 4 pixels wide and high: the far edges are 400 - 4 = 396
    // and 300 - 4 = 296, the middles 396 / 2 = 198 and 296 / 2 = 148. Opposite corners share a
    // diagonal cursor.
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
    // The wait runs the event loop, which the blinking needs; the extra 200 ms leave a late timer
    // room to fire.
    QTest::qWait(PanelDrawing::BLINK_MS + 200);
    EXPECT_EQ(s.canvas.anchor(PanelAnchor::N)->anchorColor(), QColor(Qt::red));
    s.canvas.resize(200, 100);
    // The anchors are placed anew on a resize, even while they are shown: 200 - 4 = 196 and 100 -
    // 4 = 96.
    EXPECT_EQ(s.canvas.anchor(PanelAnchor::SE)->pos(), QPoint(196, 96));
}

namespace {
// A link over the square (x, y) .. (x + 50, y + 50) in display points.
void addLink(LayerDataList& layer, const char* href, int x, int y) {
    // The layer must already have its drawList, which is used here without a check. Links are
    // appended, so the order of the calls is the order in the layer, and LinkSearch depends on it.
    XlinkInformation& link = layer.drawList->addXlink();
    link.xlinkhref = QString::fromLatin1(href).toStdU16String();
    link.DisplayPolygon = Polygon({x, x + 50, x + 50, x}, {y, y, y + 50, y + 50}, 4);
}
}  // namespace

// Checks which link a hovering pointer finds when several lie under it, and that a click then
// follows that same link.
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
            // The layers are changed under the manager's mutex. The inner block releases it before
            // the canvas gets its first event.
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
        // NoButton makes this a hover, which alone must switch the function and show the address
        // in the status line.
        move(&s.canvas, c.pointer, Qt::NoButton);
        if (c.href == nullptr) {
            EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
            EXPECT_EQ(s.host.status, "");
            // With no link found there is nothing to click, so the rest of the case is left out.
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

// A link that cannot be opened becomes an error message and not an exception out of the event
// handler. While the host is not connected, clicks ask for nothing.
TEST(PanelDrawing, FailedLinkAndClicksWhileNotConnected) {
    Canvas s;
    {
        const mcutil::MutexLock held(s.manager.mutex());
        LayerDataList& one = s.manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
        one.drawList = std::make_unique<DrawingDataList>(1);
        addLink(one, "http://one", 10, 10);
    }
    // Makes the host throw "no route", the text that must reappear between the brackets of the
    // message.
    s.host.failLink = true;
    move(&s.canvas, {20, 20}, Qt::NoButton);
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"error Hyper Link Error [ no route ]  << PanelDrawing >>"});
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);

    s.host.calls.clear();
    // failLink is still set, so even an attempt to follow the link would leave an error line; the
    // empty list shows that none was made.
    s.host.connected = false;
    move(&s.canvas, {20, 20}, Qt::NoButton);
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    // Read mode may be entered without a connection, but a click in it is answered only once the
    // host is connected again, as the last lines show.
    s.canvas.startReadPosition();
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    EXPECT_TRUE(s.host.calls.empty());
    s.host.connected = true;
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"showPosition"});
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_READ_POSITION) << "read mode survives a click";
}

// Reading positions is a mode that lasts: neither starting a view tool nor toProcessIdle() ends
// it, only endReadPosition(). A view tool such as the map move, in contrast, is ended by
// toProcessIdle(), which also brings back the arrow cursor.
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

// Checks that mouse events in user-drawing mode reach the operation belonging to the chosen tool,
// and no other.
TEST(PanelDrawing, UserDrawingRouting) {
    enum Gesture { Click, Drag, Move };
    struct Case {
        int tool;
        Gesture gesture;
        std::vector<std::string> calls;
    };
    // Two rows are easy to take for slips: a polygon shares the line's operation while the pointer
    // moves, and text has none for moves. The tools clicked point by point record no press or
    // release, whereas hyperlink and curve record the whole drag.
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
        // Choosing a tool before the mode is on must have no effect, so the same call is repeated
        // after startUserDrawingMode().
        s.canvas.startUserDrawing(c.tool);
        EXPECT_EQ(s.canvas.getDrawingType(), PanelDrawing::TYPE_DRAWING_NONE) << "only in user-drawing mode";
        s.canvas.startUserDrawingMode();
        s.canvas.startUserDrawing(c.tool);
        // The recorder is put in after the tool is chosen and before the first event, so the list
        // holds nothing but the gesture's calls.
        s.canvas.setDrawFunctions(&tools);
        if (c.gesture == Click) QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {30, 30});
        if (c.gesture == Drag) gesture(&s.canvas, {{30, 30}, {60, 50}}, {60, 50});
        if (c.gesture == Move) move(&s.canvas, {40, 40}, Qt::NoButton);
        EXPECT_EQ(tools.calls, c.calls);
        // One finished gesture does not leave the mode; the next shape can follow at once.
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_USERDRAWING);
    }
}

// Ties the three pictures together: what the layers paint, what the back buffer holds and what the
// widget shows must be equal pixel by pixel.
TEST(PanelDrawing, BackBufferIsTheLayerStacksPainting) {
    Canvas s;
    s.connect();
    s.canvas.repaintMap();
    const QImage oracle = s.oracle();
    EXPECT_TRUE(s.canvas.screenImage() == oracle);
    QCoreApplication::processEvents();
    // grab() renders the widget into a pixmap, whose image may come in another format, so it is
    // converted before the comparison.
    EXPECT_TRUE(s.canvas.grab().toImage().convertToFormat(QImage::Format_RGB32) == oracle)
        << "the widget shows the back buffer";
    // Written to the build's output folder for a person to look at; here it is checked only that
    // saving works.
    const QString shot = QDir(QStringLiteral(UI_TEST_OUTPUT)).filePath(QStringLiteral("canvas.png"));
    EXPECT_TRUE(s.canvas.grab().save(shot)) << shot.toStdString();
}

TEST(PanelDrawing, AnExposeDuringAToolOrRequestShowsTheLastFrame) {
    Canvas s;
    s.connect();
    s.canvas.repaintMap();
    const QImage frame = s.canvas.screenImage();
    ASSERT_NE(frame.pixel(5, 5), 0u);
    // The first round holds the picture through a running tool, the second through a running
    // request; the same calls must leave it alone in both.
    for (const bool request : {false, true}) {
        SCOPED_TRACE(request ? "request" : "tool");
        if (request)
            s.canvas.processStarted();
        else
            s.canvas.executeMoveMap();
        // A call that would paint the map anew when idle; here it must keep the last frame.
        s.canvas.repaintMap();
        s.canvas.resize(400, 300);
        s.canvas.repaint();
        EXPECT_TRUE(s.canvas.screenImage() == frame);
        EXPECT_TRUE(s.canvas.grab().toImage().convertToFormat(QImage::Format_RGB32) == frame);
        // Both ends are called in both rounds, so the second one starts from an idle canvas
        // whichever state the first was in.
        s.canvas.toProcessIdle();
        s.canvas.processEnd();
    }
}

// During a request the painting is done on the request's own thread, while showing the result on
// screen is left to the GUI thread's event loop.
TEST(PanelDrawing, RequestThreadRepaintPaintsOffTheGuiThreadAndQueuesTheShow) {
    Canvas s;
    s.canvas.processStarted();
    s.connect();
    std::thread request([&] { s.canvas.forceRepaintMap(); });
    // The GUI thread is blocked here and handles no events, so a paint that had to wait for it
    // would hang. The back buffer must therefore be complete right after the join, before
    // processEvents().
    request.join();
    EXPECT_TRUE(s.canvas.screenImage() == s.oracle());
    EXPECT_TRUE(s.canvas.isSelectedViewFunction()) << "the picture is kept until the batch ends";
    // Delivers the update queued by the other thread; the widget is compared only after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.canvas.grab().toImage().convertToFormat(QImage::Format_RGB32) == s.oracle());
}

// ---- the canvas's own gestures ----

namespace {

// Sends one step of a vertical mouse wheel. Only the angle delta is filled, 120 for a notch; the
// pixel delta stays empty and there is no scroll phase, as with a plain wheel and not a touchpad.
void wheel(QWidget* w, QPoint p, int delta) {
    QWheelEvent e(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// Waits for the wheel's steps to become a request (or none).
void waitForWheel(const PanelDrawing& canvas) {
    // Runs the event loop so that the timer behind the steps can fire. The limit of five seconds
    // turns a step that stays pending into a failure instead of a hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas.isWheelPending(); }, 5000));
}

// Commands are recorded by their number, so the expected text is built from the enumerator and
// follows if the enumeration is reordered.
const std::string kStop = "runCommand " + std::to_string(int(CanvasHost::Command::StopRequest));

std::string command(CanvasHost::Command c) { return "runCommand " + std::to_string(int(c)); }

}  // namespace

// Checks that wheel steps are gathered into one request whose rectangle keeps the map point under
// the pointer in its place.
TEST(PanelDrawingGestures, WheelZoomsAboutThePointerWithStepsCoalesced) {
    struct Case {
        const char* name;
        std::vector<int> deltas;  // wheel units, 120 a notch
        std::vector<std::string> calls;
    };
    // On 400 x 300 with the pointer at (100, 60): the rectangle is the
    // canvas divided by 1.25 per notch about that point.
    const std::vector<Case> cases = {
        {"one notch in", {120}, {"zoomViewArea 20,12,340,252"}},
        {"two notches in, one request", {120, 120}, {"zoomViewArea 36,22,292,214"}},
        {"one notch out", {-120}, {"zoomViewArea -25,-15,475,360"}},
        {"in and out again", {120, -120}, {}},
        {"twenty notches in stop at eight", std::vector<int>(20, 120), {"zoomViewArea 83,50,150,100"}},
    };
    // One notch in: the distances from the pointer to the left and top edge shrink from 100 and 60
    // to 80 and 48, giving 20 and 12, and the size to 320 x 240, giving 340 and 252. Two notches
    // divide by 1.5625, so the top is 60 - 38.4 = 21.6, rounded to 22. Eight notches divide by
    // about 5.96, and the twelve beyond them add nothing. One in and one out cancel, so no request
    // is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas s;
        s.connect();
        for (int d : c.deltas) wheel(&s.canvas, {100, 60}, d);
        EXPECT_TRUE(s.host.calls.empty()) << "the steps wait for the ones that follow";
        waitForWheel(s.canvas);
        EXPECT_EQ(s.host.calls, c.calls);
    }
}

// The steps' time is exact: a coarse timer would end it anywhere from 5%
// early to 5% late (237 to 262 ms), the lateness adding to every zoom. The
// end is read in the pass of the event loop that ends it; lateness is the
// machine's, so only the early end is held against the timer.
TEST(PanelDrawingGestures, TheWheelStepsTimeIsNeverShort) {
    Canvas s;
    s.connect();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Taken before the step is sent, so the measured time can come out longer than the
        // timer's, but not shorter.
        const auto started = std::chrono::steady_clock::now();
        wheel(&s.canvas, {100, 60}, 120);
        // Polls with processEvents() instead of waitForWheel(), so the end is noticed in the very
        // pass that brings it. The five seconds stop the loop if the end does not come.
        while (s.canvas.isWheelPending() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
            QCoreApplication::processEvents();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, std::chrono::milliseconds(PanelDrawing::WHEEL_COALESCE_MS));
        // The request must be there as soon as the steps are no longer pending; the list is then
        // cleared so that each round counts its own.
        EXPECT_EQ(s.host.calls.size(), 1u);
        s.host.calls.clear();
    }
}

// While steps are gathered, the canvas shows the old frame scaled about the pointer. The grid
// document is used because its lines lie at known places and can be found again after scaling.
TEST(PanelDrawingGestures, TheWheelPreviewFollowsAtOnce) {
    const QTemporaryDir dir;
    const QString grid = dir.filePath(QStringLiteral("grid.ovsd"));
    writeGridDocument(grid.toStdString());
    // Compares brightness and not colour, so a line softened by scaling still counts as long as it
    // is darker than mid grey.
    const auto dark = [](const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "in and out again" : "one notch in");
        Canvas s;
        s.connect(grid);
        s.canvas.repaintMap();
        const QImage frame = s.canvas.screenImage();
        // (100, 100) lies on the vertical line x = 100 and (350, 200) on the horizontal line y =
        // 200. If either is missing, the checks below would say nothing, hence ASSERT.
        ASSERT_TRUE(dark(frame, 100, 100) && dark(frame, 350, 200));
        // About (100, 60) by 1.25: the vertical line through the pointer
        // stays, the horizontal one moves from 200 to 60 + 140 * 1.25.
        wheel(&s.canvas, {100, 60}, 120);
        const QImage preview = s.canvas.screenImage();
        EXPECT_TRUE(dark(preview, 100, 100));
        // 60 + 140 * 1.25 = 235. The old place at y = 200 must be clear again, or the preview
        // would merely have been drawn over the frame.
        EXPECT_TRUE(dark(preview, 350, 235));
        EXPECT_FALSE(dark(preview, 350, 200));
        if (back) wheel(&s.canvas, {100, 60}, -120);
        // A repaint asked for while steps are pending must not replace the preview by the unscaled
        // map.
        s.canvas.repaintMap();
        EXPECT_TRUE(s.canvas.screenImage() == (back ? frame : preview)) << "the picture is held";
        waitForWheel(s.canvas);
        EXPECT_EQ(s.host.calls.size(), back ? 0u : 1u);
        // The recording host delivers no new view, so after a request the preview must still
        // stand; after steps that cancel, the original frame must be back exactly and not scaled
        // twice.
        EXPECT_TRUE(s.canvas.screenImage() == (back ? frame : preview))
            << "kept until the new view's frame, or the frame as it was";
        EXPECT_FALSE(s.canvas.isSelectedViewFunction());
    }
}

TEST(PanelDrawingGestures, DoubleClickZoomsInAboutThePoint) {
    Canvas s;
    s.connect();
    QTest::mouseDClick(&s.canvas, Qt::LeftButton, {}, {100, 60});
    // Zooms by 2 about (100, 60): left 100 - 50 = 50, top 60 - 30 = 30, and half the canvas, 200 x
    // 150, gives 250 and 180. The single entry also shows that the clicks making up the double
    // click ask for nothing themselves.
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"zoomViewArea 50,30,250,180"});
    EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
}

// With no tool chosen, a drag moves the map like the move tool does, but it starts only after a
// minimum distance, so that an unsteady click does not shift the view.
TEST(PanelDrawingGestures, DragWithoutAToolPansAndTheFrameFollows) {
    Canvas s;
    s.connect();
    s.canvas.repaintMap();
    const QImage before = s.canvas.screenImage();
    QTest::mousePress(&s.canvas, Qt::LeftButton, {}, {100, 100});
    move(&s.canvas, {102, 101});
    EXPECT_TRUE(s.canvas.screenImage() == before) << "a jitter below the drag distance does not pan";
    move(&s.canvas, {130, 90});
    // The shift is counted from the press at (100, 100) and not from the point where the minimum
    // distance was passed, so the start distance is not lost.
    EXPECT_EQ(s.canvas.getShift(), Point(30, -10));
    EXPECT_TRUE(s.canvas.screenImage() == s.oracle(Point(30, -10)));
    EXPECT_EQ(s.canvas.cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_TRUE(s.canvas.grab().save(QDir(QStringLiteral(UI_TEST_OUTPUT)).filePath(QStringLiteral("canvas-pan.png"))));
    QTest::mouseRelease(&s.canvas, Qt::LeftButton, {}, {130, 90});
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"scrollViewArea -30,10"});
    // The closed hand belongs to the drag alone and goes with the release.
    EXPECT_EQ(s.canvas.cursor().shape(), Qt::ArrowCursor);

    // A drag that comes back to where it began asks for nothing and shows
    // the frame as it was.
    s.host.calls.clear();
    // The move to (160, 100) gets the pan going, so this is no click; back at the start the shift
    // is (0, 0), and a request for it would load the same view again.
    gesture(&s.canvas, {{100, 100}, {160, 100}, {100, 100}}, {100, 100});
    EXPECT_TRUE(s.host.calls.empty());
    EXPECT_TRUE(s.canvas.screenImage() == s.oracle());
}

// A press on a link can become a click or a pan. Once it is a pan, the release must ask for the
// scroll and not open the link.
TEST(PanelDrawingGestures, APanFromALinkDoesNotFollowIt) {
    Canvas s;
    {
        const mcutil::MutexLock held(s.manager.mutex());
        LayerDataList& one = s.manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
        one.drawList = std::make_unique<DrawingDataList>(1);
        addLink(one, "http://one", 10, 10);
    }
    move(&s.canvas, {20, 20}, Qt::NoButton);
    ASSERT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_HYPERLINK);
    // Starts inside the link's square, 10 to 60, and moves 40 to the right, which scrolls by -40.
    gesture(&s.canvas, {{20, 20}, {60, 20}}, {60, 20});
    EXPECT_EQ(s.host.calls, std::vector<std::string>{"scrollViewArea -40,0"});
    // Hovering had put the link's address here; the pan must clear it.
    EXPECT_EQ(s.host.status, "");
}

// Runs the canvas's own gestures under conditions that rule them out: no connection, a running
// request, or a tool or mode that uses the mouse itself.
TEST(PanelDrawingGestures, GesturesWaitForRequestsConnectionAndTools) {
    enum Condition { NotConnected, Processing, ZoomTool, MoveTool, Drawing, ReadPosition };
    enum Gesture { Wheel, DoubleClick, Arrow };
    for (const Condition condition : {NotConnected, Processing, ZoomTool, MoveTool, Drawing, ReadPosition}) {
        for (const Gesture g : {Wheel, DoubleClick, Arrow}) {
            SCOPED_TRACE(std::to_string(condition) + " gesture " + std::to_string(g));
            Canvas s;
            s.host.connected = condition != NotConnected;
            s.host.processing = condition == Processing;
            if (condition == ZoomTool) s.canvas.executeZoomArea();
            if (condition == MoveTool) s.canvas.executeMoveMap();
            if (condition == Drawing) s.canvas.startUserDrawingMode();
            if (condition == ReadPosition) s.canvas.startReadPosition();
            // The wheel is waited for, because its request would come late and could otherwise be
            // missed by the check below.
            if (g == Wheel) {
                wheel(&s.canvas, {100, 60}, 120);
                waitForWheel(s.canvas);
            }
            if (g == DoubleClick) QTest::mouseDClick(&s.canvas, Qt::LeftButton, {}, {100, 60});
            if (g == Arrow) QTest::keyClick(&s.canvas, Qt::Key_Left);
            // Only view changes are forbidden. Other calls may be made, such as showPosition for a
            // click in read mode, so the list is searched and not required to be empty.
            // rfind(text, 0) looks at position 0 alone, which makes it a test for the beginning.
            for (const std::string& call : s.host.calls) {
                EXPECT_EQ(call.rfind("zoomViewArea", 0), std::string::npos) << call;
                EXPECT_EQ(call.rfind("scrollViewArea", 0), std::string::npos) << call;
            }
        }
    }
    // A request that begins while the steps are collected wins.
    Canvas s;
    wheel(&s.canvas, {100, 60}, 120);
    // The step was accepted while the host was free; the state is asked again when the time is up,
    // and the step is then dropped.
    s.host.processing = true;
    waitForWheel(s.canvas);
    EXPECT_TRUE(s.host.calls.empty());
}

// Maps single keys to scrolls and commands. Scrolls name the way the view goes, so Left is
// negative, the opposite sign of dragging the picture left.
TEST(PanelDrawingGestures, Keys) {
    using C = CanvasHost::Command;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool processing;
        std::vector<std::string> calls;
    };
    // A quarter of 400 x 300.
    const std::vector<Case> cases = {
        {Qt::Key_Left, Qt::NoModifier, false, {"scrollViewArea -100,0"}},
        {Qt::Key_Right, Qt::NoModifier, false, {"scrollViewArea 100,0"}},
        {Qt::Key_Up, Qt::NoModifier, false, {"scrollViewArea 0,-75"}},
        {Qt::Key_Down, Qt::KeypadModifier, false, {"scrollViewArea 0,75"}},
        {Qt::Key_Down, Qt::NoModifier, true, {}},
        {Qt::Key_Up, Qt::ControlModifier, false, {}},
        {Qt::Key_Plus, Qt::ShiftModifier, false, {command(C::ZoomIn)}},
        {Qt::Key_Equal, Qt::NoModifier, false, {command(C::ZoomIn)}},
        {Qt::Key_Plus, Qt::KeypadModifier, false, {command(C::ZoomIn)}},
        {Qt::Key_Minus, Qt::NoModifier, false, {command(C::ZoomOut)}},
        {Qt::Key_Left, Qt::AltModifier, false, {command(C::Back)}},
        {Qt::Key_Right, Qt::AltModifier, false, {command(C::Forward)}},
        {Qt::Key_F5, Qt::NoModifier, false, {command(C::Reload)}},
        {Qt::Key_Escape, Qt::NoModifier, true, {kStop}},
        {Qt::Key_Escape, Qt::NoModifier, false, {}},
    };
    // 400 / 4 = 100 across and 300 / 4 = 75 down. The keypad modifier makes no difference to an
    // arrow, but Ctrl does, and Alt turns the arrows into Back and Forward. Escape sends the stop
    // only while a request runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        Canvas s;
        s.host.processing = c.processing;
        QTest::keyClick(&s.canvas, c.key, c.modifiers);
        EXPECT_EQ(s.host.calls, c.calls);
    }
}

// Escape must end whatever is under way, restore the frame and leave nothing for a later release
// or timer to send.
TEST(PanelDrawingGestures, EscEndsToolsDragsAndPendingZooms) {
    enum What { ZoomDrag, MoveDrag, Pan, Anchors, Wheel, QueryPosition };
    for (const What what : {ZoomDrag, MoveDrag, Pan, Anchors, Wheel, QueryPosition}) {
        SCOPED_TRACE(what);
        Canvas s;
        s.connect();
        s.canvas.repaintMap();
        const QImage frame = s.canvas.screenImage();
        // Says that a button is held and the picture has visibly changed. The anchors, the wheel
        // and the query position have no button down, so they get neither that check nor a
        // release.
        bool pressed = true;
        switch (what) {
        case ZoomDrag:
            s.canvas.executeZoomArea();
            QTest::mousePress(&s.canvas, Qt::LeftButton, {}, {50, 40});
            move(&s.canvas, {150, 140});
            break;
        case MoveDrag:
            s.canvas.executeMoveMap();
            QTest::mousePress(&s.canvas, Qt::LeftButton, {}, {50, 40});
            move(&s.canvas, {150, 140});
            break;
        case Pan:
            QTest::mousePress(&s.canvas, Qt::LeftButton, {}, {50, 40});
            move(&s.canvas, {150, 140});
            break;
        case Anchors:
            s.canvas.executeCenteringMap();
            pressed = false;
            break;
        case Wheel:
            wheel(&s.canvas, {100, 60}, 120);
            pressed = false;
            break;
        case QueryPosition:
            s.canvas.startSetQueryPosition(nullptr);
            pressed = false;
            break;
        }
        if (pressed) {
            EXPECT_FALSE(s.canvas.screenImage() == frame);
        }
        // A tool to end comes before a stop (a request that begins while
        // wheel steps are collected repaints the picture itself).
        s.host.processing = what != Wheel;
        QTest::keyClick(&s.canvas, Qt::Key_Escape);
        // The button still goes up after Escape, as it would under a real hand; this late release
        // must not finish the cancelled gesture.
        if (pressed) QTest::mouseRelease(&s.canvas, Qt::LeftButton, {}, {150, 140});
        waitForWheel(s.canvas);
        EXPECT_TRUE(s.host.calls.empty());
        EXPECT_EQ(s.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
        EXPECT_FALSE(s.canvas.anchor(PanelAnchor::E)->isVisible());
        EXPECT_TRUE(s.canvas.screenImage() == frame) << "the frame without rubber band or dragged picture";
    }
}

TEST(PanelDrawingGestures, TheCanvasTakesTheFocusOnClick) {
    Canvas s;
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    // A focus widget exists only in the active window, and the second window was shown last, so
    // the canvas's window is made active before the click.
    QApplication::setActiveWindow(&s.canvas);
    EXPECT_NE(s.canvas.focusPolicy() & Qt::ClickFocus, 0);
    QTest::mouseClick(&s.canvas, Qt::LeftButton, {}, {20, 20});
    EXPECT_EQ(QApplication::focusWidget(), &s.canvas);
}

// ---- the saved view ----

TEST(PanelDrawingSave, SaveImageWritesThePictureOnScreen) {
    Canvas s;
    s.connect();
    s.canvas.repaintMap();
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("view.png"));
    EXPECT_EQ(s.canvas.saveImage(path), std::nullopt);
    // PNG loses nothing, so the file read back can be compared pixel by pixel once it has the same
    // format.
    EXPECT_TRUE(QImage(path).convertToFormat(QImage::Format_RGB32) == s.canvas.screenImage());

    const std::string failed = "The view could not be saved as PNG. [ ";
    // Two ways to fail: a folder that does not exist, and a path that is itself a folder.
    for (const QString& bad : {dir.filePath(QStringLiteral("no/such/folder/v.png")), dir.path()}) {
        SCOPED_TRACE(bad.toStdString());
        const std::optional<std::string> error = s.canvas.saveImage(bad);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind(failed + bad.toStdString() + " : ", 0), 0u) << *error;
        // Three of the five characters are the " : " after the path, so at least three more must
        // follow it.
        EXPECT_GT(error->size(), failed.size() + bad.size() + 5) << "the reason follows";
    }
}

TEST(PanelDrawingSave, SaveCommandAppendsTheEndingAndReportsFailures) {
    const QTemporaryDir dir;
    struct Case {
        QString chosen;
        QString written;  // empty: nothing written
        bool error;
    };
    // Only the very end of the name decides, in upper or lower case: "b.PNG" stays, while
    // "c.png.txt" gets another ".png". An empty name is a cancelled dialog, which is no error.
    // "missing/d" lies in a folder that does not exist and must be reported.
    const std::vector<Case> cases = {
        {dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("a.png")), false},
        {dir.filePath(QStringLiteral("b.PNG")), dir.filePath(QStringLiteral("b.PNG")), false},
        {dir.filePath(QStringLiteral("c.png.txt")), dir.filePath(QStringLiteral("c.png.txt.png")), false},
        {QString(), QString(), false},  // cancelled
        {dir.filePath(QStringLiteral("missing/d")), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        Canvas s;
        QString title;
        // Takes the place of the file dialog, which would block the test waiting for a user, and
        // answers with the case's name.
        s.canvas.setSaveFileChooser([&](QWidget* parent, const QString& t) {
            EXPECT_EQ(parent, &s.canvas);
            title = t;
            return c.chosen;
        });
        const std::unique_ptr<QMenu> menu = s.canvas.createContextMenu();
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Save view as PNG..."));
        // trigger() runs the whole save before it returns, so title, file and calls can be checked
        // at once.
        menu->actions().front()->trigger();
        EXPECT_EQ(title, QStringLiteral("Save view as PNG"));
        if (!c.written.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(c.written));
        }
        EXPECT_EQ(s.host.calls.size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(s.host.calls.front().rfind("error The view could not be saved as PNG. [ ", 0), 0u);
        }
    }
    // The cases share one folder, so this count also catches a file left by the cancelled or the
    // failed one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "only the three written files";
}

// ---- dropped request lists ----

TEST(PanelDrawingDrop, ARequestListDroppedConnectsOtherDropsAreRefused) {
    struct Case {
        const char* name;
        std::vector<QUrl> urls;
        bool processing;
        const char* opened;  // none: refused
    };
    // A local file is handed on as a plain path, a web address in full with its spelling kept,
    // although the ending is compared without regard to case. The ending alone is not enough: the
    // ftp address has it and is refused. So are two lists at once, as one request can open only
    // one.
    const std::vector<Case> cases = {
        {"a file", {QUrl::fromLocalFile(QStringLiteral("/data/maps/japan.mrl"))}, false, "/data/maps/japan.mrl"},
        {"an address, ending in any case", {QUrl(QStringLiteral("http://host:8080/lists/Japan.MRL"))}, false,
         "http://host:8080/lists/Japan.MRL"},
        {"another file", {QUrl::fromLocalFile(QStringLiteral("/data/maps/japan.txt"))}, false, nullptr},
        {"two lists", {QUrl::fromLocalFile(QStringLiteral("/a.mrl")), QUrl::fromLocalFile(QStringLiteral("/b.mrl"))},
         false, nullptr},
        {"another scheme", {QUrl(QStringLiteral("ftp://host/a.mrl"))}, false, nullptr},
        {"while loading", {QUrl::fromLocalFile(QStringLiteral("/a.mrl"))}, true, nullptr},
        {"no address at all", {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas s;
        s.host.processing = c.processing;
        QMimeData data;
        // Plain text that reads like a list's name carries no URL and must be refused.
        if (c.urls.empty())
            data.setText(QStringLiteral("japan.mrl"));
        else
            data.setUrls(QList<QUrl>(c.urls.begin(), c.urls.end()));
        // The drag enter comes first, as in a real drag: a widget gets the drop only after
        // accepting the enter. The accepted flag is what gives the user the refusing cursor, so it
        // is checked before the drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.canvas, &enter);
        EXPECT_EQ(enter.isAccepted(), c.opened != nullptr);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&s.canvas, &drop);
        if (c.opened)
            EXPECT_EQ(s.host.calls, std::vector<std::string>{std::string("openRequestList ") + c.opened});
        else
            EXPECT_TRUE(s.host.calls.empty());
    }
}

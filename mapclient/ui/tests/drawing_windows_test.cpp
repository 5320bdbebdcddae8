/*
 * Drives the user-drawing window, its dialogs and its curve editor with synthetic clicks, drags
 * and key presses, then checks the resulting objects, pixels, files and window states. A Tools
 * object joins a FakePanel, which holds a real canvas and layer stack beside recording or empty
 * handlers, to a window opened over it. Shapes go from mouse events on the canvas through the
 * DrawingManager into its drawingList and the layer's SVG objects, which the tests read back. A
 * modal dialog blocks the call that opens it, so whenModal is armed before that call; work that
 * ends in later events is awaited with settle.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "base/DialogControlHandler.h"
#include "base/MessageHandler.h"
#include "draw/DrawingCurve.h"
#include "draw/DrawingManager.h"
#include "parser/LayerDocument.h"
#include "render/BezierCurve.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/MapGraphics.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "resources/ResourceBundle.h"
#include "ui/DrawingDialogs.h"
#include "ui/FrameCurveControl.h"
#include "ui/FrameUserDrawing.h"
#include "ui/MapPanel.h"
#include "ui/PanelDrawing.h"
#include "util/Console.h"
#include "util/Mutex.h"

namespace {

using Clock = std::chrono::system_clock;

// Keeps error texts in order of arrival, so a test can require none or an exact list. The other
// callbacks have no effect, and confirmMessage answers 0 at once, so no run waits for a person.
class Messages : public MessageHandler {
  public:
    std::vector<std::string> errors;
    void alertMessage(const std::string&) override {}
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string& text) override { errors.push_back(text); }
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string&) override {}
    void updateURLManager() override {}
};

// Empty bodies let the panel hand out a valid handler reference while MRL, parameter and query
// updates change nothing a test looks at.
class NoDialogs : public DialogControlHandler {
  public:
    void closeDialogMRL() override {}
    void openDialogMRL() override {}
    void setLayerManager(LayerManager*) override {}
    void updateDialogMRL(LayerManager*) override {}
    void updateDialogParam(LayerManager*) override {}
    void updateDialogQuery(LayerManager*) override {}
    void updateURLManager() override {}
};

// A toolbar strip of numbered cells, so that each button shows which
// piece of the strip it took.
QImage toolbarStrip() {
    // The width fits 37 cells at a step of 22: the last one starts at x = 792, and its outline, 16
    // wide from 795, ends on column 811, the last of the strip. A change of cell size has to keep
    // this sum right.
    QImage strip(812, 44, QImage::Format_RGB32);
    strip.fill(QColor(198, 198, 198));
    QPainter g(&strip);
    for (int x = 0; x < 812; x += 22) {
        g.fillRect(x + 3, 3, 16, 16, QColor::fromHsv((x * 7) % 360, 160, 220));
        g.setPen(Qt::black);
        g.drawRect(x + 3, 3, 16, 16);
    }
    return strip;
}

// The main panel as the drawing windows see it: the real canvas over a
// layer stack holding only the user-drawing layer.
class FakePanel : public MapPanel {
  public:
    // Mouse positions in the tests have to fall inside this canvas. With the default size a point
    // such as (140, 390) in drawEveryShape is still just above the lower edge at 400.
    explicit FakePanel(QSize size = {500, 400}) {
        mainWindow.resize(300, 200);
        canvas.resize(size);
        // Canvas and layer stack need to know each other before the first repaint: the stack gets
        // its canvas, the canvas gets its stack, and only then is the map painted.
        layers.setPanelDrawing(&canvas);
        canvas.setLayerManager(&layers);
        canvas.setParent(nullptr, &messages);
        canvas.show();
        canvas.repaintMap();
    }

    LayerManager& getLayerManager() override { return layers; }
    PanelDrawing& getPanelDrawing() override { return canvas; }
    MessageHandler& messageHandler() override { return messages; }
    DialogControlHandler& dialogControl() override { return dialogs; }
    const QImage& getToolbarImage() const override { return toolbar; }
    QWidget* window() override { return &mainWindow; }
    bool isPalmMode() const override { return false; }
    bool getConnectStatus() const override { return true; }
    bool isProcessing() const override { return false; }
    void requestQuery(const ProcessList&, const QueryDataList&) override {}
    void requestParam(const ProcessList&, const QueryDataList&) override {}
    // Nothing is sent. Keeping the name of the query block is enough for a test to count uploads
    // and see which block was chosen.
    void uploadToBBSServer(const ProcessList&, const QueryDataList& queryList) override {
        uploads.push_back(queryList.Name);
    }
    void openPositionDialog() override {}
    void closePositionDialog() override {}
    FramePosition* getPositionDialog() override { return nullptr; }
    void openDialogUserDrawing(QWidget*) override {}
    // Counts the requests to close, which lets tests tell a window that asked once from one that
    // never asked or asked again.
    void closeDialogUserDrawing() override { ++closed; }

    QWidget mainWindow;
    PanelDrawing canvas;
    LayerManager layers;
    Messages messages;
    NoDialogs dialogs;
    QImage toolbar = toolbarStrip();
    std::vector<std::u16string> uploads;
    int closed = 0;
};

std::shared_ptr<const ResourceBundle> bundle(QLocale::Language language = QLocale::English) {
    return ResourceBundle::forLocale(QLocale(language));
}

// The main panel and a drawing-tools window opened from its window.
struct Tools {
    // The members are built in the order panel, resources, window and destroyed in reverse, so the
    // window goes first, while the panel it refers to still exists. Moving the window member above
    // the others would break both.
    explicit Tools(bool palm = false, QLocale::Language language = QLocale::English)
        : resources(bundle(language)),
          window(std::make_unique<FrameUserDrawing>(panel, &panel.mainWindow, palm, resources)) {
        // A fixed time keeps output repeatable: tests compare a file written by the export with a
        // document generated again later, byte for byte.
        window->getDrawingManager().setClock([] { return Clock::from_time_t(1767225600); });
        window->show();
    }
    DrawingManager& manager() { return window->getDrawingManager(); }
    // QAbstractButton::click() does nothing on a disabled button, so a press during a state that
    // forbids the tool leaves everything as it was.
    void press(FrameUserDrawing::ButtonIndex b) { window->button(b)->click(); }
    const SVGNode& group() {
        // The layer stack is looked up under its mutex. Layer 0 is the user-drawing layer, and its
        // first group is where the tests find the drawn objects.
        const mcutil::MutexLock held(panel.layers.mutex());
        return *panel.layers.getLayerDataList(0)->drawList->getGroup(0);
    }
    int objects() { return group().getObjectSize(); }

    FakePanel panel;
    std::shared_ptr<const ResourceBundle> resources;
    std::unique_ptr<FrameUserDrawing> window;
};

// Runs act on the next modal dialog of type D once it shows; fails the test
// when none shows within ten seconds.
template <class D>
void whenModal(std::function<void(D&)> act) {
    // The call returns at once and the polling timer lives on the heap, because it has to fire
    // later, inside the event loop that the dialog itself runs. Call this before the action that
    // opens the dialog; afterwards would be too late, since that action does not return until the
    // dialog closes.
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    timer->setInterval(10);
    // A modal widget of another type fails the cast and polling goes on. That allows two waits to
    // be armed together for dialogs that open one after the other, each taking only its own type.
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
        if (auto* d = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            // The timer stops before act runs. Closing or clicking may process events, and a
            // second timeout would then act on the dialog twice and use the deleted stopwatch.
            timer->stop();
            timer->deleteLater();
            delete waited;
            act(*d);
        } else if (waited->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            ADD_FAILURE() << "no dialog showed";
        }
    });
    timer->start();
}

// Events until done() holds, at most ten seconds.
bool settle(const std::function<bool()>& done) {
    // A condition that already holds skips the loop, but one more round of events still runs, and
    // done() is asked again afterwards, so the result tells the state after that round. A timeout
    // is reported only through the return value; callers that ignore it rely on later checks.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return done();
}

void moveTo(QWidget* w, QPoint p, Qt::MouseButtons buttons = Qt::NoButton) {
    // For a move, Qt expects no changed button, only the set of those held down. Passing
    // Qt::LeftButton as buttons therefore turns a hover into a drag step. sendEvent delivers the
    // event before it returns.
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint p) {
    // The pointer arrives before it presses, as with a real mouse, so a rubber figure that follows
    // the pointer has the same end position as the click.
    moveTo(w, p);
    QTest::mouseClick(w, Qt::LeftButton, {}, p);
}

void drag(QWidget* w, const std::vector<QPoint>& points) {
    // Needs at least one point, as front() and back() of an empty vector are undefined. With a
    // single point no move is sent and the gesture is a press and release on one spot, which is
    // how the curve tests add control points.
    QTest::mousePress(w, Qt::LeftButton, {}, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) moveTo(w, points[i], Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton, {}, points.back());
}

std::vector<int> pointsOf(const SVGObject& o) {
    // Flattens the outline to x, y, x, y so that it can be compared with a literal list. An object
    // without an outline, such as a circle or a text, gives an empty list.
    std::vector<int> out;
    if (!o.points) return out;
    for (int i = 0; i < o.points->npoints; ++i) {
        out.push_back(o.points->xpoints[static_cast<std::size_t>(i)]);
        out.push_back(o.points->ypoints[static_cast<std::size_t>(i)]);
    }
    return out;
}

BuiltDocument build(const QByteArray& bytes) {
    // The view does not copy, so bytes has to stay alive while the document is built from it.
    return buildDocument(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                         0, mcutil::Console::none());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file; callers either
    // compare with expected content or check for emptiness.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One shape of each tool, drawn with the mouse on the canvas.
void drawEveryShape(Tools& t) {
    // The order of the shapes matters, as the test that calls this checks the objects by index. A
    // filled shape is one entry in drawingList but two objects in the layer, so the counts given
    // to recorded() run lower than the object indices.
    QWidget* c = &t.panel.canvas;
    // A shape is recorded right after the canvas's call, with the pen then.
    const auto recorded = [&t](std::size_t n) {
        // The assertion sits in a lambda, so a failure leaves only the lambda; the following
        // shapes are still drawn and the printed n names the first count that was missed.
        ASSERT_TRUE(settle([&] { return t.manager().drawingList.size() == n; })) << n;
    };
    // Three distinct clicks give three vertices. The move to (40, 270) only stretches the rubber
    // line and must not turn up among the points.
    t.press(FrameUserDrawing::BT_LINE);
    click(c, {10, 300});
    moveTo(c, {40, 270});
    click(c, {60, 250});
    click(c, {110, 300});
    click(c, {110, 300});  // the same spot again: done
    recorded(1);

    // Setting a fill makes the polygon yield a filled object and an outline. It is cleared again
    // once the shape is recorded, so that the rectangle after it has an outline only.
    t.manager().FillColor = QColor(255, 0, 0);
    t.press(FrameUserDrawing::BT_POLYGON);
    click(c, {200, 50});
    click(c, {260, 50});
    click(c, {230, 120});
    click(c, {230, 120});
    recorded(2);
    t.manager().FillColor.reset();

    t.press(FrameUserDrawing::BT_RECT);
    // Opposite corners given in reverse still have to come out as an outline starting at the top
    // left: (300, 40), (420, 40), (420, 100), (300, 100) and back.
    click(c, {420, 100});  // from bottom right to top left
    moveTo(c, {350, 60});
    click(c, {300, 40});
    recorded(3);

    t.manager().FillColor = QColor(255, 255, 0);
    t.press(FrameUserDrawing::BT_CIRCLE);
    click(c, {100, 100});
    moveTo(c, {110, 110});
    // The second click lies 18 right and 24 down from the centre, and the root of 324 + 576 is 30,
    // a whole number that can be compared without rounding.
    click(c, {118, 124});  // radius 30
    recorded(4);
    t.manager().FillColor.reset();

    // Armed before the tool is used, because the click on the canvas brings up the text dialog and
    // waits there for its answer.
    whenModal<DialogEditText>([](DialogEditText& d) {
        d.setEditText(QString::fromUtf8("東京駅"));
        d.okButton()->click();
    });
    t.press(FrameUserDrawing::BT_TEXT);
    click(c, {250, 200});
    recorded(5);

    whenModal<DialogEditText>([](DialogEditText& d) {
        EXPECT_EQ(d.getEditText(), QStringLiteral("http://"));
        d.setEditText(QStringLiteral("http://example.org/a?x=1&y=2"));
        d.okButton()->click();
    });
    t.press(FrameUserDrawing::BT_HYPERLINK);
    // The link area is dragged, not clicked: only the first and last positions count, giving
    // corners (300, 250) and (400, 330), while the position in between leaves no point.
    drag(c, {{400, 330}, {350, 300}, {300, 250}});
    recorded(6);

    // Four one-point drags place four control points, the number one cubic Bezier segment needs.
    // They become an object only when the curve window is closed.
    t.press(FrameUserDrawing::BT_CURVE);
    for (QPoint p : {QPoint(20, 380), QPoint(80, 330), QPoint(140, 390), QPoint(200, 340)})
        drag(c, {p});
    t.window->getCurveWindow()->bt_close->click();
    // The curve window goes away in a later event, so the end of the curve is awaited through its
    // pointer. A curve that is not delivered shows up in the caller as a wrong number of objects.
    settle([&] { return t.window->getCurveWindow() == nullptr; });
}

}  // namespace

TEST(DrawingWindow, EveryShapeDrawnWithTheMouseExportsAsTheSameObjects) {
    Tools t;
    drawEveryShape(t);
    struct Expected {
        int kind;
        std::vector<int> points;
    };
    // Nine objects from seven shapes: the filled polygon and the filled circle each give a fill
    // followed by a stroke. Closed outlines repeat their first point at the end, the open line
    // does not.
    const std::vector<Expected> expected = {
        {SVGObject::PATH_LINE, {10, 300, 60, 250, 110, 300}},
        {SVGObject::POLYLINE_FILL, {200, 50, 260, 50, 230, 120, 200, 50}},
        {SVGObject::POLYLINE_STROKE, {200, 50, 260, 50, 230, 120, 200, 50}},
        {SVGObject::POLYLINE_STROKE, {300, 40, 420, 40, 420, 100, 300, 100, 300, 40}},
        {SVGObject::CIRCLE_FILL, {}},
        {SVGObject::CIRCLE_STROKE, {}},
        {SVGObject::TEXT, {}},
        {SVGObject::POLYLINE_STROKE, {300, 250, 400, 250, 400, 330, 300, 330, 300, 250}},
        {SVGObject::PATH_CURVE, {20, 380, 80, 330, 140, 390, 200, 340}},
    };
    const SVGNode& drawn = t.group();
    ASSERT_EQ(drawn.getObjectSize(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        EXPECT_EQ(drawn.getObject(static_cast<int>(i))->TYPE, expected[i].kind);
        EXPECT_EQ(pointsOf(*drawn.getObject(static_cast<int>(i))), expected[i].points);
    }
    // The indices follow the table above: 4 is the circle's fill, 6 the text, 7 the link area.
    EXPECT_EQ(drawn.getObject(4)->r, 30);
    EXPECT_EQ(drawn.getObject(6)->Text.value_or(u""), u"東京駅");
    ASSERT_NE(drawn.getObject(7)->getXlink(), nullptr);
    EXPECT_EQ(drawn.getObject(7)->getXlink()->xlinkhref, u"http://example.org/a?x=1&y=2");
    EXPECT_TRUE(t.window->button(FrameUserDrawing::BT_SAVE)->isEnabled());
    // The canvas shows the drawing as the layer stack paints it.
    const QImage shown = t.panel.canvas.screenImage();
    // UI_SCREENSHOT_DIR has to be defined as a string literal, since it is joined with
    // neighbouring literals at compile time.
    QDir().mkpath(QStringLiteral(UI_SCREENSHOT_DIR));
    shown.save(QStringLiteral(UI_SCREENSHOT_DIR "/canvas-every-shape.png"));
    // Painting the layer stack afresh on white gives the reference picture. If a rubber figure or
    // a curve handle were left on the canvas, the two images would differ.
    QImage painted(shown.size(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    {
        // The inner block ends the painter and frees the layer mutex before the image is compared.
        QPainter g(&painted);
        const mcutil::MutexLock held(t.panel.layers.mutex());
        t.panel.layers.drawLayerData(g);
    }
    EXPECT_EQ(shown, painted);

    // Type2 and Type1 through the export dialog, into the export folder.
    QTemporaryDir dir;
    t.manager().setExportFolder(dir.path());
    for (int format : {DialogChooseData::TYPE2, DialogChooseData::TYPE1}) {
        whenModal<DialogChooseData>([format](DialogChooseData& d) {
            // The target comes first because the format buttons are enabled only for LOCAL_ASCII,
            // and a click on a disabled button would be lost, leaving the default format.
            d.target(DialogChooseData::LOCAL_ASCII)->click();
            d.format(format)->click();
            d.okButton()->click();
        });
        t.press(FrameUserDrawing::BT_SAVE);
    }
    const QByteArray type2 = readFile(QDir(dir.path()).filePath("UserDrawing.ovsd"));
    EXPECT_EQ(type2, t.manager().type2Document());
    EXPECT_EQ(readFile(QDir(dir.path()).filePath("UserDrawing.ovsa")), t.manager().type1Package());

    // Reading the exported text back with the parser checks that it means the same drawing, beyond
    // being the bytes the manager produced.
    const BuiltDocument read = build(type2);
    ASSERT_FALSE(read.stopped);
    const SVGNode& back = *read.drawingList->getGroup(0);
    ASSERT_EQ(back.getObjectSize(), drawn.getObjectSize());
    for (int i = 0; i < drawn.getObjectSize(); ++i) {
        SCOPED_TRACE("read back " + std::to_string(i));
        const SVGObject& a = *drawn.getObject(i);
        const SVGObject& b = *back.getObject(i);
        // A line drawn as PATH_LINE is expected to return as POLYLINE_STROKE with the same points;
        // the other kinds keep their type.
        EXPECT_EQ(a.TYPE == SVGObject::PATH_LINE ? SVGObject::POLYLINE_STROKE : a.TYPE, b.TYPE);
        EXPECT_EQ(pointsOf(a), pointsOf(b));
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.r, b.r);
        EXPECT_EQ(a.Text.value_or(u""), b.Text.value_or(u""));
        EXPECT_EQ(a.getXlink() != nullptr, b.getXlink() != nullptr);
    }
    EXPECT_TRUE(t.panel.messages.errors.empty());
    // An export to the local folder leaves the tools window open, unlike the database save tested
    // further down.
    EXPECT_EQ(t.panel.closed, 0);
}

// Runs both dialog tools into a refusal, once by the button and once by reject(). Neither the
// layer nor drawingList may gain an entry, the canvas must hold no tool, and Save stays off
// because there is nothing to save.
TEST(DrawingWindow, CancelledDialogsLeaveNoShapeAndTheToolEnds) {
    Tools t;
    QWidget* c = &t.panel.canvas;
    whenModal<DialogEditText>([](DialogEditText& d) { d.cancelButton()->click(); });
    t.press(FrameUserDrawing::BT_TEXT);
    click(c, {50, 50});
    settle([] { return QApplication::activeModalWidget() == nullptr; });
    whenModal<DialogEditText>([](DialogEditText& d) { d.reject(); });  // Escape, close box
    t.press(FrameUserDrawing::BT_HYPERLINK);
    drag(c, {{10, 10}, {60, 40}});
    settle([] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_EQ(t.objects(), 0);
    EXPECT_TRUE(t.manager().drawingList.empty());
    EXPECT_EQ(t.panel.canvas.getDrawingType(), DrawingManager::TYPE_DRAWING_NONE);
    EXPECT_TRUE(t.window->button(FrameUserDrawing::BT_LINE)->isEnabled());
    EXPECT_FALSE(t.window->button(FrameUserDrawing::BT_SAVE)->isEnabled());
}

// Takes a picture after the first click, sends the pointer to several sides and back to the start,
// and expects that picture again. A rubber figure that was not fully removed on some move would
// remain as stray pixels.
TEST(DrawingWindow, RubberFiguresLeaveNoTrace) {
    struct Case {
        const char* name;
        FrameUserDrawing::ButtonIndex tool;
    };
    for (const Case& k : {Case{"line", FrameUserDrawing::BT_LINE}, Case{"rectangle", FrameUserDrawing::BT_RECT},
                          Case{"circle", FrameUserDrawing::BT_CIRCLE}}) {
        SCOPED_TRACE(k.name);
        Tools t;
        QWidget* c = &t.panel.canvas;
        t.press(k.tool);
        click(c, {100, 100});
        const QImage placed = t.panel.canvas.screenImage();
        // The last position, one pixel from the start, tries the smallest figure, where drawing
        // and removing could most easily disagree at the ends.
        for (QPoint p : {QPoint(150, 130), QPoint(200, 90), QPoint(60, 180), QPoint(101, 101)})
            moveTo(c, p);
        moveTo(c, {100, 100});  // a figure of no size is a point at most
        QImage now = t.panel.canvas.screenImage();
        // The start pixel is taken from the first picture, because a figure of no size may still
        // mark that one point.
        now.setPixel(100, 100, placed.pixel(100, 100));
        EXPECT_EQ(now, placed);
    }
}

TEST(DrawingWindow, ButtonStatesInBothLayouts) {
    using B = FrameUserDrawing::ButtonIndex;
    // Lists the enabled buttons in ascending index order, so the expected lists have to follow the
    // order of the enumeration.
    const auto enabled = [](Tools& t) {
        std::vector<int> on;
        for (int i = 0; i < FrameUserDrawing::BUTTON_COUNT; ++i)
            if (t.window->button(static_cast<B>(i))->isEnabled()) on.push_back(i);
        return on;
    };
    using F = FrameUserDrawing;
    {
        Tools t;
        EXPECT_EQ(enabled(t), (std::vector<int>{F::BT_CANCEL, F::BT_LINE, F::BT_POLYGON, F::BT_RECT,
                                                F::BT_CIRCLE, F::BT_CURVE, F::BT_TEXT, F::BT_HYPERLINK,
                                                F::BT_PREVIEW}));
        t.press(F::BT_RECT);
        // While a tool is active only Cancel and the tool's own button stay enabled, which keeps a
        // second tool from starting on top of it.
        EXPECT_EQ(enabled(t), (std::vector<int>{F::BT_CANCEL, F::BT_RECT}));
        EXPECT_EQ(t.panel.canvas.getDrawingType(), DrawingManager::TYPE_DRAWING_RECT);
        t.press(F::BT_CANCEL);
        EXPECT_EQ(t.panel.canvas.getDrawingType(), DrawingManager::TYPE_DRAWING_NONE);
        // Nine is the length of the starting list above: Cancel gives back the tools, with Save
        // still off as nothing has been drawn.
        EXPECT_EQ(enabled(t).size(), 9u);
        t.press(F::BT_RECT);
        click(&t.panel.canvas, {10, 10});
        click(&t.panel.canvas, {50, 50});
        settle([&] { return t.objects() == 1; });
        EXPECT_TRUE(t.window->button(F::BT_SAVE)->isEnabled()) << "a drawing can be saved";
        t.press(F::BT_LINE);
        t.press(F::BT_CANCEL);
        EXPECT_TRUE(t.window->button(F::BT_SAVE)->isEnabled()) << "cancel gives Save back";
    }
    {
        Tools t(true);
        EXPECT_EQ(enabled(t), (std::vector<int>{F::BT_CANCEL, F::BT_LINE, F::BT_POLYGON, F::BT_RECT,
                                                F::BT_TEXT}));
        t.press(F::BT_POLYGON);
        for (QPoint p : {QPoint(10, 10), QPoint(50, 10), QPoint(30, 40), QPoint(30, 40)})
            click(&t.panel.canvas, p);
        settle([&] { return t.objects() == 1; });
        // In this layout the list is the same after a finished polygon: Save is not enabled by a
        // drawing, and circle, curve, link and preview stay off.
        EXPECT_EQ(enabled(t), (std::vector<int>{F::BT_CANCEL, F::BT_LINE, F::BT_POLYGON, F::BT_RECT,
                                                F::BT_TEXT}));
    }
}

// Checks two placements: to the right of the main window, but below any other opener, here the
// request list. It then checks the status line in Japanese.
TEST(DrawingWindow, StandsBesideItsOpenerAndNamesTheButtonUnderThePointer) {
    FakePanel panel;
    panel.mainWindow.setGeometry(100, 80, 300, 200);
    QWidget requestList;
    requestList.setGeometry(20, 40, 200, 150);
    const auto res = bundle(QLocale::Japanese);
    FrameUserDrawing beside(panel, &panel.mainWindow, false, res);
    beside.show();
    // QRect::right() is the last column inside the rectangle, so 1 is added to stand clear of it.
    // Without frame margins the main window spans 100 to 399 and the tools window starts at x =
    // 400.
    EXPECT_EQ(beside.pos(), QPoint(panel.mainWindow.frameGeometry().right() + 1,
                                   panel.mainWindow.frameGeometry().top()));
    beside.close();
    FrameUserDrawing below(panel, &requestList, false, res);
    below.show();
    EXPECT_EQ(below.pos(), QPoint(requestList.frameGeometry().left(), requestList.frameGeometry().bottom() + 1));

    // Enter and leave are sent straight to the button, so the result does not depend on where the
    // real pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(below.button(FrameUserDrawing::BT_CIRCLE), &enter);
    EXPECT_EQ(below.getStatusLine()->text(), QString::fromUtf8("円の描画"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(below.button(FrameUserDrawing::BT_CIRCLE), &leave);
    EXPECT_TRUE(below.getStatusLine()->text().isEmpty());
}

// Works through the pen settings in one window, and the order matters: the line colour cleared by
// the first dialog is what the font dialog meets later on.
TEST(DrawingWindow, PenPanel) {
    Tools t;
    DrawingManager& m = t.manager();
    EXPECT_EQ(m.LineColor, QColor(Qt::black));
    EXPECT_FALSE(m.FillColor);
    // The choice starts at width 1, so index 6 stands for a width of 7.
    t.window->getLineWidthChoice()->setCurrentIndex(6);
    EXPECT_EQ(m.LineWidth, 7);

    // The close box of the line colour dialog: no line colour, a black swatch.
    whenModal<DialogColorProperty>([](DialogColorProperty& d) {
        // isVisibleTo tells whether the button would show with its dialog, leaving out whether the
        // dialog itself is on screen. The no-colour button is offered for the fill but not for the
        // line.
        EXPECT_FALSE(d.noColorButton()->isVisibleTo(&d));
        // A swatch is picked first so that the close box has something to discard; the result must
        // be no colour, not the picked or the former one.
        d.paletteSwatch(21)->clicked();
        d.reject();
    });
    t.window->getLineColorPanel()->clicked();
    EXPECT_FALSE(m.LineColor);
    EXPECT_EQ(t.window->getLineColorPanel()->getColor(), QColor(Qt::black));

    whenModal<DialogColorProperty>([](DialogColorProperty& d) {
        EXPECT_TRUE(d.noColorButton()->isVisibleTo(&d));
        d.paletteSwatch(5)->clicked();
        d.applyButton()->click();
    });
    t.window->getFillColorPanel()->clicked();
    EXPECT_EQ(m.FillColor, QColor(0, 0, 255));
    // The no-colour button takes effect and ends the dialog by itself, without Apply.
    whenModal<DialogColorProperty>([](DialogColorProperty& d) { d.noColorButton()->click(); });
    t.window->getFillColorPanel()->clicked();
    EXPECT_FALSE(m.FillColor);
    EXPECT_FALSE(t.window->getFillColorPanel()->getColor());

    // Bold is switched on beforehand to show that the dialog does not take it over: it opens with
    // bold off, and Apply writes that back.
    m.TextBold = true;
    whenModal<DialogFontProperty>([](DialogFontProperty& d) {
        EXPECT_FALSE(d.boldButton()->isChecked()) << "bold starts off";
        d.typeface()->setCurrentIndex(1);
        d.size()->setCurrentText(QStringLiteral("24"));
        d.italicButton()->click();
        d.applyButton()->click();
        d.closeButton()->click();
    });
    t.window->getFontPanel()->clicked();
    EXPECT_EQ(m.TYPE_FONT, DrawingManager::TYPE_FONT_MINCHO);
    EXPECT_EQ(m.TextSize, 24);
    EXPECT_FALSE(m.TextBold) << "apply without B clears bold";
    EXPECT_TRUE(m.TextItalic);
    EXPECT_EQ(m.LineColor, QColor(Qt::black));  // the font dialog's swatch: black for none
    EXPECT_TRUE(m.TextFont.italic());
    EXPECT_EQ(t.window->getFontPanel()->getTextFont(), m.TextFont);
}

// Saving to the server asks for a target and then for a layer name. Either format leads to one
// upload, while a cancelled name ends quietly, with no upload and no error.
TEST(DrawingWindow, ServerTargetUploadsUnlessTheNameIsCancelled) {
    struct Case {
        const char* name;
        bool clickType2;
        bool cancelName;
        std::size_t uploads;
    };
    for (const Case& k : {Case{"type1 chosen", false, false, 1}, Case{"type2 chosen", true, false, 1},
                          Case{"name cancelled", false, true, 0}}) {
        SCOPED_TRACE(k.name);
        Tools t;
        {
            // Gives the stack what the upload needs: a vector layer whose query block has a
            // drawing-tools part, and an address in the MRL. The mutex is freed at the end of the
            // block, before the window's own code runs.
            const mcutil::MutexLock held(t.panel.layers.mutex());
            QueryDataList& block =
                t.panel.layers.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0).procList->addQueryDataList();
            block.Name = u"up";
            block.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_DRAWINGTOOLS).Name = u"drawing";
            t.panel.layers.MRL->getURLList().push_back(u"localhost/map");
        }
        whenModal<DialogChooseData>([&k](DialogChooseData& d) {
            // Passing through LOCAL_ASCII is the way to choose Type2, as the format buttons are
            // disabled for the server target.
            if (k.clickType2) {
                d.target(DialogChooseData::LOCAL_ASCII)->click();
                d.format(DialogChooseData::TYPE2)->click();
            }
            d.target(DialogChooseData::BBS_SERV)->click();
            d.okButton()->click();
        });
        whenModal<DialogEditText>([&k](DialogEditText& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Enter layer name."));
            d.setEditText(QStringLiteral("mine"));
            (k.cancelName ? d.cancelButton() : d.okButton())->click();
        });
        // Nothing has been drawn, so Save would be disabled and the press would do nothing.
        t.window->button(FrameUserDrawing::BT_SAVE)->setEnabled(true);
        t.press(FrameUserDrawing::BT_SAVE);
        EXPECT_EQ(t.panel.uploads.size(), k.uploads);
        EXPECT_TRUE(t.panel.messages.errors.empty());
    }
}

TEST(DrawingWindow, DatabaseSaveClosesTheWindowOnlyWhenWritten) {
    Tools t;
    // A closed square of side 40, five points with the first repeated. It goes to the manager
    // directly, without the mouse, and repaint() follows so that Save is enabled and there is a
    // drawing to write.
    Polygon ring({10, 50, 50, 10, 10}, {10, 10, 50, 50, 10}, 5);
    t.manager().setRectData(ring);
    t.manager().repaint();
    QTemporaryDir dir;
    const auto chooseDatabase = [] {
        whenModal<DialogChooseData>([](DialogChooseData& d) {
            // The database target is already chosen when the dialog opens, so OK alone is enough.
            EXPECT_TRUE(d.target(DialogChooseData::LOCAL_PDB)->isChecked());
            d.okButton()->click();
        });
    };
    // The save-file dialog, cancelled: nothing happens.
    chooseDatabase();
    whenModal<QFileDialog>([](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Save PDB File"));
        static_cast<QDialog&>(d).reject();
    });
    t.press(FrameUserDrawing::BT_SAVE);
    EXPECT_EQ(t.panel.closed, 0);
    EXPECT_TRUE(t.panel.messages.errors.empty());

    QWidget* owner = nullptr;
    const auto saveAs = [&](const QString& path) {
        // Replaces the file dialog with a fixed answer. The path is captured by value because the
        // function stays set in the window after saveAs returns, and owner records which widget
        // the question was given.
        t.window->setPdbFileAsker([&owner, path](QWidget* w) {
            owner = w;
            return path;
        });
        chooseDatabase();
        t.press(FrameUserDrawing::BT_SAVE);
    };
    // The file's place is taken by a folder: the write fails, the window
    // and the drawing stay.
    ASSERT_TRUE(QDir(dir.path()).mkdir("x.pdb.PDB"));
    saveAs(dir.filePath("x.pdb"));
    EXPECT_EQ(owner, &t.panel.mainWindow);
    EXPECT_EQ(t.panel.messages.errors,
              std::vector<std::string>{"PDBファイルへの書込みに失敗しました"});
    EXPECT_EQ(t.panel.closed, 0);
    EXPECT_TRUE(t.window->isVisible());
    EXPECT_EQ(t.manager().drawingList.size(), 1u);

    ASSERT_TRUE(QDir(dir.path()).rmdir("x.pdb.PDB"));
    // With the folder gone the same path can be written, and now the window closes: the close
    // count goes from 0 to 1 only here.
    saveAs(dir.filePath("x.pdb"));
    const QByteArray file = readFile(dir.filePath("x.pdb.PDB"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(file, t.manager().pdbFile(QStringLiteral("x.pdb.PDB")));
    // The file begins with the name without the added ending, closed by a zero byte. The length 6
    // is given because QByteArray would otherwise stop at that zero and compare five bytes.
    EXPECT_EQ(file.left(6), QByteArray("x.pdb\0", 6));
    EXPECT_EQ(t.panel.closed, 1);
    EXPECT_FALSE(t.window->isVisible());
}

// On a text with characters outside the encoding, OK keeps the dialog open, leaves RESULT at
// cancel and puts the reason in the label. The next edit brings the prompt back.
TEST(DialogEditText, RefusesTextsThatShiftJisCannotHold) {
    const auto res = bundle();
    DialogEditText d(nullptr, *res, QStringLiteral("t"), QStringLiteral("Please enter some letters."));
    d.show();
    d.setEditText(QString::fromUtf8("서울"));
    d.okButton()->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.RESULT, DialogEditText::RESULT_CANCEL);
    EXPECT_EQ(d.label()->text(), QString::fromStdString(res->getString("Message_TextNotShiftJIS")));
    QTest::keyClick(d.field(), Qt::Key_Backspace);
    EXPECT_EQ(d.label()->text(), QStringLiteral("Please enter some letters."));
    // The circled digit is in the Windows form of Shift JIS but not in the basic JIS X 0208 set,
    // so this pins down that the wider form is accepted.
    d.setEditText(QString::fromUtf8("ソウル ①"));
    d.okButton()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.RESULT, DialogEditText::RESULT_OK);
}

// Fields, sliders and chosen colour have to stay in step whichever of them is changed; index 0 is
// red, 1 green and 2 blue.
TEST(DialogColorProperty, FieldsSlidersAndPalette) {
    const auto res = bundle();
    DialogColorProperty d(nullptr, *res, QColor(10, 20, 30), false);
    EXPECT_EQ(d.field(0)->text(), QStringLiteral("10"));
    EXPECT_EQ(d.slider(2)->value(), 30);
    d.slider(1)->setValue(200);
    EXPECT_EQ(d.field(1)->text(), QStringLiteral("200"));
    EXPECT_EQ(d.getChosenColor(), QColor(10, 200, 30));
    d.field(0)->setText(QStringLiteral(" 99 "));
    // setText() does not emit textEdited, which Qt keeps for typing, so the signal is sent by
    // hand. The spaces around 99 must not keep it from being read as a number.
    emit d.field(0)->textEdited(d.field(0)->text());
    EXPECT_EQ(d.slider(0)->value(), 99);
    EXPECT_EQ(d.getChosenColor(), QColor(99, 200, 30));
    // One field that is not a number leaves no chosen colour at all. Picking a palette swatch
    // refills the three fields and so recovers from it.
    d.field(2)->setText(QStringLiteral("x"));
    emit d.field(2)->textEdited(d.field(2)->text());
    EXPECT_FALSE(d.getChosenColor());
    d.paletteSwatch(26)->clicked();
    EXPECT_EQ(d.getChosenColor(), QColor(192, 92, 128));
    EXPECT_EQ(d.field(1)->text(), QStringLiteral("92"));

    // Without a starting colour the fields still show 0, but the swatch stays empty, which keeps
    // "no colour" apart from black.
    DialogColorProperty none(nullptr, *res, std::nullopt, true);
    EXPECT_FALSE(none.swatch()->getColor());
    EXPECT_EQ(none.field(0)->text(), QStringLiteral("0"));
}

// FormatType holds the format the user chose, while the buttons may show something else for the
// current target. ModalResult starts at 1 and turns 0 only when OK is clicked.
TEST(DialogChooseData, TargetsAndFormats) {
    const auto res = bundle();
    DialogChooseData d(nullptr, *res, false);
    EXPECT_EQ(d.ExportType, DialogChooseData::LOCAL_PDB);
    EXPECT_EQ(d.FormatType, DialogChooseData::TYPE1);
    EXPECT_EQ(d.ModalResult, 1);
    EXPECT_FALSE(d.format(DialogChooseData::TYPE1)->isEnabled());
    EXPECT_FALSE(d.format(DialogChooseData::TYPE2)->isEnabled());
    d.target(DialogChooseData::BBS_SERV)->click();
    EXPECT_EQ(d.ExportType, DialogChooseData::BBS_SERV);
    // The server target shows Type2 as a fixed setting without touching the choice, so going back
    // to LOCAL_ASCII shows Type1 again.
    EXPECT_FALSE(d.format(DialogChooseData::TYPE1)->isEnabled());
    EXPECT_TRUE(d.format(DialogChooseData::TYPE2)->isChecked());
    EXPECT_EQ(d.FormatType, DialogChooseData::TYPE1) << "shown, not chosen";
    d.target(DialogChooseData::LOCAL_ASCII)->click();
    EXPECT_TRUE(d.format(DialogChooseData::TYPE1)->isEnabled());
    EXPECT_TRUE(d.format(DialogChooseData::TYPE1)->isChecked());
    d.format(DialogChooseData::TYPE2)->click();
    EXPECT_EQ(d.FormatType, DialogChooseData::TYPE2);
    d.okButton()->click();
    EXPECT_EQ(d.ModalResult, 0);

    // The other layout offers the database target alone.
    DialogChooseData palm(nullptr, *res, true);
    EXPECT_TRUE(palm.target(DialogChooseData::LOCAL_PDB)->isChecked());
    EXPECT_FALSE(palm.target(DialogChooseData::BBS_SERV)->isEnabled());
    EXPECT_FALSE(palm.target(DialogChooseData::LOCAL_ASCII)->isEnabled());
}

// The curve window's options and the mouse on the canvas, step by step.
TEST(CurveWindow, GesturesThroughTheCanvas) {
    // One option chosen in the curve window, one gesture on the canvas, and the full list of
    // control points expected after it.
    struct Step {
        int action;  // the option chosen before the gesture
        std::vector<QPoint> gesture;
        std::vector<int> points;  // x, y of the control points afterwards
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A grab at (12, 12) catches the point at (10, 10), one at (13, 10) misses it, so a handle
    // reaches two pixels out. A caught point lands exactly under the pointer, at (50, 45), without
    // keeping the offset of the grab. With points at x = 10 and 12, a press at 11 lies on both and
    // takes the earlier one. Removal happens at the press, and the rest of that drag must leave
    // the other points alone.
    const std::vector<Case> cases = {
        {"add", {{0, {{10, 10}}, {10, 10}}, {0, {{40, 20}}, {10, 10, 40, 20}}}},
        {"move by its border",
         {{0, {{10, 10}}, {10, 10}}, {1, {{12, 12}, {30, 30}, {50, 45}}, {50, 45}}}},
        {"move misses", {{0, {{10, 10}}, {10, 10}}, {1, {{13, 10}, {50, 50}}, {10, 10}}}},
        {"overlap takes the first",
         {{0, {{10, 10}}, {10, 10}},
          {0, {{12, 10}}, {10, 10, 12, 10}},
          {1, {{11, 10}, {60, 60}}, {60, 60, 12, 10}}}},
        {"remove, then a drag moves nothing",
         {{0, {{10, 10}}, {10, 10}},
          {0, {{40, 40}}, {10, 10, 40, 40}},
          {2, {{40, 41}, {80, 80}}, {10, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tools t;
        t.press(FrameUserDrawing::BT_CURVE);
        // The curve window exists as soon as the press returns, placed directly below the tools
        // window.
        FrameCurveControl* w = t.window->getCurveWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), QPoint(t.window->frameGeometry().left(), t.window->frameGeometry().bottom() + 1));
        for (const Step& s : c.steps) {
            (s.action == 0 ? w->rb_Add : s.action == 1 ? w->rb_Move : w->rb_Remove)->click();
            drag(&t.panel.canvas, s.gesture);
            std::vector<int> now;
            for (const ControlPoint& p : t.manager().curveControl.points) {
                now.push_back(p.x);
                now.push_back(p.y);
            }
            EXPECT_EQ(now, s.points);
        }
        w->close();
        // After closing, wait until the tools window has dropped its pointer, and do not use w any
        // more; then the points are gone and the canvas has no tool.
        settle([&] { return t.window->getCurveWindow() == nullptr; });
        EXPECT_TRUE(t.manager().curveControl.points.empty());
        EXPECT_EQ(t.panel.canvas.getDrawingType(), DrawingManager::TYPE_DRAWING_NONE);
    }
}

// During a drag the old figure is removed by drawing it again in exclusive-or mode. After each
// move the canvas must equal one fresh draw of the current points, so any pixel left by an earlier
// position fails the test.
TEST(CurveWindow, ExclusiveOrDragLeavesThePictureOfACleanDraw) {
    Tools t;
    t.press(FrameUserDrawing::BT_CURVE);
    FrameCurveControl* w = t.window->getCurveWindow();
    QWidget* c = &t.panel.canvas;
    // Seven points make two cubic segments, 0 to 3 and 3 to 6. Index 3, at (220, 180), belongs to
    // both, so moving it changes both curves at once.
    const std::vector<QPoint> placed = {{20, 200}, {80, 120}, {160, 260}, {220, 180},
                                        {300, 100}, {360, 240}, {420, 200}};
    for (QPoint p : placed) drag(c, {p});
    // No shape has been recorded yet, so the map below the editor is plain white.
    const QImage frame = [&] {
        QImage image(c->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }();
    // What the editor shows: the map, then the handles and curve of points.
    const auto clean = [&](const std::vector<ControlPoint>& points, bool dragging) {
        QImage image = frame;
        QPainter g(&image);
        MapGraphics graphics(g);
        // The two branches follow the editor's two ways of drawing: exclusive-or against white
        // while a point is held, plain black otherwise. Pixels where lines cross can differ
        // between them, so the reference has to use the same way.
        if (dragging) {
            graphics.setColor(Qt::black);
            BezierCurve::drawControlPoint(graphics, points, true, Qt::white);
            BezierCurve::drawBezier(graphics, BezierCurve::getBezierPolygon(points), true, Qt::white);
        } else {
            BezierCurve::drawControlPoint(graphics, points, false, Qt::black);
            BezierCurve::drawBezier(graphics, BezierCurve::getBezierPolygon(points), false, Qt::black);
        }
        return image;
    };
    w->rb_Move->click();
    QTest::mousePress(c, Qt::LeftButton, {}, {220, 180});  // the shared end point
    for (QPoint p : {QPoint(240, 150), QPoint(100, 300), QPoint(230, 170)}) {
        moveTo(c, p, Qt::LeftButton);
        std::vector<ControlPoint> now = t.manager().curveControl.points;
        EXPECT_EQ(now[3].x, p.x());
        EXPECT_EQ(t.panel.canvas.screenImage(), clean(now, true)) << "while dragging to " << p.x();
    }
    QTest::mouseRelease(c, Qt::LeftButton, {}, {230, 170});
    // Releasing the button must switch the picture to the plain drawing, even though the points
    // have not moved since the last step.
    EXPECT_EQ(t.panel.canvas.screenImage(), clean(t.manager().curveControl.points, false));
    w->close();
    settle([&] { return t.window->getCurveWindow() == nullptr; });
    EXPECT_EQ(t.objects(), 2);  // two segments
}

// Closes the tools window with a curve still in progress. The curve window has to vanish with it
// and its points be dropped; the canvas is checked for its idle function once the window object is
// destroyed.
TEST(DrawingWindow, ClosingEndsUserDrawing) {
    Tools t;
    EXPECT_EQ(t.panel.canvas.getFunction(), FunctionHandler::FUNCTION_USERDRAWING);
    t.press(FrameUserDrawing::BT_CURVE);
    drag(&t.panel.canvas, {{10, 10}});
    t.window->close();
    EXPECT_EQ(t.panel.closed, 1);
    // Accepts a curve window that is already gone as well as one that is hidden and not yet
    // released.
    EXPECT_EQ(t.window->getCurveWindow() == nullptr || !t.window->getCurveWindow()->isVisible(), true);
    EXPECT_TRUE(t.manager().curveControl.points.empty());
    t.window.reset();
    EXPECT_EQ(t.panel.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
}

// Pictures of every window in both layouts and both languages, for people
// to look at.
TEST(DrawingWindow, Screenshots) {
    QDir().mkpath(QStringLiteral(UI_SCREENSHOT_DIR));
    // Events are processed between show() and grab() so that layout and first painting are done.
    // Only a picture that cannot be saved fails the test; how it looks is left to the viewer.
    const auto save = [](QWidget& w, const QString& name) {
        w.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QStringLiteral(UI_SCREENSHOT_DIR "/") + name + ".png"));
    };
    for (auto [language, tag] : {std::pair{QLocale::English, "en"}, std::pair{QLocale::Japanese, "ja"}}) {
        for (bool palm : {false, true}) {
            const QString suffix = QString::fromLatin1(tag) + (palm ? "-palm" : "");
            Tools t(palm, language);
            const ResourceBundle& res = *t.resources;
            save(*t.window, "FrameUserDrawing-" + suffix);
            DialogChooseData choose(nullptr, res, palm);
            save(choose, "DialogChooseData-" + suffix);
            // The curve tool is disabled in this layout, so there is no curve window to open, and
            // the remaining dialogs are pictured once per language.
            if (palm) continue;
            t.press(FrameUserDrawing::BT_CURVE);
            save(*t.window->getCurveWindow(), "FrameCurveControl-" + suffix);
            DialogEditText text(nullptr, res, QString::fromStdString(res.getString("Title_EditHyperLink")),
                                QString::fromStdString(res.getString("Label_DrawingHyperLink")));
            text.setEditText(QStringLiteral("http://"));
            save(text, "DialogEditText-" + suffix);
            DialogColorProperty color(nullptr, res, QColor(255, 128, 0), true);
            save(color, "DialogColorProperty-" + suffix);
            DialogFontProperty font(nullptr, res, t.manager(), {});
            save(font, "DialogFontProperty-" + suffix);
        }
    }
}

// The drawing tools on a virtual X display against map-server on loopback:
// every shape drawn with real mouse input (xdotool), the curve edited in the
// curve window, each export saved and read back, the upload served back as
// a layer, the real program's Palm drawing tools with the main panel's
// database save, and the real program started on the board's host page,
// whose request list window opens the full tools. The small dialogs the tools ask (text, target, file) are
// answered through their widgets. Skipped where Xvfb, xdotool or
// ImageMagick's import is missing. Screenshots stay in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ProgramProcess.h"
#include "XvfbDisplay.h"
#include "app/AppPreference.h"
#include "app/ConnectionControl.h"
#include "app/Main.h"
#include "app/PasswordProtector.h"
#include "app/RequestCounter.h"
#include "app/ZipExtractor.h"
#include "draw/DrawingManager.h"
#include "parser/LayerDocument.h"
#include "platform/credentials.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "resources/ResourceBundle.h"
#include "ui/DrawingDialogs.h"
#include "ui/FrameCurveControl.h"
#include "ui/FrameMap.h"
#include "ui/FrameUserDrawing.h"
#include "ui/ImageButton.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelOrvessa.h"
#include "ui/PanelStatus.h"
#include "util/Console.h"
#include "util/Mutex.h"

namespace {

XvfbDisplay& display() {
    static XvfbDisplay xvfb;
    return xvfb;
}
// Before main makes the application object.
const bool kDisplay = display().ok();

bool toolsPresent() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty();
}

int xdotool(const QStringList& arguments) {
    return XvfbDisplay::run(QStringLiteral("xdotool"), arguments);
}

QString screenshot(const QString& window, const QString& name) {
    const QString path = QDir(QStringLiteral(UI_TEST_OUTPUT)).filePath(name + QStringLiteral(".png"));
    XvfbDisplay::run(QStringLiteral("import"), {QStringLiteral("-window"), window, path});
    return path;
}

QString shot(const QWidget& w, const QString& name) {
    return screenshot(QString::number(w.winId()), name);
}

// Clicks at a place of a widget with the real pointer; the pause keeps two
// clicks from making a double-click.
void click(const QWidget& w, QPoint at) {
    const QPoint p = w.mapToGlobal(at);
    xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    QTest::qWait(450);
}

void click(const QWidget& w) { click(w, w.rect().center()); }

void drag(const QWidget& w, QPoint from, QPoint to) {
    const QPoint a = w.mapToGlobal(from);
    const QPoint b = w.mapToGlobal(to);
    const QPoint middle = (a + b) / 2;
    xdotool({"mousemove", QString::number(a.x()), QString::number(a.y()), "mousedown", "1",
             "mousemove", QString::number(middle.x()), QString::number(middle.y()), "mousemove",
             QString::number(b.x()), QString::number(b.y()), "mouseup", "1"});
    QTest::qWait(450);
}

template <class W>
W* openWindow() {
    W* found = nullptr;
    // What was found is checked by the caller.
    [[maybe_unused]] const bool arrived = QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<W*>(w); f != nullptr && f->isVisible()) found = f;
            return found != nullptr;
        },
        5000);
    return found;
}

// Answers the modal dialogs as they come, in order. Each answer looks at
// the dialog on top and says whether it was its dialog.
class DialogAnswers {
  public:
    using Answer = std::function<bool(QWidget&)>;
    DialogAnswers() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || m_answers.empty() || !dialog->isVisible()) return;
            Answer answer = m_answers.front();
            if (answer(*dialog)) m_answers.pop_front();
        });
        m_timer.start(100);
    }
    DialogAnswers& then(Answer a) {
        m_answers.push_back(std::move(a));
        return *this;
    }
    bool waitAnswered() {
        return QTest::qWaitFor([this] { return m_answers.empty(); }, 15000);
    }

    static Answer text(const QString& text) {
        return [text](QWidget& w) {
            auto* d = dynamic_cast<DialogEditText*>(&w);
            if (d == nullptr) return false;
            d->field()->setText(text);
            d->okButton()->click();
            return true;
        };
    }
    static Answer target(int exportType, int formatType = 0) {
        return [=](QWidget& w) {
            auto* d = dynamic_cast<DialogChooseData*>(&w);
            if (d == nullptr) return false;
            d->target(exportType)->click();
            if (formatType != 0) d->format(formatType)->click();
            d->okButton()->click();
            return true;
        };
    }
    static Answer file(const QString& path) {
        return [path](QWidget& w) {
            auto* d = dynamic_cast<QFileDialog*>(&w);
            if (d == nullptr) return false;
            // The name typed into the dialog's field, then Save.
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (field == nullptr) return false;
            field->setText(path);
            QMetaObject::invokeMethod(d, "accept");
            return true;
        };
    }

  private:
    QTimer m_timer;
    std::deque<Answer> m_answers;
};

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The kinds and texts of group 0's objects; a line reads back as a stroked
// polyline, so it is listed as one.
std::vector<std::pair<int, std::u16string>> kinds(const DrawingDataList& list) {
    std::vector<std::pair<int, std::u16string>> out;
    const SVGNode& group = *list.getGroup(0);
    for (int i = 0; i < group.getObjectSize(); ++i) {
        const SVGObject& o = *group.getObject(i);
        out.emplace_back(o.TYPE == SVGObject::PATH_LINE ? SVGObject::POLYLINE_STROKE : o.TYPE,
                         o.Text.value_or(u""));
    }
    return out;
}

std::vector<std::pair<int, std::u16string>> builtKinds(const QByteArray& document) {
    BuiltDocument built = buildDocument(
        std::string_view(document.constData(), static_cast<std::size_t>(document.size())), 0,
        mcutil::Console::none());
    if (!built.drawingList || built.drawingList->getGroupSize() == 0) return {};
    return kinds(*built.drawingList);
}

// The Perl reader of Palm databases on a file, its output.
QString readPdb(const QString& path) {
    QProcess perl;
    perl.start(QStringLiteral("perl"), {QStringLiteral(DRAW_TEST_DATA "/readpdb.pl"), path});
    if (!perl.waitForFinished(30000)) return QStringLiteral("perl did not end: ") + perl.errorString();
    return QString::fromUtf8(perl.readAllStandardOutput() + perl.readAllStandardError());
}

// map-server on a free loopback port, its output in a folder of its own;
// ended by its PID.
class MapServer {
  public:
    MapServer()
        : m_process({MAP_SERVER_PATH, "--port=0"}, {}, "",
                    m_dir.filePath("map-server.log").toStdString()) {
        // What was found is checked by the caller.
        address = QString::fromStdString(listeningAddress(m_process));
    }
    std::string log() const {
        return ConnectionControl().getConnection(address.toStdString() + "/log", false).toStdString();
    }
    QString address;

  private:
    QTemporaryDir m_dir;
    ProgramProcess m_process;
};

struct Language {
    const char* name;
    QLocale locale;
    const char* text;
};

void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

class DrawingToolsOnX11 : public ::testing::TestWithParam<Language> {
  protected:
    void SetUp() override {
        if (!kDisplay || !toolsPresent()) GTEST_SKIP() << "needs Xvfb, xdotool and import";
        ASSERT_TRUE(m_dir.isValid());
        m_oldCurrent = QDir::currentPath();
        // The tools save their files in the working folder.
        QDir::setCurrent(m_dir.path());
        Main::IsEmbedded = false;
        Main::FSP = "/";
        Main::app_path = m_dir.path().toStdString();
        Main::Resources = ResourceBundle::forLocale(GetParam().locale);
        auto protector = std::make_shared<PasswordProtector>(
            platform::fileCredentialStore(m_dir.filePath("keys").toStdString()));
        Main::prefer = std::make_unique<AppPreference>(false, Main::app_path, nullptr, protector);
    }
    void TearDown() override {
        m_frame.reset();
        Main::prefer.reset();
        Main::Resources.reset();
        QDir::setCurrent(m_oldCurrent);
    }
    QString text(const char* key) const {
        return QString::fromStdString(Main::Resources->getString(key));
    }
    QString name(const char* what) const {
        return QStringLiteral("drawing-x11-%1-%2").arg(QLatin1String(GetParam().name), QLatin1String(what));
    }
    // Waits until every request has ended and the status says so.
    bool finished(PanelOrvessa& p) const {
        return QTest::qWaitFor(
            [&] {
                return p.requestCounter().count() == 0 &&
                       p.statusLine()->message() == text("Proces_finished");
            },
            30000);
    }

    QTemporaryDir m_dir;
    QString m_oldCurrent;
    std::unique_ptr<FrameMap> m_frame;
};

TEST_P(DrawingToolsOnX11, EveryShapeEveryExportAndTheUploadComingBack) {
    const MapServer server;
    ASSERT_FALSE(server.address.isEmpty()) << "map-server did not start";
    m_frame = std::make_unique<FrameMap>(false);
    m_frame->resize(551, 398);
    m_frame->move(0, 0);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    PanelOrvessa& panel = *m_frame->getOrvessaPanel();
    // The board: the latest upload on top (nothing yet), the board layer
    // whose query carries the drawing, the sea and land.
    panel.newConnection(server.address + QStringLiteral("/mrl/board.mrl"));
    ASSERT_TRUE(finished(panel)) << panel.statusLine()->message().toStdString();

    // Opened as the request list window opens them: in the panel's mode,
    // here normal mode with every tool.
    panel.openDialogUserDrawing(m_frame.get());
    FrameUserDrawing* tools = openWindow<FrameUserDrawing>();
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
    EXPECT_EQ(tools->windowTitle(), text("Title_DialogUserDrawing"));
    EXPECT_GE(tools->geometry().left(), m_frame->geometry().right()) << "beside the map window";
    DrawingManager& drawing = tools->getDrawingManager();
    using F = FrameUserDrawing;
    EXPECT_FALSE(tools->button(F::BT_SAVE)->isEnabled()) << "nothing to save yet";
    PanelDrawing& canvas = panel.getPanelDrawing();
    DialogAnswers answers;

    click(*tools->button(F::BT_LINE));
    for (QPoint p : {QPoint(40, 60), QPoint(140, 60), QPoint(140, 60)}) click(canvas, p);
    click(*tools->button(F::BT_POLYGON));
    for (QPoint p : {QPoint(40, 100), QPoint(110, 90), QPoint(80, 150), QPoint(80, 150)})
        click(canvas, p);
    click(*tools->button(F::BT_RECT));
    click(canvas, {160, 90});
    click(canvas, {240, 150});
    click(*tools->button(F::BT_CIRCLE));
    click(canvas, {320, 120});
    click(canvas, {350, 120});
    click(*tools->button(F::BT_TEXT));
    answers.then(DialogAnswers::text(QString::fromUtf8(GetParam().text)));
    click(canvas, {60, 200});
    ASSERT_TRUE(answers.waitAnswered());
    click(*tools->button(F::BT_HYPERLINK));
    answers.then(DialogAnswers::text(QStringLiteral("http://example.org/?a=1&b=2")));
    drag(canvas, {400, 60}, {480, 130});
    ASSERT_TRUE(answers.waitAnswered());
    QTest::qWait(300);
    EXPECT_EQ(drawing.drawingList.size(), 6u);

    // The curve: five points added, the second moved, the fifth removed,
    // then Close records the one segment of four.
    click(*tools->button(F::BT_CURVE));
    FrameCurveControl* curve = openWindow<FrameCurveControl>();
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(curve));
    EXPECT_EQ(curve->geometry().top(), tools->frameGeometry().bottom() + 1) << "below the tools";
    for (QPoint p : {QPoint(260, 300), QPoint(300, 250), QPoint(350, 320), QPoint(400, 270),
                     QPoint(450, 300)})
        click(canvas, p);
    click(*curve->rb_Move);
    drag(canvas, {300, 250}, {300, 220});
    click(*curve->rb_Remove);
    click(canvas, {450, 300});
    shot(*curve, name("curve-window"));
    shot(*tools, name("tools"));
    click(*curve->bt_close);
    QTest::qWait(300);
    ASSERT_EQ(drawing.drawingList.size(), 7u);
    const QString path = drawing.drawingList.back().markup;
    EXPECT_EQ(path.count(QLatin1Char('c')), 1) << path.toStdString() << ": one segment";
    EXPECT_TRUE(tools->button(F::BT_SAVE)->isEnabled());
    shot(*m_frame, name("map"));

    std::vector<std::pair<int, std::u16string>> drawn;
    {
        const mcutil::MutexLock held(panel.getLayerManager().mutex());
        drawn = kinds(*panel.getLayerManager().getLayerDataList(0)->drawList);
    }
    // A line, polygon, rectangle, circle, text, link area and curve: one
    // object each, the link's stroked in the link colour.
    ASSERT_EQ(drawn.size(), 7u);
    EXPECT_EQ(drawn[3].first, SVGObject::CIRCLE_STROKE);
    EXPECT_EQ(drawn[4], std::make_pair(SVGObject::TEXT, QString::fromUtf8(GetParam().text).toStdU16String()));
    EXPECT_EQ(drawn[6].first, SVGObject::PATH_CURVE);

    // Type2: one document that reads back as the drawing.
    answers.then(DialogAnswers::target(DialogChooseData::LOCAL_ASCII, DialogChooseData::TYPE2));
    click(*tools->button(F::BT_SAVE));
    ASSERT_TRUE(answers.waitAnswered());
    const QByteArray type2 = readFile(m_dir.filePath(DrawingManager::DRAWING_FILE));
    ASSERT_FALSE(type2.isEmpty());
    EXPECT_EQ(builtKinds(type2), drawn);

    // Type1: the description, then the same drawing.
    answers.then(DialogAnswers::target(DialogChooseData::LOCAL_ASCII, DialogChooseData::TYPE1));
    click(*tools->button(F::BT_SAVE));
    ASSERT_TRUE(answers.waitAnswered());
    QTest::qWait(200);
    const QByteArray type1 = readFile(m_dir.filePath(DrawingManager::TYPE1_FILE));
    ZipExtractor zip;
    zip.extract(type1);
    ASSERT_EQ(zip.getListCount(), 2);
    EXPECT_EQ(*zip.getName(0), u"USERDRAWING.OVSL");
    EXPECT_EQ(*zip.getName(1), u"USERDRAWING.OVSD");
    EXPECT_EQ(builtKinds(*zip.getBytes(1)), drawn);

    // The upload goes to the board's query; a reload shows it as the top
    // map layer, in the same place as the drawing.
    answers.then(DialogAnswers::target(DialogChooseData::BBS_SERV))
        .then(DialogAnswers::text(QStringLiteral("sketch")));
    click(*tools->button(F::BT_SAVE));
    ASSERT_TRUE(answers.waitAnswered());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.log().find("POST /board/board.ovsd?req=query.post") != std::string::npos; },
        20000))
        << server.log();
    ASSERT_TRUE(finished(panel));
    click(*panel.button(PanelOrvessa::RELOAD));
    ASSERT_TRUE(finished(panel));
    std::vector<std::pair<int, std::u16string>> served;
    {
        const mcutil::MutexLock held(panel.getLayerManager().mutex());
        LayerDataList* top = panel.getLayerManager().getLayerDataList(1);
        ASSERT_NE(top, nullptr);
        EXPECT_NE(top->URLString.find(u"/board/latest.ovsa"), std::u16string::npos);
        served = kinds(*top->drawList);
        // Asked for the map's view, though it had no document before.
        EXPECT_EQ(top->layerTrans.getViewCoordinates(),
                  panel.getLayerManager().getLayerDataList(2)->layerTrans.getViewCoordinates());
        // Without the user's own layer, the served one shows the drawing.
        panel.getLayerManager().getLayerDataList(0)->drawingLayer->setVisible(false);
    }
    EXPECT_EQ(served, drawn) << "the upload came back as a layer";
    canvas.repaintMap();
    QTest::qWait(300);
    shot(*m_frame, name("map-upload-served"));

    // The database file: ".PDB" added, the name kept; the window closes.
    answers.then(DialogAnswers::target(DialogChooseData::LOCAL_PDB))
        .then(DialogAnswers::file(m_dir.filePath(QStringLiteral("board.pdb"))));
    click(*tools->button(F::BT_SAVE));
    ASSERT_TRUE(answers.waitAnswered());
    const QString pdb = m_dir.filePath(QStringLiteral("board.pdb.PDB"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pdb); }, 10000));
    const QString read = readPdb(pdb);
    EXPECT_TRUE(read.startsWith(QStringLiteral("name=board.pdb\nattributes=0 version=0\ntype=TmpD creator=OvSd\n")))
        << read.toStdString();
    // The user drawing first, then every map layer: the served upload
    // holds the same text.
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_TRUE(read.contains(QRegularExpression(QStringLiteral("\ndocument 0 bytes=[0-9]+ text=") + text + QStringLiteral("\ndocument 1 bytes=[0-9]+ text=") + text + QStringLiteral("\n"))))
        << read.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return openWindow<FrameUserDrawing>() == nullptr; }, 5000))
        << "the tools close after the database is written";
}

// The standard output of a helper on the display.
QString xOutput(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A visible window of the program whose name is `title`, its id and place.
struct XWindow {
    QString id;
    QPoint at;
};

XWindow findWindow(const QString& title) {
    XWindow w;
    // What was found is checked by the caller.
    [[maybe_unused]] const bool arrived = QTest::qWaitFor(
        [&] {
            w.id = xOutput({"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"})
                       .section(QLatin1Char('\n'), 0, 0);
            return !w.id.isEmpty();
        },
        10000);
    if (w.id.isEmpty()) return w;
    const QString shell = xOutput({"getwindowgeometry", "--shell", w.id});
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("X=(-?[0-9]+)")).match(shell);
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("Y=(-?[0-9]+)")).match(shell);
    w.at = QPoint(x.captured(1).toInt(), y.captured(1).toInt());
    return w;
}

void clickAt(const XWindow& w, QPoint p) {
    xdotool({"mousemove", QString::number(w.at.x() + p.x()), QString::number(w.at.y() + p.y()), "click", "1"});
    QTest::qWait(450);
}

// The real program in Palm mode: the toolbar's Drawing Tools give the
// handheld's tools; what is drawn goes into the main panel's database save.
TEST(PalmDrawingToolsOnX11, TheProgramDrawsAndSavesTheDatabase) {
    if (!kDisplay || !toolsPresent()) GTEST_SKIP() << "needs Xvfb, xdotool and import";
    const MapServer server;
    ASSERT_FALSE(server.address.isEmpty()) << "map-server did not start";
    const QTemporaryDir work;
    const std::string home = work.path().toStdString();
    ProgramProcess client(
        {MAPCLIENT_PATH, "-palm", server.address.toStdString() + "/mrl/board.mrl"},
        {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8", "HOME=" + home, "QT_QPA_PLATFORM=xcb"}, home,
        home + "/mapclient.log");
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const XWindow map = findWindow(QStringLiteral("Orvessa Client [ Palm Mode ]"));
    ASSERT_FALSE(map.id.isEmpty());
    // The second toolbar row: Drawing Tools, Save, Exit at columns 6 to 8.
    const auto toolbar = [](int column) { return QPoint(3 + 25 * column + 12, 4 + 25 + 12); };
    clickAt(map, toolbar(6));
    const XWindow tools = findWindow(QStringLiteral("Drawing Tools"));
    ASSERT_FALSE(tools.id.isEmpty());
    EXPECT_EQ(tools.at, map.at + QPoint(235, 0)) << "beside the map window";
    // Line, rectangle and text at x 31, 81 and 156 of the tool bar.
    const auto tool = [](int x) { return QPoint(x + 12, 16); };
    clickAt(tools, tool(31));
    for (QPoint p : {QPoint(30, 120), QPoint(120, 120), QPoint(120, 120)}) clickAt(map, p);
    clickAt(tools, tool(81));
    clickAt(map, {130, 150});
    clickAt(map, {200, 210});
    clickAt(tools, tool(156));
    clickAt(map, {60, 180});
    const XWindow edit = findWindow(QStringLiteral("Enter Letters"));
    ASSERT_FALSE(edit.id.isEmpty());
    clickAt(edit, {228, 41});
    xdotool({"type", "--delay", "30", "Tokyo"});
    clickAt(edit, {185, 80});
    screenshot(map.id, QStringLiteral("drawing-x11-palm-map"));
    screenshot(tools.id, QStringLiteral("drawing-x11-palm-tools"));

    clickAt(map, toolbar(7));
    const XWindow save = findWindow(QStringLiteral("Save PDB File"));
    ASSERT_FALSE(save.id.isEmpty());
    clickAt(save, {311, 358});
    xdotool({"type", "--delay", "20", "palm drawing"});
    xdotool({"key", "Return"});
    const QString pdb = QDir(work.path()).filePath(QStringLiteral("palm drawing.PDB"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pdb); }, 10000)) << client.output();
    const QString read = readPdb(pdb);
    EXPECT_TRUE(read.startsWith(QStringLiteral("name=palm drawing\n"))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("\ndocument 0 bytes="))) << read.toStdString();
    EXPECT_TRUE(read.section(QStringLiteral("\ndocument 0 "), 1).section(QLatin1Char('\n'), 0, 0).endsWith(
        QStringLiteral("text=Tokyo")))
        << read.toStdString();

    clickAt(map, toolbar(8));
    const int status = client.waitExit(std::chrono::seconds(15));
    const std::string console = client.output();
    EXPECT_NE(status, -1) << "the program ends";
    EXPECT_EQ(status, 0) << console.substr(console.size() - std::min<size_t>(console.size(), 3000));
}

// The real program started on the board's host page: the request list
// window's Draw Tool button gives the full tools in the normal layout; a
// circle drawn with the pointer is uploaded to the board and comes back as
// its top layer after Reload.
TEST(BoardDrawToolOnX11, TheHostPagesDrawToolDrawsACircleAndUploadsIt) {
    if (!kDisplay || !toolsPresent()) GTEST_SKIP() << "needs Xvfb, xdotool and import";
    const MapServer server;
    ASSERT_FALSE(server.address.isEmpty()) << "map-server did not start";
    const QTemporaryDir work;
    const std::string home = work.path().toStdString();
    const QString page = server.address + QStringLiteral("/host/board-en.html");
    ProgramProcess client({MAPCLIENT_PATH, "--page", page.toStdString()},
                          {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8", "HOME=" + home, "QT_QPA_PLATFORM=xcb"},
                          home, home + "/mapclient.log");
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const XWindow area = findWindow(page);
    ASSERT_FALSE(area.id.isEmpty()) << client.output();
    // The normal layout's one toolbar row: Reload and MRL at columns 9
    // and 10.
    const auto toolbar = [](int column) { return QPoint(3 + 25 * column + 12, 16); };
    clickAt(area, toolbar(10));
    const XWindow mrl = findWindow(QStringLiteral("MRL"));
    ASSERT_FALSE(mrl.id.isEmpty()) << client.output();
    // Row 2 is the board layer (row 1 the empty latest upload); its
    // buttons are the upload's query, then the drawing tools.
    clickAt(mrl, {60, 35 + 2 * 14});
    screenshot(mrl.id, QStringLiteral("drawing-x11-board-mrl"));
    clickAt(mrl, {305, 56});
    const XWindow tools = findWindow(QStringLiteral("Drawing Tools"));
    ASSERT_FALSE(tools.id.isEmpty()) << client.output();
    EXPECT_EQ(tools.at.x(), mrl.at.x()) << "below the request list window";

    // The circle tool (x 106 of the tool bar): centre, then a point of the
    // rim 40 pixels away, on the map's lower right, which the two windows
    // leave free.
    const auto tool = [](int x) { return QPoint(x + 12, 16); };
    clickAt(tools, tool(106));
    clickAt(area, {530, 340});
    clickAt(area, {570, 340});
    screenshot(area.id, QStringLiteral("drawing-x11-board-circle"));
    screenshot(tools.id, QStringLiteral("drawing-x11-board-tools"));

    // Save (x 263) to the board server: the target, then the layer name.
    clickAt(tools, tool(263));
    const XWindow target = findWindow(QStringLiteral("Export Data"));
    ASSERT_FALSE(target.id.isEmpty()) << client.output();
    clickAt(target, {30, 35});
    clickAt(target, {157, 111});
    const XWindow name = findWindow(QStringLiteral("Enter layer name."));
    ASSERT_FALSE(name.id.isEmpty()) << client.output();
    clickAt(name, {228, 41});
    xdotool({"type", "--delay", "30", "circle"});
    clickAt(name, {185, 80});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.log().find("POST /board/board-en.ovsd?req=query.post") != std::string::npos; },
        20000))
        << server.log() << client.output();
    const QByteArray latest = ConnectionControl().getConnection(server.address.toStdString() + "/board/latest.ovsa", false);
    ZipExtractor zip;
    zip.extract(latest);
    ASSERT_GE(zip.getListCount(), 1);
    const auto served = builtKinds(*zip.getBytes(zip.getListCount() - 1));
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].first, SVGObject::CIRCLE_STROKE);

    // Reload asks the board again and gets the upload as its top layer.
    const int finished = count(client.output(), "Process finished.");
    const int asked = count(server.log(), "GET /board/latest.ovsa?");
    clickAt(area, toolbar(9));
    EXPECT_TRUE(client.waitFor("Process finished.", finished + 1)) << client.output();
    EXPECT_EQ(count(server.log(), "GET /board/latest.ovsa?"), asked + 1) << server.log();
    screenshot(area.id, QStringLiteral("drawing-x11-board-reloaded"));
}

INSTANTIATE_TEST_SUITE_P(Languages, DrawingToolsOnX11,
                         ::testing::Values(Language{"en", QLocale(QLocale::English), "Tokyo"},
                                           Language{"ja", QLocale(QLocale::Japanese), "東京駅"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The real mapclient program under Xvfb, connected to map-server on a
// loopback port and driven with xdotool: start in Palm mode, the help
// argument, Zoom In, Stop on a stalled load, Exit, and a Japanese tool tip.
// Skipped where Xvfb, xdotool or ImageMagick's import is missing. The
// screenshots stay in the build folder for people to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "ProgramProcess.h"
#include "app/ConnectionControl.h"

namespace {

using namespace std::chrono_literals;

// One map-server and one X display serve all tests of this fixture, while each test gets its own
// work folder and starts its own client. The statics stay empty when a tool is missing, and SetUp
// then skips before it looks at them.
class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("import")) return;
        s_dir = std::make_unique<QTemporaryDir>();
        const std::string dir = s_dir->path().toStdString();
        // Port 0 lets the system choose a free port, so the address has to be learnt from the
        // running server on the next line.
        s_server = std::make_unique<ProgramProcess>(
            std::vector<std::string>{MAP_SERVER_PATH, "--port=0"}, std::vector<std::string>{}, "",
            dir + "/map-server.log");
        s_address = listeningAddress(*s_server);
        s_display = startXvfb(s_xvfb, "800x600x24", dir + "/xvfb.log");
    }
    // Both processes go before the folder, since their logs are written in it.
    static void TearDownTestSuite() {
        s_xvfb.reset();
        s_server.reset();
        s_dir.reset();
    }
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("import"))
            GTEST_SKIP() << "needs Xvfb, xdotool, import";
        // A failed assertion in SetUp keeps the test body from running, so the tests can rely on
        // both strings being filled.
        ASSERT_FALSE(s_address.empty()) << "map-server did not start";
        ASSERT_FALSE(s_display.empty()) << "Xvfb did not start";
        m_work = std::make_unique<QTemporaryDir>();
    }

    // Starts the client on the virtual display with the test's own folder as HOME, so nothing
    // saved there by one test reaches another. LC_ALL is set along with LANG because it would
    // override LANG if it held something else.
    std::unique_ptr<ProgramProcess> start(const std::vector<std::string>& args,
                                          const std::string& lang = "en_US.UTF-8") {
        std::vector<std::string> argv{MAPCLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string work = m_work->path().toStdString();
        return std::make_unique<ProgramProcess>(
            argv,
            std::vector<std::string>{"DISPLAY=" + s_display, "LANG=" + lang, "LC_ALL=" + lang,
                                     "QT_QPA_PLATFORM=xcb", "HOME=" + work},
            work, work + "/mapclient.log");
    }
    // The DISPLAY assignment stands in front of the command, so it holds for that one command and
    // the test's own environment is untouched.
    std::string x(const std::string& command) const {
        return shell("DISPLAY=" + s_display + " " + command);
    }
    // The client's window, waiting for it to be mapped.
    std::string window(const std::string& title) const {
        // 200 tries with 50 ms between them give the window at least 10 seconds to appear; after
        // that the result is empty, which callers check.
        for (int i = 0; i < 200; ++i) {
            // xdotool takes the name as a regular expression, so callers escape the brackets in a
            // title; the anchors keep longer titles from matching.
            std::string id = x("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
            // xdotool prints one id per line and the first is taken. Without a line end nothing
            // was found yet.
            if (const size_t nl = id.find('\n'); nl != std::string::npos) return id.substr(0, nl);
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }
    // The position counts from the window's top left corner, as button() gives it, so it does not
    // matter where the window lies on the screen.
    void click(const std::string& id, int x0, int y0) const {
        x("xdotool mousemove --window " + id + " " + std::to_string(x0) + " " + std::to_string(y0) +
          " click 1");
    }
    // The picture is read back from the saved file; if import wrote nothing readable, the result
    // is a null image with size 0 x 0. Each name needs to be unique, or a later shot replaces an
    // earlier one.
    QImage shot(const std::string& id, const std::string& name) const {
        const std::string path = std::string(UI_TEST_OUTPUT) + "/" + name + ".png";
        x("import -window " + id + " " + path);
        return QImage(QString::fromStdString(path));
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::unique_ptr<ProgramProcess> s_server;
    static inline std::unique_ptr<ProgramProcess> s_xvfb;
    static inline std::string s_address;
    static inline std::string s_display;
    std::unique_ptr<QTemporaryDir> m_work;
};

// The middle of the toolbar button in Palm mode's resize layout: rows from
// y 4, 25 apart; columns from x 3, 25 apart.
QPoint button(int row, int column) {
    // The 12 leads from a button's corner to about its middle: button(1, 8) is x 3 + 200 + 12 =
    // 215, y 4 + 25 + 12 = 41.
    return {3 + 25 * column + 12, 4 + 25 * row + 12};
}

// How many colours the map canvas of a Palm window shows.
int canvasColours(const QImage& window) {
    // Starting at y 70 leaves out both toolbar rows, which end near y 54, and the margins leave
    // out the window's edges. Every third pixel is enough to tell a map from a plain canvas.
    std::set<QRgb> colours;
    for (int y = 70; y < window.height() - 30; y += 3)
        for (int x = 10; x < window.width() - 10; x += 3) colours.insert(window.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST_F(WindowTest, PalmWindowConnectsZoomsAndExits) {
    auto client = start({"-PALM", s_address + "/mrl/japan.mrl"});
    ASSERT_TRUE(client->waitFor("Process finished.")) << client->output();
    const std::string id = window("Orvessa Client \\[ Palm Mode \\]");
    ASSERT_FALSE(id.empty()) << client->output();
    EXPECT_NE(x("xdotool getwindowgeometry " + id).find("Geometry: 235x301"), std::string::npos);
    // The finished message can come before the last paint reaches the screen, so the shot waits a
    // little.
    std::this_thread::sleep_for(300ms);
    const QImage before = shot(id, "window-palm-en");
    ASSERT_EQ(before.size(), QSize(235, 301));
    // The buttons begin at x 3, y 4, so this pixel shows the bare toolbar.
    EXPECT_EQ(before.pixel(2, 2), qRgb(198, 198, 198)) << "toolbar face";
    EXPECT_GT(canvasColours(before), 5) << "a map is painted";
    const std::string console = client->output();
    // rfind with position 0 can match at the very start alone, so this is a "starts with" test.
    EXPECT_EQ(console.rfind(std::string(53, '-') + "\nOS = ", 0), 0u)
        << "the console block comes first";

    // Zooming out a little: the layers' data still covers the view, which
    // is painted anew without a request.
    const QPoint zoomOut = button(0, 3);
    click(id, zoomOut.x(), zoomOut.y());
    ASSERT_TRUE(client->waitFor("--- TYPE_REQUEST_ZOOM_OUT ---"));
    // With no request there is no finished message to wait for, so a fixed pause covers the
    // repaint.
    std::this_thread::sleep_for(500ms);
    const QImage zoomed = shot(id, "window-palm-en-zoomed-out");
    EXPECT_NE(zoomed, before) << "the view changed";
    EXPECT_GT(canvasColours(zoomed), 5);
    // Reload asks every layer again.
    const QPoint reload = button(1, 1);
    click(id, reload.x(), reload.y());
    ASSERT_TRUE(client->waitFor("--- TYPE_REQUEST_RELOAD ---"));
    // The first load has already printed this line; the count of 2 makes the wait last until the
    // reload has printed its own.
    ASSERT_TRUE(client->waitFor("Process finished.", 2)) << client->output();

    const QPoint exitButton = button(1, 8);
    click(id, exitButton.x(), exitButton.y());
    EXPECT_EQ(client->waitExit(15s), 0);
}

TEST_F(WindowTest, HelpArgumentPrintsTheBlockAndKeepsTheWindow) {
    auto client = start({"-HELP"});
    const std::string id = window("Orvessa Client \\[ Palm Mode \\]");
    ASSERT_FALSE(id.empty()) << client->output();
    ASSERT_TRUE(client->waitFor("--------------- OrvessaClient program parameter ---------------"));
    EXPECT_NE(client->output().find(" -?, -help     :  Program Parameter Help"), std::string::npos);
    std::this_thread::sleep_for(500ms);
    // Unlike --help, which prints its usage and exits, this argument leaves the client running
    // until Exit is clicked.
    EXPECT_TRUE(client->running());
    shot(id, "window-palm-en-start");
    const QPoint exitButton = button(1, 8);
    click(id, exitButton.x(), exitButton.y());
    EXPECT_EQ(client->waitExit(15s), 0);
}

TEST_F(WindowTest, StopEndsAStalledLoad) {
    // The list of Japan with every layer from an address that stalls after
    // half its reply.
    std::string list =
        ConnectionControl().getConnection(s_address + "/mrl/japan.mrl", false).toStdString();
    // Without a layer address to replace below, the load would finish normally and the test would
    // not exercise a stall.
    ASSERT_NE(list.find("/map/"), std::string::npos) << list;
    const std::string host = s_address.substr(std::string("http://").size());
    // All matches are replaced, so no layer keeps its normal address: host/map/a becomes
    // host/fault/stall/map/a. The dots in the host match any character here, which includes the
    // dots themselves.
    list = std::regex_replace(list, std::regex(host + "/map/"), host + "/fault/stall/map/");
    // A name that a raw file: address would break.
    const std::string path = m_work->filePath(QStringLiteral("stalled #1.mrl")).toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // client starts.
    std::ofstream(path, std::ios::binary) << list;
    auto client = start({path});
    const std::string id = window("Orvessa Client \\[ Palm Mode \\]");
    ASSERT_FALSE(id.empty()) << client->output();
    ASSERT_TRUE(client->waitFor("--- TYPE_REQUEST_NEW ---"));
    ASSERT_TRUE(client->waitFor("/fault/stall/map/", 1)) << client->output();
    // The address appearing in the output shows that the request was made; the pause gives the
    // half reply time to arrive before Stop is clicked.
    std::this_thread::sleep_for(1500ms);
    shot(id, "window-palm-en-stalled");
    const QPoint stop = button(1, 0);
    click(id, stop.x(), stop.y());
    std::this_thread::sleep_for(1000ms);
    shot(id, "window-palm-en-stopped");
    // The output is counted from the client's start, so 0 also shows that the load had not ended
    // by itself before Stop.
    EXPECT_EQ(count(client->output(), "Process finished."), 0) << "Stop finishes nothing";
    // Exit is enabled again (it is not while requests run) and ends the
    // program with every request thread.
    const QPoint exitButton = button(1, 8);
    click(id, exitButton.x(), exitButton.y());
    EXPECT_EQ(client->waitExit(15s), 0) << client->output();
}

TEST_F(WindowTest, JapaneseToolTip) {
    // No -PALM is passed here, yet the window looked for below carries the Palm title, which stays
    // English in the Japanese locale too.
    auto client = start({s_address + "/mrl/japan.mrl"}, "ja_JP.UTF-8");
    ASSERT_TRUE(client->waitFor("処理が終了しました")) << client->output();
    const std::string id = window("Orvessa Client \\[ Palm Mode \\]");
    ASSERT_FALSE(id.empty()) << client->output();
    const QPoint zoomIn = button(0, 2);
    // The pointer is moved without a click, since a click would zoom instead of leaving the
    // pointer to rest on the button.
    x("xdotool mousemove --window " + id + " " + std::to_string(zoomIn.x()) + " " +
      std::to_string(zoomIn.y()));
    std::this_thread::sleep_for(2500ms);
    const QImage tip = shot(id, "window-palm-ja-tooltip");
    // The caption's pale yellow box lies on the canvas below the button.
    bool yellow = false;
    // Both loops stop at the first match. An empty picture has width 0, so a failed shot leaves
    // yellow false and the test fails.
    for (int y = 60; y < 100 && !yellow; ++y)
        for (int x0 = 0; x0 < tip.width() && !yellow; ++x0)
            yellow = tip.pixel(x0, y) == qRgb(255, 255, 210);
    EXPECT_TRUE(yellow) << "tool tip shown";
    const QPoint exitButton = button(1, 8);
    click(id, exitButton.x(), exitButton.y());
    EXPECT_EQ(client->waitExit(15s), 0);
}

// The program without a window: --help, --version, no display, and the
// snapshot (drawn offscreen), which needs no Xvfb.
class ProgramTest : public ::testing::Test {
  protected:
    // Runs the client to its end and hands back its exit status, with its output in *output. The
    // output is taken after the wait so that it is complete, and a run may last up to 90 seconds.
    int run(const std::vector<std::string>& args, const std::vector<std::string>& env,
            std::string* output) {
        std::vector<std::string> argv{MAPCLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment = env;
        environment.push_back("HOME=" + m_work.path().toStdString());
        ProgramProcess child(argv, environment, m_work.path().toStdString(),
                             m_work.filePath("out.log").toStdString());
        const int status = child.waitExit(90s);
        *output = child.output();
        return status;
    }
    QTemporaryDir m_work;
};

// Empty display variables leave the program nothing to open a window on: the two information
// arguments must still succeed, while a plain start must end with status 1 and say why.
TEST_F(ProgramTest, InformationAndNoDisplay) {
    std::string out;
    EXPECT_EQ(run({"--help"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, &out), 0);
    EXPECT_EQ(out.rfind("Usage: mapclient", 0), 0u) << out;
    EXPECT_EQ(run({"--version"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, &out), 0);
    EXPECT_EQ(out.rfind("mapclient ", 0), 0u) << out;
    EXPECT_EQ(run({}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, &out), 1);
    EXPECT_NE(out.find("needs a display"), std::string::npos) << out;
}

TEST_F(ProgramTest, SnapshotOfJapanAndOfAFailedConnection) {
    // This fixture shares no server, so the test starts its own, which ends with the test. Its log
    // lies in m_work, a fixture member that outlives this local.
    ProgramProcess server({MAP_SERVER_PATH, "--port=0"}, {}, "",
                          m_work.filePath("server.log").toStdString());
    const std::string address = listeningAddress(server);
    ASSERT_FALSE(address.empty()) << server.output();
    const std::string png = m_work.filePath("japan.png").toStdString();
    // The language is fixed to English because the finished message is compared as text below and
    // is translated in other locales.
    const std::vector<std::string> headless{
        "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "LANG=en_US.UTF-8"};
    std::string out;
    ASSERT_EQ(run({"--snapshot", png, address + "/mrl/japan.mrl"}, headless, &out), 0) << out;
    EXPECT_NE(out.find("Process finished."), std::string::npos);
    const QImage picture(QString::fromStdString(png));
    ASSERT_EQ(picture.size(), QSize(235, 225)) << "the canvas of the Palm window";
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 5u) << "a map, not a blank canvas";

    // A list the server does not have, and a port nothing listens on.
    const std::string missing = m_work.filePath("missing.png").toStdString();
    // A failed snapshot must show in three ways: status 1, a message that begins with the
    // program's name, and no picture file. As none is left behind, the second failure can use the
    // same path.
    EXPECT_EQ(run({"--snapshot", missing, address + "/mrl/none.mrl"}, headless, &out), 1);
    EXPECT_NE(out.find("mapclient: "), std::string::npos) << out;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
    EXPECT_EQ(run({"--snapshot", missing, "http://127.0.0.1:1/japan.mrl"}, headless, &out), 1);
    EXPECT_NE(out.find("mapclient: "), std::string::npos) << out;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

}  // namespace

// The main window of the real mapclient program under Xvfb, against
// map-server on loopback, driven with xdotool the way a user drives it:
// the starts, connecting, the zoom buttons and keys, the zoom area, moving,
// the anchor zoom, Back and Forward, following a map link, a slow source
// stopped, the exec run after an action, and the canvas against
// mapclient-render's picture of the same view. Skipped where Xvfb, xdotool
// or ImageMagick's import is missing. The screenshots stay in the build
// folder (screenshots/main-window) for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "ProgramProcess.h"
#include "app/ConnectionControl.h"

namespace {

using namespace std::chrono_literals;

// The Palm window's geometry: 235x301, the toolbar's two rows of buttons
// (from y 4, 25 apart; columns from x 3, 25 apart), the canvas below them
// and the status bar with the scale at its right end.
constexpr int kCanvasTop = 56;
const QRect kCanvas(0, kCanvasTop, 235, 225);
const QRect kScale(108, 281, 127, 20);

enum class B { Back, Forward, ZoomIn, ZoomOut, ZoomArea, Centering, Move, Cancel, Connect,
               Stop, Reload, Mrl, Information, Preferences, Position, Drawing, Save, Exit };

QPoint at(B b) {
    const int k = static_cast<int>(b);
    return {3 + 25 * (k % 9) + 12, 4 + 25 * (k / 9) + 12};
}

// How many colours a part of a picture shows.
int colours(const QImage& image, const QRect& part) {
    std::set<QRgb> seen;
    for (int y = part.top(); y <= part.bottom(); y += 3)
        for (int x = part.left(); x <= part.right(); x += 3) seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

class MainWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!available()) return;
        s_dir = std::make_unique<QTemporaryDir>();
        const std::string dir = s_dir->path().toStdString();
        s_server = std::make_unique<ProgramProcess>(
            std::vector<std::string>{MAP_SERVER_PATH, "--port=0"}, std::vector<std::string>{}, "",
            dir + "/map-server.log");
        s_address = listeningAddress(*s_server);
        s_display = startXvfb(s_xvfb, "1024x768x24", dir + "/xvfb.log");
        QDir().mkpath(QStringLiteral(UI_SCREENSHOT_DIR));
    }
    static void TearDownTestSuite() {
        s_xvfb.reset();
        s_server.reset();
        s_dir.reset();
    }
    static bool available() { return onPath("Xvfb") && onPath("xdotool") && onPath("import"); }

    void SetUp() override {
        if (!available()) GTEST_SKIP() << "needs Xvfb, xdotool, import";
        ASSERT_FALSE(s_address.empty()) << "map-server did not start";
        ASSERT_FALSE(s_display.empty()) << "Xvfb did not start";
        m_work = std::make_unique<QTemporaryDir>();
    }
    void TearDown() override {
        // The window of a test that failed midway goes before the next
        // test looks for its own.
        m_client.reset();
    }

    // Starts the client in the test's folder (its mrl/ folder, and its
    // preferences under the user's folders, are there) and waits for its
    // window.
    void start(const std::vector<std::string>& args, const std::string& lang = "en_US.UTF-8",
               const std::string& title = "Orvessa Client \\[ Palm Mode \\]") {
        std::vector<std::string> argv{MAPCLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string work = m_work->path().toStdString();
        m_client = std::make_unique<ProgramProcess>(
            argv,
            std::vector<std::string>{"DISPLAY=" + s_display, "LANG=" + lang, "LC_ALL=" + lang,
                                     "QT_QPA_PLATFORM=xcb", "HOME=" + work,
                                     "XDG_CONFIG_HOME=" + work + "/.config",
                                     "XDG_DATA_HOME=" + work + "/.local/share"},
            work, work + "/mapclient.log");
        m_id = window(title);
        ASSERT_FALSE(m_id.empty()) << m_client->output();
    }
    ProgramProcess& client() { return *m_client; }
    std::string out() const { return m_client->output(); }
    bool finished(int n, std::chrono::milliseconds limit = 30s) const {
        return m_client->waitFor("Process finished.", n, limit);
    }

    std::string x(const std::string& command) const {
        return shell("DISPLAY=" + s_display + " " + command);
    }
    std::string window(const std::string& title) const {
        for (int i = 0; i < 200; ++i) {
            std::string id = x("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
            if (const size_t nl = id.find('\n'); nl != std::string::npos) return id.substr(0, nl);
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }
    std::string geometry(const std::string& id) const {
        return x("xdotool getwindowgeometry " + id);
    }
    void move(int x0, int y0) const {
        x("xdotool mousemove --window " + m_id + " " + std::to_string(x0) + " " +
          std::to_string(y0));
    }
    void click(QPoint p) const {
        move(p.x(), p.y());
        x("xdotool click 1");
    }
    void press(B b) const { click(at(b)); }
    // A left-button drag in steps, as a hand moves.
    void drag(QPoint from, QPoint to) const {
        move(from.x(), from.y());
        x("xdotool mousedown 1");
        for (int step = 1; step <= 8; ++step) {
            const QPoint p = from + (to - from) * step / 8;
            move(p.x(), p.y());
            std::this_thread::sleep_for(20ms);
        }
        x("xdotool mouseup 1");
    }
    // A key typed on the canvas, which takes the focus with a click on an
    // empty spot first.
    void key(const std::string& name) const {
        x("xdotool windowfocus --sync " + m_id);
        x("xdotool key " + name);
    }
    QImage shot(const std::string& name, const std::string& id = {}) const {
        const std::string path = std::string(UI_SCREENSHOT_DIR) + "/" + name + ".png";
        x("import -window " + (id.empty() ? m_id : id) + " " + path);
        return QImage(QString::fromStdString(path));
    }
    // Exit through its button; the program ends 0.
    void exitByButton() {
        press(B::Exit);
        EXPECT_EQ(m_client->waitExit(15s), 0) << out();
    }
    // A document of map-server's, through the client's own connection.
    static std::string get(const std::string& path) {
        return ConnectionControl().getConnection(s_address + path, false).toStdString();
    }
    std::string serverLog() const {
        return get("/log");
    }
    // The query parts ("?" and after) of the layer requests the server
    // logged after the first `since` of them.
    std::vector<std::string> layerQueries(size_t since) const {
        std::vector<std::string> queries;
        std::istringstream log(serverLog());
        std::string line;
        while (std::getline(log, line)) {
            const size_t q = line.find('?');
            if (line.rfind("GET /map/", 0) == 0 && q != std::string::npos) queries.push_back(line.substr(q));
        }
        queries.erase(queries.begin(), queries.begin() + static_cast<std::ptrdiff_t>(std::min(since, queries.size())));
        return queries;
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::unique_ptr<ProgramProcess> s_server;
    static inline std::unique_ptr<ProgramProcess> s_xvfb;
    static inline std::string s_address;
    static inline std::string s_display;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ProgramProcess> m_client;
    std::string m_id;
};

TEST_F(MainWindowTest, StartsWithoutArgumentInPalmModeAndWithHelp) {
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    for (const Case& c : {Case{{}, false}, Case{{"-PALM"}, false}, Case{{"-HELP"}, true}}) {
        const std::string name = c.args.empty() ? "none" : c.args[0];
        SCOPED_TRACE(name);
        start(c.args);
        EXPECT_NE(geometry(m_id).find("Geometry: 235x301"), std::string::npos) << geometry(m_id);
        ASSERT_TRUE(client().waitFor("app_path = ")) << out();
        std::this_thread::sleep_for(300ms);
        const std::string console = out();
        EXPECT_EQ(console.rfind(std::string(53, '-') + "\nOS = ", 0), 0u) << console;
        EXPECT_EQ(count(console, "OrvessaClient program parameter"), c.help ? 1 : 0) << console;
        EXPECT_EQ(count(console, "--- TYPE_REQUEST"), 0) << "nothing is asked without a list";
        const QImage picture = shot("start-" + name);
        ASSERT_EQ(picture.size(), QSize(235, 301));
        EXPECT_EQ(colours(picture, kCanvas.adjusted(2, 2, -2, -2)), 1) << "an empty canvas";
        // Not connected: the zoom buttons do nothing.
        press(B::ZoomIn);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(count(out(), "--- TYPE_REQUEST"), 0) << out();
        exitByButton();
    }
}

// Zoom out a little, then in, with the buttons and with the keys: each
// action ends with "Process finished.", whether it needed layer requests or
// only a new painting of the data at hand, and the scale follows the view.
TEST_F(MainWindowTest, ZoomButtonsAndKeysFinishAndChangeTheScale) {
    start({s_address + "/mrl/japan.mrl"});
    ASSERT_TRUE(finished(1)) << out();
    std::this_thread::sleep_for(300ms);
    const QImage first = shot("zoom-0-connected");
    const QImage firstScale = first.copy(kScale);
    EXPECT_GT(colours(first, kCanvas), 5) << "a map is painted";

    struct Step {
        const char* name;
        B button;
        const char* key;
        const char* type;
    };
    // Out and in again by the buttons' steps: the scale text of the start
    // comes back after zooming in, the other one shows when zoomed out.
    const Step steps[] = {
        {"zoom-1-out-button", B::ZoomOut, nullptr, "--- TYPE_REQUEST_ZOOM_OUT ---"},
        {"zoom-2-in-button", B::ZoomIn, nullptr, "--- TYPE_REQUEST_ZOOM_IN ---"},
        {"zoom-3-out-key", B::Cancel, "minus", "--- TYPE_REQUEST_ZOOM_OUT ---"},
        {"zoom-4-in-key", B::Cancel, "plus", "--- TYPE_REQUEST_ZOOM_IN ---"},
    };
    QImage previous = first;
    int done = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int asked = count(out(), s.type);
        if (s.key != nullptr) {
            key(s.key);
        } else {
            press(s.button);
        }
        ASSERT_TRUE(client().waitFor(s.type, asked + 1, 15s)) << out();
        EXPECT_TRUE(finished(++done, 15s)) << out();
        std::this_thread::sleep_for(300ms);
        const QImage now = shot(s.name);
        EXPECT_NE(now.copy(kCanvas), previous.copy(kCanvas)) << "the view changed";
        if (s.key == nullptr) {
            EXPECT_NE(now.copy(kScale), previous.copy(kScale)) << "the scale follows the view";
            if (std::strstr(s.type, "ZOOM_IN") != nullptr) {
                EXPECT_EQ(now.copy(kScale), firstScale);
            }
        }
        previous = now;
    }
    exitByButton();
}

// The zoom area (a drag with the tool), moving (a drag with the tool), the
// anchor zoom (an anchor dragged inwards), then Back through them and
// Forward again.
TEST_F(MainWindowTest, ZoomAreaMoveAnchorsBackAndForward) {
    // The server serves the whole suite: this test's requests come after.
    const size_t before = layerQueries(0).size();
    start({s_address + "/mrl/japan.mrl"});
    ASSERT_TRUE(finished(1)) << out();
    struct Gesture {
        const char* name;
        B tool;
        QPoint from, to;
        const char* type;
    };
    const int midY = kCanvasTop + 225 / 2;
    const Gesture gestures[] = {
        {"area", B::ZoomArea, {60, kCanvasTop + 60}, {160, kCanvasTop + 150},
         "--- TYPE_REQUEST_ZOOM_AREA ---"},
        {"move", B::Move, {150, midY}, {90, midY + 30}, "--- TYPE_REQUEST_SCROLL ---"},
        // The east anchor, halfway in.
        {"anchor", B::Centering, {232, midY}, {180, midY}, "--- TYPE_REQUEST_CENTERING ---"},
    };
    std::vector<QImage> views{shot("gesture-0-start").copy(kCanvas)};
    int done = 1;
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        press(g.tool);
        std::this_thread::sleep_for(200ms);
        drag(g.from, g.to);
        ASSERT_TRUE(client().waitFor(g.type, 1, 15s)) << out();
        ASSERT_TRUE(finished(++done, 15s)) << out();
        std::this_thread::sleep_for(300ms);
        views.push_back(shot(std::string("gesture-") + std::to_string(views.size()) + "-" + g.name)
                            .copy(kCanvas));
        EXPECT_NE(views.back(), views[views.size() - 2]);
    }
    // A click on an anchor without a drag asks for nothing.
    press(B::Centering);
    std::this_thread::sleep_for(200ms);
    click({232, midY});
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count(out(), "--- TYPE_REQUEST_CENTERING ---"), 1) << out();
    press(B::Cancel);

    // Back through the three views to the first, then Forward to the
    // last. Each step asks all seven layers for one view, another each step;
    // the first view comes back as it was, with the connection's request.
    // (The gestures' views were painted from the data at hand, so only a
    // replay of the same entry shows the same picture.)
    const std::vector<std::string> connected = layerQueries(before);
    ASSERT_EQ(connected.size(), 7u);
    size_t seen = before + connected.size();
    std::vector<std::string> asked(views.size());
    std::vector<QImage> replayed(views.size());
    const auto replay = [&](B button, int entry, const std::string& name) {
        SCOPED_TRACE(name);
        press(button);
        ASSERT_TRUE(finished(++done, 15s)) << out();
        std::this_thread::sleep_for(300ms);
        const QImage now = shot(name).copy(kCanvas);
        const std::vector<std::string> queries = layerQueries(seen);
        seen += queries.size();
        ASSERT_EQ(queries.size(), 7u);
        EXPECT_EQ(std::set<std::string>(queries.begin(), queries.end()).size(), 1u) << "one view for all";
        const size_t e = static_cast<size_t>(entry);
        if (asked[e].empty()) {
            asked[e] = queries[0];
            replayed[e] = now;
        } else {
            EXPECT_EQ(queries[0], asked[e]) << "the entry's own request each time";
            EXPECT_EQ(now, replayed[e]) << "the entry's own view each time";
        }
    };
    for (int i = static_cast<int>(views.size()) - 2; i >= 0; --i) replay(B::Back, i, "back-" + std::to_string(i));
    EXPECT_EQ(asked[0], connected[0]);
    EXPECT_EQ(replayed[0], views[0]);
    press(B::Back);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count(out(), "Process finished."), done) << "nothing before the first view";
    for (int i = 1; i < static_cast<int>(views.size()); ++i) replay(B::Forward, i, "forward-" + std::to_string(i));
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), views.size()) << "a view per entry";
    EXPECT_EQ(count(out(), "--- TYPE_REQUEST_HISTORY ---"), 2 * 3) << out();
    exitByButton();
}

// A map link: a click on a region's box follows it (the list becomes the
// target alone, over the region), and Back brings the first view back.
TEST_F(MainWindowTest, FollowAMapLinkAndComeBack) {
    // The layer requests the server logged after the first `since`, path
    // and query.
    const auto mapRequests = [this](size_t since) {
        std::vector<std::string> requests;
        std::istringstream log(serverLog());
        for (std::string line; std::getline(log, line);)
            if (line.rfind("GET /map/", 0) == 0) requests.push_back(line.substr(4));
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min(since, requests.size())));
        return requests;
    };
    const size_t before = mapRequests(0).size();
    start({s_address + "/mrl/links.mrl"});
    ASSERT_TRUE(finished(1)) << out();
    std::this_thread::sleep_for(300ms);
    const QImage first = shot("link-0-start");
    const std::vector<std::string> connected = mapRequests(before);
    ASSERT_EQ(connected.size(), 2u);

    // The topmost red box is Hokkaido's: its top-left corner is the first
    // red pixel from which red edges run right and down (the names are red
    // too, but in short strokes).
    const auto red = [&](int x0, int y0) {
        const QColor c = first.pixelColor(x0, y0);
        return c.red() > 160 && c.green() < 80 && c.blue() < 80;
    };
    const auto run = [&](QPoint p, QPoint step) {
        int n = 0;
        for (QPoint q = p + step; kCanvas.contains(q) && red(q.x(), q.y()); q += step) ++n;
        return n;
    };
    QPoint corner(-1, -1);
    int w = 0, h = 0;
    for (int y0 = kCanvas.top(); y0 <= kCanvas.bottom() && corner.x() < 0; ++y0)
        for (int x0 = kCanvas.left(); x0 <= kCanvas.right(); ++x0)
            if (red(x0, y0) && run({x0, y0}, {1, 0}) > 10 && run({x0, y0}, {0, 1}) > 10) {
                corner = {x0, y0};
                w = run(corner, {1, 0});
                h = run(corner, {0, 1});
                break;
            }
    ASSERT_GE(corner.x(), 0) << "no link box on the canvas";
    const QPoint inside = corner + QPoint(w / 2, h / 2);

    // A click beside the boxes follows nothing.
    click({corner.x() - 5, corner.y() + h / 2});
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count(out(), "--- TYPE_REQUEST_HYPERLINK ---"), 0) << out();

    move(inside.x(), inside.y());
    std::this_thread::sleep_for(500ms);
    const size_t beforeClick = before + connected.size();
    x("xdotool click 1");
    ASSERT_TRUE(client().waitFor("--- TYPE_REQUEST_HYPERLINK ---", 1, 15s)) << out();
    ASSERT_TRUE(finished(2)) << out();
    std::this_thread::sleep_for(300ms);
    const std::vector<std::string> followed = mapRequests(beforeClick);
    ASSERT_EQ(followed.size(), 1u) << "the target alone";
    EXPECT_EQ(followed[0].rfind("/map/islands.ovsd?", 0), 0u) << followed[0];
    EXPECT_NE(followed[0].find("bl=139."), std::string::npos) << followed[0];
    EXPECT_NE(shot("link-2-followed").copy(kCanvas), first.copy(kCanvas));

    // Back: both layers again, with the first view's requests and picture.
    move(5, kCanvas.bottom() - 5);
    press(B::Back);
    ASSERT_TRUE(client().waitFor("--- TYPE_REQUEST_HISTORY ---", 1, 15s)) << out();
    ASSERT_TRUE(finished(3)) << out();
    std::this_thread::sleep_for(300ms);
    const std::vector<std::string> back = mapRequests(beforeClick + followed.size());
    EXPECT_EQ(std::set<std::string>(back.begin(), back.end()),
              std::set<std::string>(connected.begin(), connected.end()));
    EXPECT_EQ(shot("link-3-back").copy(kCanvas), first.copy(kCanvas));
    exitByButton();
}

// A source that answers late, stopped with the button and with Esc: the
// window ends not connected with Reload enabled and nothing is finished;
// Reload then brings the map.
TEST_F(MainWindowTest, StopASlowSourceWithTheButtonAndWithEscape) {
    for (const char* how : {"button", "escape"}) {
        SCOPED_TRACE(how);
        start({s_address + "/delay/4000/mrl/japan.mrl"});
        ASSERT_TRUE(client().waitFor("--- TYPE_REQUEST_NEW ---")) << out();
        // The list comes late, then its layers, also late.
        ASSERT_TRUE(client().waitFor("/delay/4000/map/", 1, 15s)) << out();
        std::this_thread::sleep_for(500ms);
        const QRect reload(at(B::Reload) - QPoint(12, 12), QSize(24, 24));
        const QImage loading = shot(std::string("loading-") + how).copy(reload);
        if (std::strcmp(how, "button") == 0) {
            press(B::Stop);
        } else {
            key("Escape");
        }
        std::this_thread::sleep_for(5000ms);
        const QImage stopped = shot(std::string("stopped-") + how);
        EXPECT_EQ(count(out(), "Process finished."), 0) << out();
        EXPECT_EQ(colours(stopped, kCanvas.adjusted(2, 2, -2, -2)), 1) << "nothing was painted";
        // Not connected: zooming does nothing; Reload is enabled.
        press(B::ZoomIn);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(count(out(), "--- TYPE_REQUEST_ZOOM_IN ---"), 0) << out();
        EXPECT_NE(stopped.copy(reload), loading) << "Reload is enabled again";
        // Reload asks the layers for the view the stopped connection meant:
        // the map comes, no error dialog stands in Exit's way.
        press(B::Reload);
        ASSERT_TRUE(finished(1)) << out();
        EXPECT_FALSE(std::regex_search(serverLog(), std::regex("bl=0\\.0(,|%2C)0\\.0"))) << serverLog();
        std::this_thread::sleep_for(300ms);
        EXPECT_GT(colours(shot(std::string("reloaded-") + how), kCanvas), 2) << "the map is painted";
        exitByButton();
    }
}

// Connect's dialog lists the request lists of the mrl/ folder beside the
// program; the one chosen is loaded.
TEST_F(MainWindowTest, ConnectThroughTheDialog) {
    const std::string list = get("/mrl/coast.mrl");
    ASSERT_NE(list.find("/map/coast"), std::string::npos) << list;
    QDir(m_work->path()).mkpath(QStringLiteral("mrl"));
    std::ofstream(m_work->filePath(QStringLiteral("mrl/coast.mrl")).toStdString(),
                  std::ios::binary)
        << list;
    start({});
    press(B::Connect);
    const std::string dialog = window("Choose MRL.*");
    ASSERT_FALSE(dialog.empty()) << x("xdotool search --onlyvisible --name . getwindowname %@");
    std::this_thread::sleep_for(300ms);
    shot("connect-dialog", dialog);
    x("xdotool windowfocus --sync " + dialog);
    x("xdotool key Return");
    ASSERT_TRUE(finished(1)) << out();
    EXPECT_NE(serverLog().find("GET /map/coast"), std::string::npos);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(colours(shot("connect-dialog-connected"), kCanvas), 2) << "the coast is painted";
    exitByButton();
}

// An exec document's layer runs its exec list once the action is over:
// the add entry brings a layer of rivers.
TEST_F(MainWindowTest, ExecRunStartsAfterTheAction) {
    start({s_address + "/mrl/exec-add.mrl"});
    ASSERT_TRUE(finished(1)) << out();
    ASSERT_TRUE(client().waitFor("--- TYPE_REQUEST_EXEC ---", 1, 15s)) << out();
    ASSERT_TRUE(finished(2)) << out();
    EXPECT_NE(serverLog().find("GET /map/rivers"), std::string::npos);
    exitByButton();
}

// The canvas as the window shows it, pixel for pixel the picture that
// mapclient-render paints of the same list at the canvas's size; both with
// the thin-out of texts off.
TEST_F(MainWindowTest, CanvasEqualsTheRenderedView) {
    start({"-HELP"});
    ASSERT_TRUE(client().waitFor("OrvessaClient program parameter")) << out();
    exitByButton();
    QFile file(m_work->filePath(QStringLiteral(".config/palm-suite/mapclient/preference.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the preferences are written at the start";
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains("Thinout=true")) << text.constData();
    text.replace("Thinout=true", "Thinout=false");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    const std::string mrl = s_address + "/mrl/japan.mrl";
    start({mrl});
    ASSERT_TRUE(finished(1)) << out();
    std::this_thread::sleep_for(300ms);
    const QImage canvas = shot("canvas-window").copy(kCanvas).convertToFormat(QImage::Format_RGB32);
    const std::string png = std::string(UI_SCREENSHOT_DIR) + "/canvas-rendered.png";
    ProgramProcess render({MAPCLIENT_RENDER_PATH, mrl, png, "--size", "235x225"}, {}, "",
                          m_work->filePath(QStringLiteral("render.log")).toStdString());
    ASSERT_EQ(render.waitExit(60s), 0) << render.output();
    const QImage rendered = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(rendered.size(), canvas.size());
    int differ = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x0 = 0; x0 < canvas.width(); ++x0) differ += canvas.pixel(x0, y) != rendered.pixel(x0, y);
    EXPECT_EQ(differ, 0) << "pixels differ of " << canvas.width() * canvas.height();
    exitByButton();
}

// The main window in both languages, for people to look at: the Palm
// window connected to Japan, and the normal layout of the embedded start.
TEST_F(MainWindowTest, ScreenshotsInEnglishAndJapanese) {
    for (const std::string lang : {"en_US.UTF-8", "ja_JP.UTF-8"}) {
        const std::string tag = lang.substr(0, 2);
        SCOPED_TRACE(tag);
        start({s_address + "/mrl/japan.mrl"}, lang);
        ASSERT_TRUE(client().waitFor(tag == "ja" ? "処理が終了しました" : "Process finished."))
            << out();
        std::this_thread::sleep_for(300ms);
        const QImage palm = shot("palm-" + tag);
        EXPECT_EQ(palm.size(), QSize(235, 301));
        exitByButton();

        // The page area is titled with the page's address.
        const std::string page = s_address + "/host/japan.html";
        start({"--page", page}, lang, page);
        ASSERT_TRUE(client().waitFor(tag == "ja" ? "処理が終了しました" : "Process finished."))
            << out();
        std::this_thread::sleep_for(300ms);
        const QImage normal = shot("normal-" + tag);
        EXPECT_EQ(normal.height() >= 398 && normal.width() >= 551, true)
            << normal.width() << "x" << normal.height();
        m_client.reset();
    }
}

}  // namespace

// The request list window, its query and parameter dialogs, the list
// chooser and the preferences dialog of the real mapclient program on a
// virtual X display, against map-server on a loopback port, driven with
// xdotool and read back with ImageMagick's import. What the client asks for
// is read from the server's /log. Skipped where Xvfb, xdotool or import is
// missing. The pictures stay in the build folder for people to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QTemporaryDir>

#include "ProgramProcess.h"
#include "app/ConnectionControl.h"

namespace {

using namespace std::chrono_literals;

// The capitals layer's symbols are filled with this red.
bool capitalRed(QRgb c) {
    return std::abs(qRed(c) - 0xd0) < 24 && std::abs(qGreen(c) - 0x30) < 24 &&
           std::abs(qBlue(c) - 0x30) < 24;
}

// Pixels of the Palm window's canvas (below the two toolbar rows, above the
// status bar) that pass `test`.
int canvasPixels(const QImage& window, bool (*test)(QRgb)) {
    int n = 0;
    for (int y = 62; y < window.height() - 24; ++y)
        for (int x = 0; x < window.width(); ++x) n += test(window.pixel(x, y)) ? 1 : 0;
    return n;
}

class RequestWindowsTest : public ::testing::Test {
  protected:
    static bool toolsPresent() { return onPath("Xvfb") && onPath("xdotool") && onPath("import"); }

    static void SetUpTestSuite() {
        if (!toolsPresent()) return;
        s_dir = std::make_unique<QTemporaryDir>();
        const std::string dir = s_dir->path().toStdString();
        s_server = std::make_unique<ProgramProcess>(
            std::vector<std::string>{MAP_SERVER_PATH, "--port=0"}, std::vector<std::string>{}, "",
            dir + "/map-server.log");
        s_address = listeningAddress(*s_server);
        s_display = startXvfb(s_xvfb, "1600x900x24", dir + "/xvfb.log", 20s);
    }
    static void TearDownTestSuite() {
        s_xvfb.reset();
        s_server.reset();
        s_dir.reset();
    }
    void SetUp() override {
        if (!toolsPresent()) GTEST_SKIP() << "needs Xvfb, xdotool, import";
        ASSERT_FALSE(s_address.empty()) << "map-server did not start";
        ASSERT_FALSE(s_display.empty()) << "Xvfb did not start";
        m_work = std::make_unique<QTemporaryDir>();
    }
    void TearDown() override {
        // A client that failed an assertion is ended here, before the next
        // test opens its windows on the same display.
        m_client.reset();
    }

    std::string work() const { return m_work->path().toStdString(); }

    ProgramProcess& start(const std::vector<std::string>& args,
                          const std::string& lang = "en_US.UTF-8") {
        std::vector<std::string> argv{MAPCLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        m_client = std::make_unique<ProgramProcess>(
            argv,
            std::vector<std::string>{"DISPLAY=" + s_display, "LANG=" + lang, "LC_ALL=" + lang,
                                     "QT_QPA_PLATFORM=xcb", "HOME=" + work(),
                                     "XDG_CONFIG_HOME=" + work() + "/.config",
                                     "XDG_DATA_HOME=" + work() + "/.local/share"},
            work(), work() + "/mapclient.log");
        return *m_client;
    }
    std::string x(const std::string& command) const {
        return shell("DISPLAY=" + s_display + " " + command);
    }
    // The visible window with exactly this title (read from the window, as
    // xdotool's own name search misses titles outside Latin-1), waiting for
    // it to be mapped; empty when none shows.
    std::string window(const std::string& title, std::chrono::milliseconds limit = 10s) const {
        std::string found;
        waitUntil(
            [&] {
                std::istringstream ids(x("xdotool search --onlyvisible --name '.' 2>/dev/null"));
                for (std::string id; std::getline(ids, id);) {
                    std::string name = x("xdotool getwindowname " + id + " 2>/dev/null");
                    if (!name.empty() && name.back() == '\n') name.pop_back();
                    if (name == title) {
                        found = id;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }
    bool gone(const std::string& title) const { return window(title, 300ms).empty(); }
    void click(const std::string& id, int x0, int y0) const {
        x("xdotool mousemove --window " + id + " " + std::to_string(x0) + " " + std::to_string(y0) +
          " click 1");
        std::this_thread::sleep_for(300ms);
    }
    void keys(const std::string& sequence) const {
        x("xdotool key --delay 60 " + sequence);
        std::this_thread::sleep_for(300ms);
    }
    void type(const std::string& text) const {
        x("xdotool type --delay 40 '" + text + "'");
        std::this_thread::sleep_for(200ms);
    }
    QImage shot(const std::string& id, const std::string& name) const {
        const std::string path = std::string(UI_TEST_OUTPUT) + "/" + name + ".png";
        x("import -window " + id + " " + path);
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }
    // The requests the server saw since `from` of them, one request line
    // each.
    static std::vector<std::string> requests() {
        std::vector<std::string> lines;
        std::istringstream log(
            ConnectionControl().getConnection(s_address + "/log", false).toStdString());
        for (std::string line; std::getline(log, line);)
            if (line.rfind("GET ", 0) == 0 || line.rfind("POST ", 0) == 0) lines.push_back(line);
        return lines;
    }
    // Waits for a request (after the first `from`) that holds every part.
    static std::string awaitRequest(size_t from, const std::vector<std::string>& parts) {
        std::string found;
        waitUntil(
            [&] {
                const std::vector<std::string> all = requests();
                for (size_t i = from; i < all.size(); ++i) {
                    bool every = true;
                    for (const std::string& p : parts)
                        every = every && all[i].find(p) != std::string::npos;
                    if (every) {
                        found = all[i];
                        return true;
                    }
                }
                return false;
            },
            20s);
        return found;
    }

    // The Palm toolbar's button in a row and column: rows from y 4 and
    // columns from x 3, 25 apart.
    void toolbar(const std::string& mainWindow, int row, int column) const {
        click(mainWindow, 3 + 25 * column + 12, 4 + 25 * row + 12);
    }
    std::string mainWindow() const { return window("Orvessa Client [ Palm Mode ]"); }
    // The request list window's n-th contents row (row 0 is the drawing
    // layer) and controls.
    void layerRow(const std::string& mrl, int row) const { click(mrl, 60, 35 + 14 * row); }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::unique_ptr<ProgramProcess> s_server;
    static inline std::unique_ptr<ProgramProcess> s_xvfb;
    static inline std::string s_address;
    static inline std::string s_display;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<ProgramProcess> m_client;
};

constexpr int kConnect[] = {0, 8};
constexpr int kMRL[] = {1, 2};
constexpr int kPreferences[] = {1, 4};
constexpr int kExit[] = {1, 8};

TEST_F(RequestWindowsTest, ChoosesAListFromAFolderOfMixedNames) {
    // Each list names its own layer, so the server's log tells which list
    // was opened. Only names ending in ".mrl" are offered, sorted.
    const std::string area = "}{&bl=128,29&tr=146,46&unit=D/WGS84}\n";
    const QString dir = m_work->filePath(QStringLiteral("mrl"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto list = [&](const char* name, const char* layer) {
        std::ofstream(QDir(dir).filePath(QString::fromUtf8(name)).toStdString(), std::ios::binary)
            << "http://{" << s_address.substr(std::string("http://").size()) << "/map/" << layer
            << area;
    };
    list("b 100%.mrl", "lakes.ovsd");
    list("a #1.mrl", "rivers.ovsd");
    list("c.MRL", "borders.ovsd");
    list("d.mrl.txt", "islands.ovsd");

    ProgramProcess& client = start({});
    const std::string id = mainWindow();
    ASSERT_FALSE(id.empty()) << client.output();
    size_t from = requests().size();
    toolbar(id, kConnect[0], kConnect[1]);
    std::string chooser = window("Choose MRL");
    ASSERT_FALSE(chooser.empty()) << client.output();
    EXPECT_NE(x("xdotool getwindowgeometry " + chooser).find("Geometry: 331x74"), std::string::npos);
    shot(chooser, "request-windows-choose-mrl-en");
    // Two steps down from the first name stop at the last one offered:
    // "b 100%.mrl" (c.MRL would follow it if it were listed).
    keys("Down Down Return");
    EXPECT_FALSE(awaitRequest(from, {"GET /map/lakes.ovsd?"}).empty()) << client.output();
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();

    // The first one offered is "a #1.mrl".
    from = requests().size();
    toolbar(id, kConnect[0], kConnect[1]);
    chooser = window("Choose MRL");
    ASSERT_FALSE(chooser.empty());
    keys("Return");
    EXPECT_FALSE(awaitRequest(from, {"GET /map/rivers.ovsd?"}).empty()) << client.output();
    ASSERT_TRUE(client.waitFor("Process finished.", 2)) << client.output();
    for (const std::string& r : requests())
        EXPECT_EQ(r.find("/map/borders.ovsd"), std::string::npos) << "c.MRL is not a list: " << r;
    toolbar(id, kExit[0], kExit[1]);
    EXPECT_EQ(client.waitExit(15s), 0);
}

TEST_F(RequestWindowsTest, LayersReorderHideAndGoOnTheCanvas) {
    ProgramProcess& client = start({s_address + "/mrl/japan.mrl"});
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const std::string id = mainWindow();
    ASSERT_FALSE(id.empty());
    toolbar(id, kMRL[0], kMRL[1]);
    const std::string mrl = window("MRL");
    ASSERT_FALSE(mrl.empty()) << client.output();
    EXPECT_NE(x("xdotool getwindowgeometry " + mrl).find("Geometry: 470x191"), std::string::npos);
    // Beside the main window, 16 pixels to its right, where the screen has
    // room.
    const auto position = [this](const std::string& window) {
        std::smatch m;
        const std::string geometry = x("xdotool getwindowgeometry " + window);
        return std::regex_search(geometry, m, std::regex("Position: ([0-9]+),([0-9]+)"))
                   ? QPoint(std::stoi(m[1]), std::stoi(m[2]))
                   : QPoint(-1, -1);
    };
    EXPECT_EQ(position(mrl), position(id) + QPoint(235 + 16, 0));
    const int shown = canvasPixels(shot(id, "request-windows-japan-en"), capitalRed);
    ASSERT_GT(shown, 100) << "the capitals' symbols are on the map";

    // Row 1 is the top layer, the capitals; row 7 the land and sea picture.
    layerRow(mrl, 1);
    shot(mrl, "request-windows-mrl-en");
    // View off hides them, on shows them again (a pixel or two may differ
    // where a label meets a symbol).
    const auto near = [shown](int n) { return std::abs(n - shown) <= 4; };
    click(mrl, 16, 131);
    EXPECT_EQ(canvasPixels(shot(id, "request-windows-capitals-hidden-en"), capitalRed), 0);
    click(mrl, 16, 131);
    EXPECT_PRED1(near, canvasPixels(shot(id, "request-windows-capitals-shown-en"), capitalRed));

    // Six steps down put them under the opaque picture, the selection
    // following them to the last row.
    for (int i = 0; i < 6; ++i) click(mrl, 224, 101);
    EXPECT_EQ(canvasPixels(shot(id, "request-windows-capitals-under-en"), capitalRed), 0)
        << "drawn first, covered by the picture";
    shot(mrl, "request-windows-mrl-capitals-last-en");
    // One step up: over the picture but under the land of the coast
    // layer, so only the symbols on the sea show.
    click(mrl, 224, 39);
    const int overSea = canvasPixels(shot(id, "request-windows-capitals-over-sea-en"), capitalRed);
    EXPECT_GT(overSea, 0);
    EXPECT_LT(overSea, shown / 2);
    // Up to the top again: the map as it was.
    for (int i = 0; i < 5; ++i) click(mrl, 224, 39);
    EXPECT_PRED1(near, canvasPixels(shot(id, "request-windows-capitals-top-en"), capitalRed));

    // Down once and Remove: the selected layer (the capitals) goes, the
    // land and sea picture stays.
    click(mrl, 224, 101);
    click(mrl, 180, 161);
    const QImage removed = shot(id, "request-windows-capitals-removed-en");
    EXPECT_EQ(canvasPixels(removed, capitalRed), 0);
    // The picture's sea is a pale blue (near a9cde8, as the JPEG keeps it).
    EXPECT_GT(canvasPixels(removed, [](QRgb c) { return qBlue(c) > qRed(c) + 40 && qBlue(c) > 180; }),
              5000)
        << "the sea of the picture";
    shot(mrl, "request-windows-mrl-removed-en");
    toolbar(id, kExit[0], kExit[1]);
    EXPECT_EQ(client.waitExit(15s), 0);
}

// The query and parameter dialogs of the capitals layer, and the request
// strings they send; the query dialog is built anew from the reply and
// stays open.
TEST_F(RequestWindowsTest, QueryAndParameterDialogsSendTheirValues) {
    ProgramProcess& client = start({s_address + "/mrl/japan.mrl"});
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const std::string id = mainWindow();
    ASSERT_FALSE(id.empty());
    toolbar(id, kMRL[0], kMRL[1]);
    const std::string mrl = window("MRL");
    ASSERT_FALSE(mrl.empty());
    layerRow(mrl, 1);
    // The query list's buttons: the parameter block first, then the query.
    click(mrl, 305, 56);
    const std::string query = window("県庁所在地の検索");
    ASSERT_FALSE(query.empty()) << client.output();
    EXPECT_NE(x("xdotool getwindowgeometry " + query).find("Geometry: 376x65"), std::string::npos)
        << "one row";
    click(query, 240, 17);
    type("Tokyo");
    shot(query, "request-windows-query-en");
    size_t from = requests().size();
    click(query, 145, 50);
    const std::string sent = awaitRequest(from, {"GET /map/capitals.ovsd?", "req=query.search"});
    ASSERT_FALSE(sent.empty()) << client.output();
    EXPECT_NE(sent.find("&keyword=Tokyo"), std::string::npos) << sent;
    // The reply's message, then the dialog made again from the reply.
    const std::string message = window("Error occured !!");
    ASSERT_FALSE(message.empty()) << client.output();
    shot(message, "request-windows-query-reply-en");
    keys("Return");
    ASSERT_TRUE(gone("Error occured !!"));
    const std::string rebuilt = window("県庁所在地の検索");
    EXPECT_FALSE(rebuilt.empty()) << "the query dialog outlives its rebuild";
    EXPECT_NE(rebuilt, query) << "made anew";

    // The parameter dialog: names in kanji, marks shown.
    click(mrl, 305, 37);
    const std::string param = window("表示設定");
    ASSERT_FALSE(param.empty()) << client.output();
    EXPECT_NE(x("xdotool getwindowgeometry " + param).find("Geometry: 376x80"), std::string::npos)
        << "two rows";
    shot(param, "request-windows-param-en");
    // Request with nothing changed sends nothing.
    from = requests().size();
    click(param, 187, 66);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(requests().size(), from) << "no change, no request";
    // Marks off: the request says so, and the map loses its symbols.
    click(param, 17, 40);
    click(param, 187, 66);
    const std::string params = awaitRequest(from, {"GET /map/capitals.ovsd?", "marks=false"});
    ASSERT_FALSE(params.empty()) << client.output();
    ASSERT_TRUE(client.waitFor("Process finished.", 3)) << client.output();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(canvasPixels(shot(id, "request-windows-param-no-marks-en"), capitalRed), 0);
    toolbar(id, kExit[0], kExit[1]);
    EXPECT_EQ(client.waitExit(15s), 0);
}

// The capitals layer's nearest-capital query has one position row: POS.
// takes the next click on the map, the row's value becomes that point's
// "lon,lat", Request sends it, and the dialog is made anew from the reply.
TEST_F(RequestWindowsTest, PositionRowTakesAClickOnTheMap) {
    ProgramProcess& client = start({s_address + "/mrl/japan.mrl"});
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const std::string id = mainWindow();
    ASSERT_FALSE(id.empty());
    // The map's area and the canvas's size, as the capitals layer was asked
    // for them.
    std::string drawn;
    for (const std::string& r : requests())
        if (r.find("GET /map/capitals.ovsd?") != std::string::npos) drawn = r;
    std::smatch m;
    const std::regex area(
        "bl=([-0-9.]+)(?:%2C|,)([-0-9.]+)&tr=([-0-9.]+)(?:%2C|,)([-0-9.]+)&cw=([0-9]+)&ch=([0-9]+)");
    ASSERT_TRUE(std::regex_search(drawn, m, area)) << drawn;
    const double west = std::stod(m[1]), south = std::stod(m[2]);
    const double east = std::stod(m[3]), north = std::stod(m[4]);
    const int cw = std::stoi(m[5]), ch = std::stoi(m[6]);
    // The canvas sits between the toolbar and the 20 pixels of the status
    // bar, inside a frame as wide as the margin it leaves.
    const std::string geometry = x("xdotool getwindowgeometry " + id);
    ASSERT_TRUE(std::regex_search(geometry, m, std::regex("Geometry: ([0-9]+)x([0-9]+)"))) << geometry;
    const int frame = (std::stoi(m[1]) - cw) / 2;
    const QPoint canvas(frame, std::stoi(m[2]) - 20 - frame - ch);

    toolbar(id, kMRL[0], kMRL[1]);
    const std::string mrl = window("MRL");
    ASSERT_FALSE(mrl.empty());
    layerRow(mrl, 1);
    // The query list's third button: after the parameters and the search.
    click(mrl, 305, 75);
    const std::string dialog = window("最寄りの県庁所在地");
    ASSERT_FALSE(dialog.empty()) << client.output();
    shot(dialog, "request-windows-position-query-en");
    click(dialog, 340, 17);
    // A point a third of the way across and down the canvas.
    const QPoint at(cw / 3, ch / 3);
    click(id, canvas.x() + at.x(), canvas.y() + at.y());
    shot(dialog, "request-windows-position-query-set-en");

    size_t from = requests().size();
    click(dialog, 145, 50);
    const std::string sent = awaitRequest(from, {"GET /map/capitals.ovsd?", "req=query.near"});
    ASSERT_FALSE(sent.empty()) << client.output();
    ASSERT_TRUE(std::regex_search(sent, m, std::regex("&point=([-0-9.E]+)(?:%2C|,)([-0-9.E]+)")))
        << sent;
    const double perPixelX = (east - west) / cw;
    const double perPixelY = (north - south) / ch;
    EXPECT_NEAR(std::stod(m[1]), west + (at.x() + 0.5) * perPixelX, perPixelX) << sent;
    EXPECT_NEAR(std::stod(m[2]), north - (at.y() + 0.5) * perPixelY, perPixelY) << sent;

    // The reply's message names the capital; the dialog outlives its
    // rebuild from the reply.
    const std::string message = window("Error occured !!");
    ASSERT_FALSE(message.empty()) << client.output();
    shot(message, "request-windows-position-query-reply-en");
    keys("Return");
    ASSERT_TRUE(gone("Error occured !!"));
    const std::string rebuilt = window("最寄りの県庁所在地");
    EXPECT_FALSE(rebuilt.empty()) << "the query dialog outlives its rebuild";
    EXPECT_NE(rebuilt, dialog) << "made anew";
    shot(rebuilt, "request-windows-position-query-rebuilt-en");
    toolbar(id, kExit[0], kExit[1]);
    EXPECT_EQ(client.waitExit(15s), 0);
}

// A bad port is refused with nothing stored; a good change is stored, and
// Thinout acts at once.
TEST_F(RequestWindowsTest, PreferencesRefuseABadPortAndStoreAGoodChange) {
    ProgramProcess& client = start({s_address + "/mrl/japan.mrl"});
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const std::string id = mainWindow();
    ASSERT_FALSE(id.empty());
    // The preferences live in the user's config folder.
    const std::string ini = work() + "/.config/palm-suite/mapclient/preference.ini";
    ASSERT_TRUE(waitUntil([&] { return !readFile(ini).empty(); }, 20s)) << "written at start";
    const std::string stored = readFile(ini);
    ASSERT_NE(stored.find("ZoomInThreshold=1.1\n"), std::string::npos) << stored;
    const QImage thinned = shot(id, "request-windows-thinout-on-en");

    toolbar(id, kPreferences[0], kPreferences[1]);
    const std::string prefs = window("Orvessa Preference");
    ASSERT_FALSE(prefs.empty()) << client.output();
    EXPECT_NE(x("xdotool getwindowgeometry " + prefs).find("Geometry: 512x295"), std::string::npos);
    shot(prefs, "request-windows-preference-map-en");
    // Off the main window, which stays in sight.
    x("xdotool windowmove " + prefs + " 0 0");
    std::this_thread::sleep_for(300ms);
    // The application page: the proxy on, a port that is no number.
    click(prefs, 60, 27);
    click(prefs, 172, 143);
    x("xdotool mousemove --window " + prefs + " 384 194 click --repeat 3 1");
    type("8o80");
    shot(prefs, "request-windows-preference-app-en");
    click(prefs, 212, 279);
    const std::string refusal = window("Error occured !!");
    ASSERT_FALSE(refusal.empty()) << client.output();
    shot(refusal, "request-windows-preference-invalid-en");
    keys("Return");
    EXPECT_FALSE(window("Orvessa Preference").empty()) << "the dialog stays open";
    EXPECT_EQ(readFile(ini), stored) << "nothing stored";

    // The port made good, the proxy off again; then the map page: Thinout
    // off repaints at once, and a zoom ratio of 1.25.
    x("xdotool mousemove --window " + prefs + " 384 194 click --repeat 3 1");
    type("8080");
    click(prefs, 172, 143);
    click(prefs, 60, 14);
    click(prefs, 163, 43);
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(shot(id, "request-windows-thinout-off-en"), thinned) << "painted anew at once";
    x("xdotool mousemove --window " + prefs + " 384 94 click --repeat 3 1");
    type("1.25");
    click(prefs, 212, 279);
    ASSERT_TRUE(waitUntil([&] { return gone("Orvessa Preference"); }, 20s)) << client.output();
    const std::string saved = readFile(ini);
    EXPECT_NE(saved.find("ZoomInThreshold=1.25\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Thinout=false\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ProxyPort=8080\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("UseProxy=false\n"), std::string::npos) << saved;

    // Zoom In shows the middle 1 / 1.25 of the view's width (the layers'
    // data still does for it); Reload asks for that view.
    toolbar(id, 0, 2);
    ASSERT_TRUE(client.waitFor("--- TYPE_REQUEST_ZOOM_IN ---")) << client.output();
    std::this_thread::sleep_for(500ms);
    const size_t from = requests().size();
    toolbar(id, 1, 1);
    const std::string zoomed = awaitRequest(from, {"GET /map/coast.ovsd?"});
    ASSERT_FALSE(zoomed.empty()) << client.output();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(zoomed, m,
                                  std::regex("bl=([-0-9.]+)%2C[-0-9.]+&tr=([-0-9.]+)%2C")))
        << zoomed;
    const double width = std::stod(m[2]) - std::stod(m[1]);
    EXPECT_NEAR(width, 18.0 / 1.25, 0.2) << zoomed;
    toolbar(id, kExit[0], kExit[1]);
    EXPECT_EQ(client.waitExit(15s), 0);
}

// Every window of these tools in both languages, for people to look at:
// the language follows the locale the program starts in.
TEST_F(RequestWindowsTest, EveryWindowInEnglishAndJapanese) {
    struct Language {
        const char* locale;
        const char* suffix;
        const char* chooser;
        const char* properties;
        const char* position;
        const char* preference;
        const char* error;
    };
    const Language languages[] = {
        {"en_US.UTF-8", "en", "Choose MRL", "Dataset Properties", "Position", "Orvessa Preference",
         "Error occured !!"},
        // The panel titles the position window "Position" in both.
        {"ja_JP.UTF-8", "ja", "MRL選択", "Dataset プロパティ", "Position", "Orvessa 環境設定",
         "エラー"},
    };
    ASSERT_TRUE(QDir().mkpath(m_work->filePath(QStringLiteral("mrl"))));
    std::ofstream(m_work->filePath(QStringLiteral("mrl/japan.mrl")).toStdString())
        << ConnectionControl().getConnection(s_address + "/mrl/japan.mrl", false).toStdString();
    for (const Language& l : languages) {
        SCOPED_TRACE(l.locale);
        const std::string suffix = std::string("-") + l.suffix;
        ProgramProcess& client = start({s_address + "/mrl/japan.mrl"}, l.locale);
        ASSERT_TRUE(waitUntil([&] {
            const std::string out = client.output();
            return count(out, "Process finished.") + count(out, "処理が終了しました") > 0;
        }, 30s)) << client.output();
        const std::string id = mainWindow();
        ASSERT_FALSE(id.empty());
        shot(id, "request-windows-main" + suffix);

        toolbar(id, kConnect[0], kConnect[1]);
        const std::string chooser = window(l.chooser);
        ASSERT_FALSE(chooser.empty()) << client.output();
        shot(chooser, "request-windows-choose-mrl" + suffix);
        keys("Escape");
        EXPECT_TRUE(gone(l.chooser));

        toolbar(id, kMRL[0], kMRL[1]);
        const std::string mrl = window("MRL");
        ASSERT_FALSE(mrl.empty());
        layerRow(mrl, 1);
        shot(mrl, "request-windows-mrl" + suffix);
        // A double click on a layer shows its dataset's properties.
        x("xdotool mousemove --window " + mrl + " 60 49 click --repeat 2 --delay 80 1");
        const std::string properties = window(l.properties);
        ASSERT_FALSE(properties.empty()) << client.output();
        shot(properties, "request-windows-properties" + suffix);
        keys("Escape");
        EXPECT_TRUE(gone(l.properties));

        click(mrl, 305, 56);
        const std::string query = window("県庁所在地の検索");
        ASSERT_FALSE(query.empty());
        click(query, 240, 17);
        type("Sapporo");
        shot(query, "request-windows-query" + suffix);
        click(query, 145, 50);
        const std::string reply = window(l.error);
        ASSERT_FALSE(reply.empty()) << client.output();
        shot(reply, "request-windows-server-message" + suffix);
        keys("Return");
        EXPECT_TRUE(gone(l.error));
        click(mrl, 305, 37);
        const std::string param = window("表示設定");
        ASSERT_FALSE(param.empty());
        shot(param, "request-windows-param" + suffix);

        // The position window shows where the canvas is clicked.
        toolbar(id, 1, 5);
        const std::string position = window(l.position);
        ASSERT_FALSE(position.empty()) << client.output();
        click(id, 150, 150);
        shot(position, "request-windows-position" + suffix);

        toolbar(id, kPreferences[0], kPreferences[1]);
        const std::string prefs = window(l.preference);
        ASSERT_FALSE(prefs.empty()) << client.output();
        shot(prefs, "request-windows-preference-map" + suffix);
        click(prefs, 60, 27);
        shot(prefs, "request-windows-preference-app" + suffix);
        click(prefs, 300, 279);
        EXPECT_TRUE(waitUntil([&] { return gone(l.preference); }, 20s));
        m_client.reset();
    }
}

}  // namespace

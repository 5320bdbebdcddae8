// The real mapclient program started embedded in host pages (--page) under
// Xvfb, against map-server on a loopback port, driven with xdotool: the map
// in the page area, the start button's main window, Help and About through
// the desktop's opener, and a page without addresses. The desktop's opener
// is a script first on the program's PATH that records its arguments.
// Skipped where Xvfb, xdotool or ImageMagick's import is missing; the
// screenshots stay in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QString>

#include "ProgramProcess.h"
#include "XvfbDisplay.h"
#include "app/ConnectionControl.h"
#include "app/tests/MapServerProcess.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The mapclient program in English on the test's display, in the work
// folder with its HOME there and the work folder's bin/ first on its PATH.
class Client : public ProgramProcess {
public:
    Client(const std::vector<std::string>& args, const fs::path& work)
        : ProgramProcess(arguments(args),
                         {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8", "QT_QPA_PLATFORM=xcb",
                          "HOME=" + work.string(),
                          "PATH=" + (work / "bin").string() + ":" + std::getenv("PATH")},
                         work.string(), work / "mapclient.log") {}

private:
    static std::vector<std::string> arguments(const std::vector<std::string>& args) {
        std::vector<std::string> argv{MAPCLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

Geometry geometryOf(const std::string& id) {
    const std::string text = shell("xdotool getwindowgeometry " + id);
    std::smatch m;
    Geometry g;
    if (std::regex_search(text, m, std::regex("Position: (-?[0-9]+),(-?[0-9]+)"))) {
        g.x = std::stoi(m[1]);
        g.y = std::stoi(m[2]);
    }
    if (std::regex_search(text, m, std::regex("Geometry: ([0-9]+)x([0-9]+)"))) {
        g.width = std::stoi(m[1]);
        g.height = std::stoi(m[2]);
    }
    return g;
}

// The visible windows titled exactly `title`.
std::vector<std::string> windows(const std::string& title) {
    std::istringstream ids(
        shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
    std::vector<std::string> out;
    for (std::string id; std::getline(ids, id);)
        if (!id.empty()) out.push_back(id);
    return out;
}

std::string waitWindow(const std::string& title) {
    std::string id;
    waitUntil([&] {
        const std::vector<std::string> found = windows(title);
        if (!found.empty()) id = found.front();
        return !id.empty();
    });
    return id;
}

void click(const std::string& id, int x0, int y0) {
    shell("xdotool mousemove --window " + id + " " + std::to_string(x0) + " " + std::to_string(y0) +
          " click 1");
}

QImage shot(const std::string& id, const std::string& name) {
    const std::string path = std::string(UI_TEST_OUTPUT) + "/" + name + ".png";
    shell("import -window " + id + " " + path);
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// The map canvas of a normal-mode panel holds a painted map: many colours,
// and mostly not white.
void expectMap(const QImage& window) {
    std::set<QRgb> colours;
    int white = 0, all = 0;
    for (int y = 40; y < window.height() - 25; y += 3)
        for (int x0 = 5; x0 < window.width() - 5; x0 += 3) {
            colours.insert(window.pixel(x0, y));
            white += window.pixel(x0, y) == qRgb(255, 255, 255) ? 1 : 0;
            ++all;
        }
    EXPECT_GT(colours.size(), 5u) << "a map is painted";
    EXPECT_LT(white * 2, all) << "the canvas is not blank";
}

// The centre of toolbar button k (0 Back ... 14 Help, 15 Exit, 16 About) of
// a normal-mode panel whose toolbar is one row: from x 3, 25 apart.
int buttonX(int k) { return 3 + 25 * k + (k == 16 ? 27 : 12); }
constexpr int kButtonY = 16;
constexpr int kHelp = 14, kExit = 15, kAbout = 16;

class EmbeddedWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("import")) return;
        s_display = std::make_unique<XvfbDisplay>("1024x768x24");
        s_server = std::make_unique<MapServerProcess>(MAP_SERVER_PATH);
    }
    static void TearDownTestSuite() {
        s_server.reset();
        s_display.reset();
    }
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("import"))
            GTEST_SKIP() << "needs Xvfb, xdotool, import";
        ASSERT_TRUE(s_display && s_display->ok()) << "Xvfb did not start";
        ASSERT_FALSE(s_server->host.empty()) << "map-server did not start";
        m_work = fs::temp_directory_path() / ("embedded-window-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_work);
        fs::create_directories(m_work / "bin");
        const fs::path opener = m_work / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done >> \""
                              << (m_work / "opened.txt").string() << "\"\n";
        fs::permissions(opener, fs::perms::owner_all);
        m_seen = requests().size();
    }
    void TearDown() override {
        if (!m_work.empty()) fs::remove_all(m_work);
    }

    // A host page in the work folder with the object's parameters.
    std::string page(const std::vector<std::pair<std::string, std::string>>& params) const {
        std::string html = "<!DOCTYPE html>\n<html><head><title>Japan</title></head><body>\n"
                           "<object type=\"application/x-orvessa\" width=\"600\" height=\"400\">\n";
        for (const auto& [name, value] : params)
            html += "  <param name=\"" + name + "\" value=\"" + value + "\">\n";
        html += "</object>\n</body></html>\n";
        const fs::path path = m_work / "page.html";
        std::ofstream(path) << html;
        return path.string();
    }
    // The map layers of Japan in the list's order, its area and unit.
    std::vector<std::pair<std::string, std::string>> japan() const {
        return {{"url1", s_server->url("/map/capitals.ovsd")},
                {"url2", s_server->url("/map/coast.ovsd")},
                {"url3", s_server->url("/map/landsea.ovsa")},
                {"Common", "bl=128,30&amp;tr=146,46"},
                {"Unit", "D/WGS84"}};
    }
    // The request lines map-server has logged.
    static std::vector<std::string> requests() {
        std::istringstream log(ConnectionControl().getConnection(s_server->url("/log"), false).toStdString());
        std::vector<std::string> lines;
        bool next = false;
        for (std::string line; std::getline(log, line);) {
            if (next) lines.push_back(line);
            next = line.rfind("--- request ", 0) == 0;
        }
        return lines;
    }
    std::vector<std::string> requestsOfTest() const {
        std::vector<std::string> all = requests();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(m_seen, all.size())));
        // The test's own reads of the log.
        std::erase_if(all, [](const std::string& l) { return l.rfind("GET /log", 0) == 0; });
        return all;
    }
    std::string opened() const { return readFile(m_work / "opened.txt"); }

    static inline std::unique_ptr<XvfbDisplay> s_display;
    static inline std::unique_ptr<MapServerProcess> s_server;
    fs::path m_work;
    size_t m_seen = 0;
};

}  // namespace

TEST_F(EmbeddedWindow, TheMapInThePageAreaWithHelpAboutAndExit) {
    // A help address with characters that a shell would act on.
    const std::string help = s_server->url("/help.html?topic=a;b&amp;x=$(touch+pwned)'q'");
    auto params = japan();
    params.insert(params.end(), {{"MapWidth", "560"}, {"MapHeight", "380"}, {"HelpURL", help}});
    const std::string path = page(params);
    Client client({"--page", path}, m_work);
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const std::string area = waitWindow("file://" + path);
    ASSERT_FALSE(area.empty()) << client.output();
    const Geometry g = geometryOf(area);
    EXPECT_EQ(g.width, 560);
    EXPECT_EQ(g.height, 380);
    std::this_thread::sleep_for(300ms);
    expectMap(shot(area, "embedded-page-en"));
    EXPECT_TRUE(windows("Orvessa").empty()) << "no window of its own";
    EXPECT_NE(client.output().find("document base = file://" + path), std::string::npos);

    // Each layer of the page asked once, in the common area widened to the
    // canvas, with the page's unit; nothing else was fetched.
    const std::vector<std::string> sent = requestsOfTest();
    EXPECT_EQ(sent.size(), 3u);
    for (const char* layer : {"capitals\\.ovsd", "coast\\.ovsd", "landsea\\.ovsa"}) {
        const std::regex re(std::string("^GET /map/") + layer + "\\?bl=[0-9.]+%2C[0-9.]+&tr=[0-9.]+%2C[0-9.]+&cw=[0-9]+"
                            "&ch=[0-9]+&unit=D%2FWGS84$");
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [&](const std::string& l) { return std::regex_match(l, re); }), 1)
            << layer;
    }

    // Help and About go to the desktop's opener, each address its one
    // argument as the page gave it.
    click(area, buttonX(kHelp), kButtonY);
    ASSERT_TRUE(waitUntil([&] { return count(opened(), "arg ") >= 1; }, 10s)) << client.output();
    click(area, buttonX(kAbout), kButtonY);
    ASSERT_TRUE(waitUntil([&] { return count(opened(), "arg ") >= 2; }, 10s)) << client.output();
    EXPECT_EQ(opened(), "arg " + s_server->url("/help.html?topic=a;b&x=$(touch+pwned)'q'") +
                            "\narg https://www.example.org/orvessa/about.html\n");
    EXPECT_FALSE(fs::exists(m_work / "pwned"));

    // Exit ends the program.
    click(area, buttonX(kExit), kButtonY);
    EXPECT_EQ(client.waitExit(15s), 0) << client.output();
}

// map-server's own host page (Shift_JIS, seven layers, 640 by 480), read
// over HTTP.
TEST_F(EmbeddedWindow, AHostPageFromAWebAddress) {
    const std::string address = s_server->url("/host/japan.html");
    Client client({"--page", address}, m_work);
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const std::string area = waitWindow(address);
    ASSERT_FALSE(area.empty()) << client.output();
    const Geometry g = geometryOf(area);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    std::this_thread::sleep_for(300ms);
    expectMap(shot(area, "embedded-web-page"));
    const std::vector<std::string> sent = requestsOfTest();
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[0], "GET /host/japan.html");
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& l) { return std::regex_search(l, std::regex("^GET /map/[a-z]+\\.ovs[ad]\\?bl=")); }),
              7);
    click(area, buttonX(kExit), kButtonY);
    EXPECT_EQ(client.waitExit(15s), 0) << client.output();
}

TEST_F(EmbeddedWindow, TheStartButtonOpensOneMainWindowAndExitReleasesIt) {
    auto params = japan();
    params.insert(params.end(), {{"popup", "TRUE"}, {"ButtonLabel", "Open the map"}});
    const std::string path = page(params);
    Client client({"--page", path}, m_work);
    const std::string area = waitWindow("file://" + path);
    ASSERT_FALSE(area.empty()) << client.output();
    // Out of the way of the main window, which stands at 10, 10.
    shell("xdotool windowmove " + area + " 640 10");
    ASSERT_TRUE(waitUntil([&] { return geometryOf(area).x == 640; }, 5s));
    const Geometry button = geometryOf(area);
    shot(area, "embedded-start-button-en");
    EXPECT_TRUE(requestsOfTest().empty()) << "nothing is fetched before the button is pressed";
    EXPECT_TRUE(windows("Orvessa").empty());
    const auto press = [&] { click(area, button.width / 2, button.height / 2); };

    press();
    std::string frame = waitWindow("Orvessa");
    ASSERT_FALSE(frame.empty()) << client.output();
    ASSERT_TRUE(client.waitFor("Process finished.")) << client.output();
    const Geometry g = geometryOf(frame);
    EXPECT_EQ(g.width, 600);
    EXPECT_EQ(g.height, 426);
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 10);
    std::this_thread::sleep_for(300ms);
    expectMap(shot(frame, "embedded-main-window-en"));
    EXPECT_EQ(requestsOfTest().size(), 3u);

    // A second press while the window is open does nothing.
    press();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(windows("Orvessa").size(), 1u);
    EXPECT_EQ(count(client.output(), "--- TYPE_REQUEST_NEW ---"), 1);

    // Exit closes the window and keeps the page; the next press makes a
    // new window, which connects again.
    click(frame, buttonX(kExit), kButtonY);
    ASSERT_TRUE(waitUntil([&] { return windows("Orvessa").empty(); }, 10s));
    EXPECT_TRUE(client.running());
    press();
    frame = waitWindow("Orvessa");
    ASSERT_FALSE(frame.empty()) << client.output();
    ASSERT_TRUE(client.waitFor("Process finished.", 2)) << client.output();
    EXPECT_EQ(windows("Orvessa").size(), 1u);
    EXPECT_EQ(requestsOfTest().size(), 6u);
    std::this_thread::sleep_for(300ms);
    expectMap(shot(frame, "embedded-main-window-en-again"));
}

TEST_F(EmbeddedWindow, APageWithoutAddressesAlertsAndStillConnects) {
    const std::string path = page({{"MapWidth", "600"}, {"MapHeight", "400"}});
    Client client({"--page", path}, m_work);
    // No url1.. and no Common: an alert for each, over the page area.
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const std::string alert = waitWindow("Alert !");
        ASSERT_FALSE(alert.empty()) << client.output();
        ASSERT_FALSE(windows("file://" + path).empty()) << "the page area is shown first";
        std::this_thread::sleep_for(300ms);
        shot(alert, "embedded-alert-" + std::to_string(n));
        EXPECT_EQ(count(client.output(), "--- TYPE_REQUEST_NEW ---"), 0);
        const Geometry g = geometryOf(alert);
        // The OK button in the middle of the button row.
        click(alert, g.width / 2, g.height - 20);
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<std::string> open = windows("Alert !");
            return std::find(open.begin(), open.end(), alert) == open.end();
        }, 10s));
    }
    ASSERT_TRUE(client.waitFor("--- TYPE_REQUEST_NEW ---")) << client.output();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(windows("Alert !").empty()) << "two alerts only";
    EXPECT_TRUE(requestsOfTest().empty());
    EXPECT_TRUE(client.running());
    shot(waitWindow("file://" + path), "embedded-page-without-layers");
}

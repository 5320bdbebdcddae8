// The real mapclient program under Xvfb, connected to map-server on a
// loopback port and driven with xdotool: start in Palm mode, the help
// argument, Zoom In, Stop on a stalled load, Exit, and a Japanese tool tip.
// Skipped where Xvfb, xdotool or ImageMagick's import is missing. The
// screenshots stay in the build folder for people to look at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "app/ConnectionControl.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A program with its output (both streams) in a file, killed by its PID
// unless it has ended.
class Child {
  public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& dir, std::string log)
        : m_log(std::move(log)) {
        // The given variables replace those of the test's environment.
        std::vector<std::string> environment = env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string var(*e);
            const std::string name = var.substr(0, var.find('=') + 1);
            bool replaced = false;
            for (const std::string& given : env) replaced = replaced || given.rfind(name, 0) == 0;
            if (!replaced) environment.push_back(var);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    std::string output() const { return readFile(m_log); }
    // Waits until the output holds `text` n times.
    bool waitFor(const std::string& text, int n = 1, std::chrono::milliseconds limit = 30s) const {
        const auto end = Clock::now() + limit;
        while (count(output(), text) < n) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    // The exit status, or -1 when it did not end in time.
    int waitExit(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }
    bool running() const { return m_pid > 0 && !m_ended && kill(m_pid, 0) == 0; }

  private:
    std::string m_log;
    pid_t m_pid = -1;
    bool m_ended = false;
};

// The standard output of a shell command.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("import")) return;
        s_dir = std::make_unique<QTemporaryDir>();
        const std::string dir = s_dir->path().toStdString();
        s_server = std::make_unique<Child>(std::vector<std::string>{MAP_SERVER_PATH, "--port=0"},
                                           std::vector<std::string>{}, "", dir + "/map-server.log");
        if (s_server->waitFor("listening on", 1, 20s)) {
            std::smatch m;
            const std::string log = s_server->output();
            if (std::regex_search(log, m,
                                  std::regex("listening on (http://127\\.0\\.0\\.1:[0-9]+)/")))
                s_address = m[1];
        }
        // Xvfb picks a display number that no other X server here uses and
        // writes it to its standard output.
        s_xvfb =
            std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen",
                                                             "0", "800x600x24", "-nolisten", "tcp"},
                                    std::vector<std::string>{}, "", dir + "/xvfb.log");
        const std::regex number("(^|\\n)([0-9]+)\\n");
        for (int i = 0; i < 200 && s_display.empty(); ++i) {
            std::smatch m;
            const std::string log = s_xvfb->output();
            if (std::regex_search(log, m, number)) {
                const std::string display = ":" + m[2].str();
                if (!shell("DISPLAY=" + display + " xdotool getdisplaygeometry 2>/dev/null")
                         .empty())
                    s_display = display;
            }
            if (s_display.empty()) std::this_thread::sleep_for(50ms);
        }
    }
    static void TearDownTestSuite() {
        s_xvfb.reset();
        s_server.reset();
        s_dir.reset();
    }
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("import"))
            GTEST_SKIP() << "needs Xvfb, xdotool, import";
        ASSERT_FALSE(s_address.empty()) << "map-server did not start";
        ASSERT_FALSE(s_display.empty()) << "Xvfb did not start";
        m_work = std::make_unique<QTemporaryDir>();
    }

    std::unique_ptr<Child> start(const std::vector<std::string>& args,
                                 const std::string& lang = "en_US.UTF-8") {
        std::vector<std::string> argv{MAPCLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string work = m_work->path().toStdString();
        return std::make_unique<Child>(
            argv,
            std::vector<std::string>{"DISPLAY=" + s_display, "LANG=" + lang, "LC_ALL=" + lang,
                                     "QT_QPA_PLATFORM=xcb", "HOME=" + work},
            work, work + "/mapclient.log");
    }
    std::string x(const std::string& command) const {
        return shell("DISPLAY=" + s_display + " " + command);
    }
    // The client's window, waiting for it to be mapped.
    std::string window(const std::string& title) const {
        for (int i = 0; i < 200; ++i) {
            std::string id = x("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
            if (const size_t nl = id.find('\n'); nl != std::string::npos) return id.substr(0, nl);
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }
    void click(const std::string& id, int x0, int y0) const {
        x("xdotool mousemove --window " + id + " " + std::to_string(x0) + " " + std::to_string(y0) +
          " click 1");
    }
    QImage shot(const std::string& id, const std::string& name) const {
        const std::string path = std::string(UI_TEST_OUTPUT) + "/" + name + ".png";
        x("import -window " + id + " " + path);
        return QImage(QString::fromStdString(path));
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::unique_ptr<Child> s_server;
    static inline std::unique_ptr<Child> s_xvfb;
    static inline std::string s_address;
    static inline std::string s_display;
    std::unique_ptr<QTemporaryDir> m_work;
};

// The middle of the toolbar button in Palm mode's resize layout: rows from
// y 4, 25 apart; columns from x 3, 25 apart.
QPoint button(int row, int column) {
    return {3 + 25 * column + 12, 4 + 25 * row + 12};
}

// How many colours the map canvas of a Palm window shows.
int canvasColours(const QImage& window) {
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
    std::this_thread::sleep_for(300ms);
    const QImage before = shot(id, "window-palm-en");
    ASSERT_EQ(before.size(), QSize(235, 301));
    EXPECT_EQ(before.pixel(2, 2), qRgb(198, 198, 198)) << "toolbar face";
    EXPECT_GT(canvasColours(before), 5) << "a map is painted";
    const std::string console = client->output();
    EXPECT_EQ(console.rfind(std::string(53, '-') + "\nOS = ", 0), 0u)
        << "the console block comes first";

    // Zooming out a little: the layers' data still covers the view, which
    // is painted anew without a request.
    const QPoint zoomOut = button(0, 3);
    click(id, zoomOut.x(), zoomOut.y());
    ASSERT_TRUE(client->waitFor("--- TYPE_REQUEST_ZOOM_OUT ---"));
    std::this_thread::sleep_for(500ms);
    const QImage zoomed = shot(id, "window-palm-en-zoomed-out");
    EXPECT_NE(zoomed, before) << "the view changed";
    EXPECT_GT(canvasColours(zoomed), 5);
    // Reload asks every layer again.
    const QPoint reload = button(1, 1);
    click(id, reload.x(), reload.y());
    ASSERT_TRUE(client->waitFor("--- TYPE_REQUEST_RELOAD ---"));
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
    ASSERT_NE(list.find("/map/"), std::string::npos) << list;
    const std::string host = s_address.substr(std::string("http://").size());
    list = std::regex_replace(list, std::regex(host + "/map/"), host + "/fault/stall/map/");
    // A name that a raw file: address would break.
    const std::string path = m_work->filePath(QStringLiteral("stalled #1.mrl")).toStdString();
    std::ofstream(path, std::ios::binary) << list;
    auto client = start({path});
    const std::string id = window("Orvessa Client \\[ Palm Mode \\]");
    ASSERT_FALSE(id.empty()) << client->output();
    ASSERT_TRUE(client->waitFor("--- TYPE_REQUEST_NEW ---"));
    ASSERT_TRUE(client->waitFor("/fault/stall/map/", 1)) << client->output();
    std::this_thread::sleep_for(1500ms);
    shot(id, "window-palm-en-stalled");
    const QPoint stop = button(1, 0);
    click(id, stop.x(), stop.y());
    std::this_thread::sleep_for(1000ms);
    shot(id, "window-palm-en-stopped");
    EXPECT_EQ(count(client->output(), "Process finished."), 0) << "Stop finishes nothing";
    // Exit is enabled again (it is not while requests run) and ends the
    // program with every request thread.
    const QPoint exitButton = button(1, 8);
    click(id, exitButton.x(), exitButton.y());
    EXPECT_EQ(client->waitExit(15s), 0) << client->output();
}

TEST_F(WindowTest, JapaneseToolTip) {
    auto client = start({s_address + "/mrl/japan.mrl"}, "ja_JP.UTF-8");
    ASSERT_TRUE(client->waitFor("処理が終了しました")) << client->output();
    const std::string id = window("Orvessa Client \\[ Palm Mode \\]");
    ASSERT_FALSE(id.empty()) << client->output();
    const QPoint zoomIn = button(0, 2);
    x("xdotool mousemove --window " + id + " " + std::to_string(zoomIn.x()) + " " +
      std::to_string(zoomIn.y()));
    std::this_thread::sleep_for(2500ms);
    const QImage tip = shot(id, "window-palm-ja-tooltip");
    // The caption's pale yellow box lies on the canvas below the button.
    bool yellow = false;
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
    int run(const std::vector<std::string>& args, const std::vector<std::string>& env,
            std::string* output) {
        std::vector<std::string> argv{MAPCLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment = env;
        environment.push_back("HOME=" + m_work.path().toStdString());
        Child child(argv, environment, m_work.path().toStdString(),
                    m_work.filePath("out.log").toStdString());
        const int status = child.waitExit(90s);
        *output = child.output();
        return status;
    }
    QTemporaryDir m_work;
};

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
    Child server({MAP_SERVER_PATH, "--port=0"}, {}, "",
                 m_work.filePath("server.log").toStdString());
    ASSERT_TRUE(server.waitFor("listening on", 1, 20s));
    std::smatch m;
    const std::string log = server.output();
    ASSERT_TRUE(
        std::regex_search(log, m, std::regex("listening on (http://127\\.0\\.0\\.1:[0-9]+)/")));
    const std::string address = m[1];
    const std::string png = m_work.filePath("japan.png").toStdString();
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
    EXPECT_EQ(run({"--snapshot", missing, address + "/mrl/none.mrl"}, headless, &out), 1);
    EXPECT_NE(out.find("mapclient: "), std::string::npos) << out;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
    EXPECT_EQ(run({"--snapshot", missing, "http://127.0.0.1:1/japan.mrl"}, headless, &out), 1);
    EXPECT_NE(out.find("mapclient: "), std::string::npos) << out;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

}  // namespace

// Whole actions against the map-server program on a loopback port: the
// layers of one action fetched side by side, Stop during stalled transfers,
// and a result that a rebuilt layer stack no longer wants.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ConnectionControl.h"
#include "app/RequestControl.h"
#include "app/RequestCounter.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"
#include "render/DrawingDataList.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/URLManager.h"
#include "util/Mutex.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// map-server on 127.0.0.1 at a port it picks; killed by its PID.
class MapServer {
public:
    MapServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string path = MAP_SERVER_PATH;
        std::string port = "--port=0";
        char* argv[] = {path.data(), port.data(), nullptr};
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
        const std::string line = readLine(10s);
        std::smatch m;
        if (std::regex_match(line, m, std::regex("listening on http://(127\\.0\\.0\\.1:[0-9]+)/"))) host = m[1];
    }
    ~MapServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    std::string url(const std::string& path) const { return "http://" + host + path; }
    std::string get(const std::string& path) const {
        ConnectionControl connection;
        return connection.getConnection(url(path), false).toStdString();
    }

    std::string host;

private:
    std::string readLine(std::chrono::milliseconds limit) const {
        std::string line;
        const auto end = Clock::now() + limit;
        char c = 0;
        while (Clock::now() < end) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(m_out, &c, 1) != 1 || c == '\n') break;
            line.push_back(c);
        }
        return line;
    }
    pid_t m_pid = -1;
    int m_out = -1;
};

// Records every report with its name and text. A hook may act on a report
// (on the request thread, as the real panel's queue would not; here that is
// how a test steps in at a known point).
class Recorder : public MessageHandler {
public:
    struct Call {
        std::string name;
        std::string text;
    };
    std::function<void(const Call&)> hook;

    std::vector<Call> calls() const {
        const std::lock_guard held(m_mutex);
        return m_calls;
    }
    int count(const std::string& name, const std::string& text = {}) const {
        const std::lock_guard held(m_mutex);
        return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) {
            return c.name == name && (text.empty() || c.text == text);
        }));
    }
    // The most progress steps open at once.
    int mostOpen() const {
        const std::lock_guard held(m_mutex);
        return m_mostOpen;
    }
    bool waitFor(const std::string& name, const std::string& text, int n, std::chrono::milliseconds limit) {
        std::unique_lock held(m_mutex);
        return m_changed.wait_for(held, limit, [&] {
            return std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) {
                       return c.name == name && c.text == text;
                   }) >= n;
        });
    }

    void alertMessage(const std::string& t) override { add("alert", t); }
    int confirmMessage(const std::string& t) override {
        add("confirm", t);
        return 0;
    }
    void connectFailure() override { add("connectFailure"); }
    void connectSuccess() override { add("connectSuccess"); }
    void debugMessage(const std::string& t) override { add("debug", t); }
    void errorMessage(const std::string& t) override { add("error", t); }
    void processForward() override { add("processForward"); }
    void progressEnd() override { add("progressEnd"); }
    void progressInitializer() override { add("progressInitializer"); }
    void progressStart() override { add("progressStart"); }
    void queryFinished(int i) override { add("queryFinished", std::to_string(i)); }
    void statusMessage(const std::string& t) override { add("status", t); }
    void updateURLManager() override { add("updateURLManager"); }

private:
    void add(const std::string& name, const std::string& text = {}) {
        Call call{name, text};
        {
            const std::lock_guard held(m_mutex);
            m_calls.push_back(call);
            m_open += name == "progressStart" ? 1 : name == "progressEnd" ? -1 : 0;
            m_mostOpen = std::max(m_mostOpen, m_open);
            m_changed.notify_all();
        }
        if (hook) hook(call);
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    int m_open = 0;
    int m_mostOpen = 0;
};

// The panel as the request threads see it, recording what they report.
class FakePanel : public RequestPanel {
public:
    FakePanel() : canvas(Dimension(400, 300)) { layers.setPanelDrawing(&canvas); }
    LayerManager& layerManager() override { return layers; }
    URLManager& urlManager() override { return urls; }
    MessageHandler& messageHandler() override { return recorder; }
    RequestCounter& requestCounter() override { return counter; }
    bool useProxy() const override { return false; }
    void forceRepaintMap() override { ++repaints; }
    mcutil::Console console() const override { return mcutil::Console::none(); }

    // Declared in this order so that the counter joins its threads first.
    Recorder recorder;
    FixedCanvas canvas;
    LayerManager layers;
    URLManager urls;
    std::atomic<int> repaints{0};
    RequestCounter counter{recorder};
};

std::shared_ptr<RequestControl> connect(FakePanel& panel, const std::string& mrl) {
    auto control = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_NEW);
    control->setMrlHost(QString::fromStdString(mrl).toStdU16String());
    control->start();
    return control;
}

// Map layers that a reply was installed in (they have a previous address).
int filledLayers(FakePanel& panel) {
    const mcutil::MutexLock held(panel.layers.mutex());
    int filled = 0;
    for (int i = 1; i < panel.layers.size(); ++i) {
        filled += panel.layers.getLayerDataList(i)->PrevURLString.empty() ? 0 : 1;
    }
    return filled;
}

// An MRL file naming the server's Japan layers under a prefix.
QString mrlFile(const QTemporaryDir& dir, const MapServer& server, const std::string& prefix) {
    std::string text = server.get("/mrl/japan.mrl");
    text = std::regex_replace(text, std::regex("/map/"), prefix + "/map/");
    const QString path = dir.filePath("japan.mrl");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.data(), static_cast<qsizetype>(text.size()));
    return "file://" + path;
}

// The count of requests, token by token: an action finishes once, only when
// its control and every layer request have ended; stopped requests say
// nothing; a token ends only once.
TEST(RequestCounterTest, FinishesOnceWhenTheLastTokenEnds) {
    Recorder recorder;
    int idle = 0;
    RequestCounter counter(recorder, [&] { ++idle; });
    using Report = RequestCounter::Report;

    RequestCounter::Token control = counter.start(Report::Quiet);
    RequestCounter::Token first = counter.start(Report::Progress);
    first.end();
    first.end();
    // The control still starts layers: not finished yet.
    EXPECT_EQ(idle, 0);
    RequestCounter::Token second = counter.start(Report::Progress);
    RequestCounter::Token stopped = counter.start(Report::Progress);
    control.end();
    stopped.endSilently();
    EXPECT_EQ(idle, 0);
    second.end();
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(recorder.count("progressStart"), 3);
    EXPECT_EQ(recorder.count("progressEnd"), 2);
    EXPECT_EQ(recorder.count("status", "Process finished."), 1);

    // Stopped last: the panel shows Stop itself, nothing is finished.
    counter.start(Report::Progress).endSilently();
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(counter.count(), 0);

    // A new action does not reset the count of an older one still running.
    RequestCounter::Token older = counter.start(Report::Progress);
    {
        RequestCounter::Token newer = counter.start(Report::Progress);
    }
    EXPECT_EQ(counter.count(), 1);
    EXPECT_EQ(idle, 1);
    older.end();
    EXPECT_EQ(idle, 2);
    EXPECT_EQ(counter.count(), 0);
}

TEST(RequestTest, ActionFetchesItsLayersSideBySideAndFinishesOnce) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    // Every reply comes 300 ms late, so that all are asked for before the
    // first one ends, even on a slow machine.
    auto control = connect(panel, server.url("/delay/300/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));

    const int layers = 7;
    EXPECT_EQ(panel.recorder.count("progressStart"), layers);
    EXPECT_EQ(panel.recorder.count("progressEnd"), layers);
    EXPECT_EQ(panel.recorder.count("connectSuccess"), layers);
    EXPECT_EQ(panel.recorder.count("error"), 0);
    // All started before the first ended: side by side, not one by one.
    EXPECT_EQ(panel.recorder.mostOpen(), layers);
    EXPECT_EQ(filledLayers(panel), layers);
    // "Process finished." once, after the last step ended.
    std::vector<Recorder::Call> calls = panel.recorder.calls();
    ASSERT_EQ(panel.recorder.count("status", "Process finished."), 1);
    auto last = std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) { return c.name == "progressEnd"; });
    auto finished = std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) { return c.text == "Process finished."; });
    EXPECT_LT(finished - calls.rbegin(), last - calls.rbegin());
    ASSERT_NE(control->history(), nullptr);
    EXPECT_EQ(panel.urls.getPresent(), control->history());

    // A scroll asks each layer for the new view in the drawing form, after
    // one repaint with the data held.
    auto scroll = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_SCROLL);
    scroll->setShift(Point(300, 0));
    scroll->start();
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_EQ(panel.repaints.load(), 1);
    EXPECT_EQ(panel.recorder.count("status", "Process finished."), 2);
    EXPECT_EQ(panel.recorder.count("error"), 0);
    const std::string log = server.get("/log");
    const std::regex drawing("/map/[a-z]+\\.ovs[ad]\\?req=drawing&bl=");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), drawing), std::sregex_iterator()), layers);
    EXPECT_EQ(filledLayers(panel), layers);

    // Inputs that make no view fail before any request.
    auto bad = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_ZOOM_IN);
    bad->start();
    ASSERT_TRUE(panel.counter.waitIdle(5s));
    EXPECT_EQ(panel.recorder.count("error", "Invalid Centering Parameters."), 1);
    EXPECT_EQ(panel.recorder.count("progressStart"), 2 * layers);
}

TEST(RequestTest, AZoomAreaLargerThanTheCanvasAsksForTheWiderView) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    auto control = connect(panel, server.url("/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    // Zooming out about a point (the wheel does so): a pixel rectangle of
    // twice the 400 by 300 canvas. The layers' data cover less than that
    // view, so every layer is asked again.
    auto out = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_ZOOM_AREA);
    out->setZoomArea(Coordinates(-100.0, 450.0, 700.0, -150.0));
    out->start();
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_EQ(panel.recorder.count("error"), 0);
    const std::string log = server.get("/log");
    const std::regex drawing("/map/[a-z]+\\.ovs[ad]\\?req=drawing&bl=");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), drawing), std::sregex_iterator()), 7);
}

TEST(RequestTest, StopEndsStalledTransfersPromptlyAndSilently) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    QTemporaryDir dir;
    FakePanel panel;
    auto control = connect(panel, mrlFile(dir, server, "/fault/stall").toStdString());
    ASSERT_TRUE(panel.recorder.waitFor("status", "Hostに接続中", 7, 10s));
    std::this_thread::sleep_for(300ms);  // into the stalled bodies

    const auto stopped = Clock::now();
    control->stopRequest();
    ASSERT_TRUE(panel.counter.waitIdle(2s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped);
    EXPECT_LT(took.count(), 1000) << "Stop took " << took.count() << " ms";
    RecordProperty("stop_ms", static_cast<int>(took.count()));
    EXPECT_EQ(panel.counter.count(), 0);
    for (const char* name : {"progressEnd", "connectSuccess", "connectFailure", "error"}) {
        EXPECT_EQ(panel.recorder.count(name), 0) << name;
    }
    EXPECT_EQ(panel.recorder.count("status", "Process finished."), 0);
    EXPECT_EQ(filledLayers(panel), 0);
}

TEST(RequestTest, ResultForARebuiltStackIsDroppedAndItsStepEnds) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    const std::string mrl = server.get("/mrl/japan.mrl");
    // As the first layer request goes out, another action rebuilds the stack
    // from the same list: the same addresses, other layers.
    std::once_flag rebuilt;
    panel.recorder.hook = [&](const Recorder::Call& call) {
        if (call.text != "Hostに接続中") return;
        std::call_once(rebuilt, [&] {
            std::istringstream stream(mrl);
            const mcutil::MutexLock held(panel.layers.mutex());
            panel.layers.resetLayerData();
            panel.layers.readMRLInformation(stream);
        });
    };
    auto control = connect(panel, server.url("/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));

    // Each request was made before the rebuild: all 7 are dropped, each
    // step still ends, and the action still finishes.
    EXPECT_EQ(panel.recorder.count("progressStart"), 7);
    EXPECT_EQ(panel.recorder.count("progressEnd"), 7);
    EXPECT_EQ(panel.recorder.count("connectSuccess"), 0);
    EXPECT_EQ(panel.recorder.count("status", "Process finished."), 1);
    EXPECT_EQ(filledLayers(panel), 0);
}

}  // namespace

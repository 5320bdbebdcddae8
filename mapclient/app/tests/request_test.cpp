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

#include "app/tests/RequestFixture.h"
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

namespace {

using namespace requestfixture;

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

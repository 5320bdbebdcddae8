// Hundreds of actions of every kind the request threads run (new
// connection, zoom in and out, scroll, zoom area, centring, auto-resize,
// reload), started, superseded and stopped at random against map-server's
// slow, failing and delayed layers. The seed is fixed and printed; set
// STRESS_SEED to replay another one. Run under ASan and TSan, this is where
// the request threads' lifetimes and counts are shaken hardest.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MapServerProcess.h"
#include "app/RequestControl.h"
#include "app/RequestCounter.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"
#include "render/LayerCanvas.h"
#include "render/LayerManager.h"
#include "render/URLManager.h"

namespace {

using namespace std::chrono_literals;

// Checks the reports as they arrive, on whichever request thread sends
// them: a progress step never ends unstarted, the count never goes below
// zero, and "Process finished." comes only when no step is open.
class CheckingHandler : public MessageHandler {
public:
    struct Tally {
        int starts = 0;
        int ends = 0;
        int finished = 0;
        int open = 0;
        // Steps ended with none open, finishes with no step that ended
        // them, counts seen below zero: each a fault.
        int unstartedEnds = 0;
        int unearnedFinishes = 0;
        int negativeCounts = 0;
        // The last progress report of all was "Process finished.".
        bool endsFinished = false;
    };

    void watch(RequestCounter& counter) { m_counter = &counter; }
    // Finishes are checked only in rounds without Stop: a stopped step ends
    // silently (the panel clears its progress display itself), so the open
    // steps stay above zero until the round ends and forgets them.
    void setStrict(bool strict) {
        const std::lock_guard held(m_mutex);
        m_strict = strict;
    }
    // What the panel does on Stop, once the round is idle.
    void forgetOpenSteps() {
        const std::lock_guard held(m_mutex);
        m_tally.open = 0;
        m_zeroes = 0;
    }
    Tally tally() const {
        const std::lock_guard held(m_mutex);
        return m_tally;
    }

    void progressStart() override {
        const std::lock_guard held(m_mutex);
        ++m_tally.starts;
        ++m_tally.open;
        m_tally.endsFinished = false;
    }
    void progressEnd() override {
        const std::lock_guard held(m_mutex);
        ++m_tally.ends;
        m_tally.endsFinished = false;
        if (m_tally.open == 0) {
            ++m_tally.unstartedEnds;
            return;
        }
        if (--m_tally.open == 0) ++m_zeroes;
        checkCount();
    }
    void statusMessage(const std::string& text) override {
        if (text != "Process finished.") return;
        const std::lock_guard held(m_mutex);
        ++m_tally.finished;
        m_tally.endsFinished = true;
        checkCount();
        if (!m_strict) return;
        // Each finish is earned by its own return to no open step (steps
        // that started since belong to a newer action), or comes with no
        // step open at all: a view change whose layers already hold the
        // view asks for nothing and still finishes. A finish while steps of
        // its own are open is early.
        if (m_zeroes > 0) {
            --m_zeroes;
        } else if (m_tally.open > 0) {
            ++m_tally.unearnedFinishes;
        }
    }
    void alertMessage(const std::string&) override {}
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string&) override {}
    void processForward() override {}
    void progressInitializer() override {}
    void queryFinished(int) override {}
    void updateURLManager() override {}

private:
    // The counter reports outside its own lock, so it may be asked here.
    void checkCount() {
        if (m_counter != nullptr && m_counter->count() < 0) ++m_tally.negativeCounts;
    }
    mutable std::mutex m_mutex;
    RequestCounter* m_counter = nullptr;
    Tally m_tally;
    int m_zeroes = 0;
    bool m_strict = true;
};

class StressPanel : public RequestPanel {
public:
    StressPanel() : canvas(Dimension(400, 300)) {
        layers.setPanelDrawing(&canvas);
        handler.watch(counter);
    }
    LayerManager& layerManager() override { return layers; }
    URLManager& urlManager() override { return urls; }
    MessageHandler& messageHandler() override { return handler; }
    RequestCounter& requestCounter() override { return counter; }
    bool useProxy() const override { return false; }
    void forceRepaintMap() override {}
    mcutil::Console console() const override { return mcutil::Console::none(); }

    // In this order so that the counter joins its threads first.
    CheckingHandler handler;
    FixedCanvas canvas;
    LayerManager layers;
    URLManager urls;
    RequestCounter counter{handler};
};

// A request list file of map-server's layers, each under its own prefix.
std::string writeList(const QTemporaryDir& dir, const char* name, const MapServerProcess& server,
                      const std::vector<std::string>& layers) {
    std::string text = "http://{";
    for (size_t i = 0; i < layers.size(); ++i) text += (i ? "; " : "") + server.host + layers[i];
    text += "}{&bl=128,30&tr=146,46&unit=D/WGS84}\n";
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.data(), static_cast<qsizetype>(text.size()));
    return "file://" + path.toStdString();
}

unsigned seedOf() {
    const char* text = std::getenv("STRESS_SEED");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20261226u;
}

TEST(RequestStress, RandomActionsStoppedAndSupersededKeepTheCountsExact) {
    MapServerProcess server(MAP_SERVER_PATH);
    ASSERT_FALSE(server.host.empty());
    QTemporaryDir dir;
    // Layers that answer late or fail at once: every action ends by itself.
    const std::vector<std::string> quick = {
        writeList(dir, "quick.mrl", server,
                  {"/delay/80/map/capitals.ovsd", "/fault/500/map/borders.ovsd", "/delay/200/map/rivers.ovsd",
                   "/fault/drop/map/lakes.ovsd", "/fault/404/map/islands.ovsd", "/delay/20/map/coast.ovsd"}),
        server.url("/delay/150/mrl/coast.mrl"),
    };
    // Layers that stall, trickle or answer seconds late: only Stop ends
    // these promptly.
    const std::string slow = writeList(dir, "slow.mrl", server,
                                       {"/fault/stall/map/coast.ovsd", "/fault/trickle/map/rivers.ovsd",
                                        "/fault/slow-headers/map/lakes.ovsd", "/delay/3000/map/islands.ovsd"});

    const unsigned seed = seedOf();
    std::cout << "stress seed " << seed << " (STRESS_SEED replays a run)" << std::endl;
    RecordProperty("seed", static_cast<int>(seed));
    std::mt19937 random(seed);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

    StressPanel panel;
    constexpr int kRounds = 60;
    int actions = 0;
    bool slowStack = true;  // no layers yet: the first round connects
    const auto began = std::chrono::steady_clock::now();

    auto make = [&](int type, const std::string& list) {
        auto control = std::make_shared<RequestControl>(panel, type);
        switch (type) {
            case RequestControl::TYPE_REQUEST_NEW:
                control->setMrlHost(QString::fromStdString(list).toStdU16String());
                break;
            case RequestControl::TYPE_REQUEST_ZOOM_IN:
                control->setZoomRatio(100, 50 + below(40));
                break;
            case RequestControl::TYPE_REQUEST_ZOOM_OUT:
                control->setZoomRatio(50 + below(40), 100);
                break;
            case RequestControl::TYPE_REQUEST_CENTERING:
                control->setZoomRatio(100, 100);
                break;
            case RequestControl::TYPE_REQUEST_SCROLL:
                control->setShift(Point(below(300) - 150, below(200) - 100));
                break;
            case RequestControl::TYPE_REQUEST_ZOOM_AREA: {
                const double left = below(150);
                const double top = below(100);
                control->setZoomArea(Coordinates(left, top + 50 + below(150), left + 50 + below(200), top));
                break;
            }
            default:
                break;
        }
        ++actions;
        return control;
    };
    const std::vector<int> viewTypes = {
        RequestControl::TYPE_REQUEST_ZOOM_IN,    RequestControl::TYPE_REQUEST_ZOOM_OUT,
        RequestControl::TYPE_REQUEST_SCROLL,     RequestControl::TYPE_REQUEST_ZOOM_AREA,
        RequestControl::TYPE_REQUEST_CENTERING,  RequestControl::TYPE_REQUEST_AUTORESIZE,
    };

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        const bool stopping = below(3) == 0;
        panel.handler.setStrict(!stopping);
        const CheckingHandler::Tally before = panel.handler.tally();
        std::vector<std::shared_ptr<RequestControl>> controls;

        if (stopping) {
            // Each action is stopped while it is the newest, after a random
            // wait, or left to the next one and stopped at the end. Reload
            // is not among them: Stop does not reach its layers.
            const int count = 1 + below(4);
            for (int k = 0; k < count; ++k) {
                const bool connect = below(3) == 0;
                const int type = connect ? RequestControl::TYPE_REQUEST_NEW : viewTypes[below(6)];
                controls.push_back(make(type, slow));
                slowStack = slowStack || connect;
                controls.back()->start();
                std::this_thread::sleep_for(std::chrono::milliseconds(below(250)));
                if (below(2) == 0) controls.back()->stopRequest();
            }
            for (const auto& control : controls) control->stopRequest();
        } else {
            // A fresh stack of quick layers first when the last one was slow;
            // then actions that supersede each other at random moments.
            if (slowStack) {
                controls.push_back(make(RequestControl::TYPE_REQUEST_NEW, quick[0]));
                controls.back()->start();
                ASSERT_TRUE(panel.counter.waitIdle(60s));
                slowStack = false;
            }
            const int count = 1 + below(5);
            for (int k = 0; k < count; ++k) {
                const int pick = below(8);
                const int type = pick < 6 ? viewTypes[pick]
                                 : pick == 6 ? RequestControl::TYPE_REQUEST_RELOAD
                                             : RequestControl::TYPE_REQUEST_NEW;
                controls.push_back(make(type, quick[below(2)]));
                controls.back()->start();
                std::this_thread::sleep_for(std::chrono::milliseconds(below(150)));
            }
        }

        ASSERT_TRUE(panel.counter.waitIdle(30s)) << "requests still running";
        EXPECT_EQ(panel.counter.count(), 0);
        const CheckingHandler::Tally after = panel.handler.tally();
        EXPECT_EQ(after.unstartedEnds, 0);
        EXPECT_EQ(after.negativeCounts, 0);
        EXPECT_EQ(after.unearnedFinishes, 0);
        if (stopping) {
            EXPECT_LE(after.ends - before.ends, after.starts - before.starts);
            panel.handler.forgetOpenSteps();
        } else {
            // No lost step, and the round's last step ended with the finish.
            EXPECT_EQ(after.ends - before.ends, after.starts - before.starts);
            EXPECT_EQ(after.open, 0);
            if (after.starts > before.starts) {
                EXPECT_GE(after.finished - before.finished, 1);
                EXPECT_TRUE(after.endsFinished);
            }
        }
        if (testing::Test::HasFailure()) break;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    const CheckingHandler::Tally total = panel.handler.tally();
    std::cout << actions << " actions, " << total.starts << " layer requests, " << total.finished
              << " finishes in " << took.count() << " ms" << std::endl;
    EXPECT_GE(actions, 150);
}

}  // namespace

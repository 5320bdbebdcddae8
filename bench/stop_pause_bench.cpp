// Stop and Exit while an exec run pauses: the time from the call to the
// end of the last request thread, as the panel waits for it. The run
// sleeps in the first second of a 60-second pause entry when the call
// comes. The baseline is the floor of the same hand-over on this machine: a
// thread waiting on a condition variable, woken and joined. The goal is a
// median of at most 100 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/RequestControl.h"
#include "app/RequestCounter.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"
#include "render/ExecData.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/URLManager.h"
#include "util/Mutex.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tells when the run has begun to wait; says nothing else.
class PauseMessages : public MessageHandler {
public:
    void waitForPause() {
        std::unique_lock held(m_mutex);
        m_changed.wait(held, [this] { return m_pausing; });
        m_pausing = false;
    }
    void alertMessage(const std::string&) override {}
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string&) override {}
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string&) override {
        const std::lock_guard held(m_mutex);
        m_pausing = true;
        m_changed.notify_all();
    }
    void updateURLManager() override {}

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_pausing = false;
};

// A panel with one map layer whose document ends with a long pause.
class PausePanel : public RequestPanel {
public:
    PausePanel() : m_canvas(Dimension(400, 300)) {
        m_layers.setPanelDrawing(&m_canvas);
        const mcutil::MutexLock held(m_layers.mutex());
        ExecData& pause = m_layers.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0).procList->addExecData();
        pause.TYPE_EXEC = ExecData::EXEC_PAUSE;
        pause.Time = 60;
    }
    LayerManager& layerManager() override { return m_layers; }
    URLManager& urlManager() override { return m_urls; }
    MessageHandler& messageHandler() override { return messages; }
    RequestCounter& requestCounter() override { return counter; }
    bool useProxy() const override { return false; }
    void forceRepaintMap() override {}
    mcutil::Console console() const override { return mcutil::Console::none(); }

    PauseMessages messages;

private:
    FixedCanvas m_canvas;
    LayerManager m_layers;
    URLManager m_urls;

public:
    RequestCounter counter{messages};
};

// exit: the Exit command's stopAll instead of Stop on the run.
void BM_StopInPause(benchmark::State& state, bool exit) {
    for (auto _ : state) {
        PausePanel panel;
        std::shared_ptr<RequestControl> run = RequestControl::startExec(panel, 1);
        if (!run) {
            state.SkipWithError("no exec run");
            return;
        }
        panel.messages.waitForPause();
        const auto start = Clock::now();
        bool ended = false;
        if (exit) {
            ended = panel.counter.stopAll(std::chrono::seconds(5));
        } else {
            run->stopRequest();
            ended = panel.counter.waitIdle(std::chrono::seconds(5));
        }
        const auto end = Clock::now();
        if (!ended) {
            state.SkipWithError("the run did not end within 5 s");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// The floor: a thread waiting on a condition variable, woken and joined.
void BM_WakeAndJoin(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        bool waiting = false;
        bool stop = false;
        std::thread thread([&] {
            std::unique_lock held(mutex);
            waiting = true;
            changed.notify_all();
            changed.wait_for(held, std::chrono::seconds(60), [&] { return stop; });
        });
        {
            std::unique_lock held(mutex);
            changed.wait(held, [&] { return waiting; });
        }
        const auto start = Clock::now();
        {
            const std::lock_guard held(mutex);
            stop = true;
            changed.notify_all();
        }
        thread.join();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

BENCHMARK(BM_WakeAndJoin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(BM_StopInPause, stop, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(BM_StopInPause, exit, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();

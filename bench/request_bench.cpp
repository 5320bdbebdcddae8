// Whole actions of the request threads against the sample map server on
// loopback (in this process, on the real geography of marble-qt-data).
//
// Layers side by side: a new connection to /delay/200/mrl/coast-8.mrl (the
// coast layer eight times, every reply 200 ms late) beside the same over
// /delay/200/mrl/coast.mrl (one layer) in the same run; the goal is a median
// ratio of at most 1.3, where one layer after the other would give about 5.
//
// Stop: from stopRequest() to the end of the action's last request thread,
// with eight layers in the middle of their transfers: an endless reply
// (fault mode oversized, as fast as loopback carries it) and a trickling one;
// the goal is a median of at most 100 ms.
//
// Each case prints its median at the end, with the ratio and the goals.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MapServer.h"
#include "app/RequestControl.h"
#include "app/RequestCounter.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"
#include "render/LayerCanvas.h"
#include "render/LayerManager.h"
#include "render/URLManager.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kData = "/usr/share/marble/data/mwdbii";

struct Served {
    Served() {
        auto geography = std::make_shared<const mapserver::Geography>(mapserver::Geography::load(kData));
        server = std::make_unique<mapserver::MapServer>(std::move(geography), mapserver::ServerOptions{});
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->run(); });
    }
    ~Served() {
        server->stop();
        thread.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    std::unique_ptr<mapserver::MapServer> server;
    int port = 0;
    std::thread thread;
};

Served* served(benchmark::State& state) {
    if (!std::filesystem::exists(std::filesystem::path(kData) / "PISLAND.PNT")) {
        state.SkipWithError("no geography: install marble-qt-data (scripts/setup)");
        return nullptr;
    }
    static Served instance;
    return &instance;
}

// Counts what the benchmarks look at: layer steps ended, errors, and the
// layers that began to connect.
class Counting : public MessageHandler {
public:
    int ended() const { return get(m_ended); }
    int errors() const { return get(m_errors); }
    bool waitConnecting(int n, std::chrono::milliseconds limit) {
        std::unique_lock held(m_mutex);
        return m_changed.wait_for(held, limit, [&] { return m_connecting >= n; });
    }

    void progressEnd() override { add(m_ended); }
    void errorMessage(const std::string&) override { add(m_errors); }
    void statusMessage(const std::string& text) override {
        if (text == "Hostに接続中") add(m_connecting);
    }
    void alertMessage(const std::string&) override {}
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void processForward() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void updateURLManager() override {}

private:
    int get(const int& n) const {
        const std::lock_guard held(m_mutex);
        return n;
    }
    void add(int& n) {
        const std::lock_guard held(m_mutex);
        ++n;
        m_changed.notify_all();
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_ended = 0;
    int m_errors = 0;
    int m_connecting = 0;
};

class Panel : public RequestPanel {
public:
    Panel() : canvas(Dimension(614, 320)) { layers.setPanelDrawing(&canvas); }
    LayerManager& layerManager() override { return layers; }
    URLManager& urlManager() override { return urls; }
    MessageHandler& messageHandler() override { return handler; }
    RequestCounter& requestCounter() override { return counter; }
    bool useProxy() const override { return false; }
    void forceRepaintMap() override {}
    mcutil::Console console() const override { return mcutil::Console::none(); }

    Counting handler;
    FixedCanvas canvas;
    LayerManager layers;
    URLManager urls;
    RequestCounter counter{handler};
};

std::shared_ptr<RequestControl> connect(Panel& panel, const std::string& mrl) {
    auto control = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_NEW);
    control->setMrlHost(QString::fromStdString(mrl).toStdU16String());
    return control;
}

// Every timed run of each case, in milliseconds, for the summary.
std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_NewConnection(benchmark::State& state, const std::string& list, int layers) {
    Served* s = served(state);
    if (s == nullptr) return;
    for (auto _ : state) {
        Panel panel;
        auto control = connect(panel, "http://" + s->host() + "/delay/200/mrl/" + list);
        const auto started = Clock::now();
        control->start();
        if (!panel.counter.waitIdle(60s)) {
            state.SkipWithError("the action did not end within 60 s");
            return;
        }
        const std::chrono::duration<double> took = Clock::now() - started;
        if (panel.handler.ended() != layers || panel.handler.errors() != 0) {
            state.SkipWithError("a layer failed or was not requested");
            return;
        }
        state.SetIterationTime(took.count());
        samples()[list].push_back(took.count() * 1000);
    }
}

// An MRL file of eight layers under a fault mode.
std::string faultList(const QTemporaryDir& dir, const Served& s, const std::string& mode) {
    std::string text = "http://{";
    for (int i = 0; i < 8; ++i) text += (i ? "; " : "") + s.host() + "/fault/" + mode + "/map/coast.ovsd";
    text += "}{&bl=128,30&tr=146,46&unit=D/WGS84}\n";
    const QString path = dir.filePath(QString::fromStdString(mode) + ".mrl");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.data(), static_cast<qsizetype>(text.size()));
    return "file://" + path.toStdString();
}

void BM_StopDuringTransfer(benchmark::State& state, const std::string& mode) {
    Served* s = served(state);
    if (s == nullptr) return;
    QTemporaryDir dir;
    const std::string list = faultList(dir, *s, mode);
    for (auto _ : state) {
        Panel panel;
        auto control = connect(panel, list);
        control->start();
        if (!panel.handler.waitConnecting(8, 20s)) {
            state.SkipWithError("the layers did not connect");
            return;
        }
        // Into the bodies: the endless one streams at full speed, the
        // trickling one sends a piece every 100 ms.
        std::this_thread::sleep_for(150ms);
        if (panel.handler.ended() != 0 || panel.counter.count() == 0) {
            state.SkipWithError("a transfer ended before Stop");
            return;
        }
        const auto started = Clock::now();
        control->stopRequest();
        if (!panel.counter.waitIdle(10s)) {
            state.SkipWithError("Stop did not end the requests within 10 s");
            return;
        }
        const std::chrono::duration<double> took = Clock::now() - started;
        state.SetIterationTime(took.count());
        samples()["stop/" + mode].push_back(took.count() * 1000);
    }
}

BENCHMARK_CAPTURE(BM_NewConnection, one_layer, std::string("coast.mrl"), 1)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NewConnection, eight_layers, std::string("coast-8.mrl"), 8)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StopDuringTransfer, oversized, std::string("oversized"))
    ->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StopDuringTransfer, trickle, std::string("trickle"))
    ->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& all = samples();
    auto show = [&](const std::string& key) {
        const auto it = all.find(key);
        return it == all.end() ? 0.0 : median(it->second);
    };
    std::printf("\nmedians over every timed run (ms):\n");
    for (const auto& [key, values] : all) std::printf("  %-18s %8.1f  (%zu runs)\n", key.c_str(), median(values), values.size());
    const double one = show("coast.mrl");
    const double eight = show("coast-8.mrl");
    if (one > 0 && eight > 0) {
        std::printf("eight layers / one layer: %.2f (goal: at most 1.30)\n", eight / one);
    }
    for (const char* key : {"stop/oversized", "stop/trickle"}) {
        if (all.count(key)) std::printf("%s: %.1f ms from Stop to the last thread's end (goal: at most 100)\n", key, show(key));
    }
    return 0;
}

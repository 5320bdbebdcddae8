// The map window's view gestures, offscreen: the real main panel (toolbar,
// canvas, status bar) connected to the sample map server on loopback (in
// this process, on the real geography of marble-qt-data), at the window's
// default size and at a large one.
//
// Wheel zoom: from a wheel event over the canvas's centre to the last frame
// shown for the new view; beside it, in the same iterations and in turns,
// the request-and-paint time of the same view asked for directly (the
// panel's zoom to the rectangle the notches make). The canvas collects a
// wheel's steps for WHEEL_COALESCE_MS (250 ms) before it asks for the view,
// showing the picture enlarged meanwhile: the goal is the rest, at most 1.5
// times the direct time (medians). Also shown: the time to that first
// enlarged frame ("preview"), and when the steps' time ended ("steps end").
//
// Drag: a left-button drag across the canvas; each mouse move repaints the
// frame shifted and shows it at once. The goal is every frame within 16 ms.
//
// Each case prints its medians at the end, with the ratios and the goals.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MapServer.h"
#include "app/AppPreference.h"
#include "app/Main.h"
#include "app/PasswordProtector.h"
#include "platform/credentials.h"
#include "resources/ResourceBundle.h"
#include "ui/FrameMap.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelOrvessa.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kData = "/usr/share/marble/data/mwdbii";

struct Served {
    Served() {
        auto geography =
            std::make_shared<const mapserver::Geography>(mapserver::Geography::load(kData));
        server = std::make_unique<mapserver::MapServer>(std::move(geography),
                                                        mapserver::ServerOptions{});
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->run(); });
    }
    ~Served() {
        server->stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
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

// The main window connected to a request list, its settings in a folder of
// its own; messages are counted instead of shown.
class Window {
  public:
    Window(const Served& s, const std::string& list, QSize size) {
        Main::IsEmbedded = false;
        Main::FSP = "/";
        Main::app_path = m_dir.path().toStdString();
        Main::Resources =
            ResourceBundle::forLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        auto protector = std::make_shared<PasswordProtector>(
            platform::fileCredentialStore(m_dir.filePath("keys").toStdString()));
        Main::prefer = std::make_unique<AppPreference>(false, Main::app_path, nullptr, protector);
        m_frame = std::make_unique<FrameMap>(false);
        panel = m_frame->getOrvessaPanel();
        panel->showMessage = [this](int, const QString&, const QString&) {
            ++messages;
            return static_cast<int>(ButtonClickHandler::MODAL_OK);
        };
        panel->onFinished = [this] { ++finished; };
        m_frame->resize(size);
        m_frame->show();
        canvas().installEventFilter(&m_paints);
        QApplication::processEvents();
        const int before = finished;
        panel->newConnection(QString::fromStdString(s.url("/mrl/" + list)));
        ok = waitFinished(before, 30s) && messages == 0;
    }
    ~Window() {
        panel->onExit = nullptr;
        panel->exitCommand();
        m_frame.reset();
        Main::prefer.reset();
    }
    PanelDrawing& canvas() { return panel->getPanelDrawing(); }
    QPoint centre() { return QPoint(canvas().width() / 2, canvas().height() / 2); }

    // Runs the event loop until the action that began after `before`
    // actions has finished.
    bool waitFinished(int before, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (finished == before) {
            if (Clock::now() > end) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    void wheel(int delta) {
        const QPointF p(centre());
        QWheelEvent e(p, canvas().mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas(), &e);
    }
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), canvas().mapToGlobal(QPointF(p)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &e);
    }

    int painted() const { return static_cast<int>(m_paints.times.size()); }
    Clock::time_point lastPaint() const { return m_paints.times.back(); }
    // The time of the first paint after the first `count`.
    Clock::time_point firstPaintSince(int count) const {
        return m_paints.times[static_cast<size_t>(count)];
    }

    PanelOrvessa* panel = nullptr;
    int finished = 0;
    int messages = 0;
    bool ok = false;

  private:
    // Notes each paint event of the canvas (which copies the frame already
    // painted onto the screen).
    struct Paints : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) times.push_back(Clock::now());
            return false;
        }
        std::vector<Clock::time_point> times;
    };
    QTemporaryDir m_dir;
    std::unique_ptr<FrameMap> m_frame;
    Paints m_paints;
};

// Every timed run of each case, in milliseconds, for the summary.
std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(at));
    const size_t hi = std::min(values.size() - 1, lo + 1);
    return values[lo] + (values[hi] - values[lo]) * (at - static_cast<double>(lo));
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

const QSize kDefaultSize(600, 426);
const QSize kLargeSize(1400, 1000);

std::string sizeName(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// The times (ms from the gesture) of the first frame shown after it, of the
// end of a wheel's steps (the zoom asked for), and of the last frame shown,
// once the gesture's zoom and action are over and the canvas has been quiet
// a while. The event loop is polled without sleeping, so that the end of the
// steps is seen in the pass that ends them.
struct Frames {
    double first = -1;
    double stepsEnd = 0;
    double last = -1;
};

Frames frames(Window& w, const std::function<void()>& gesture) {
    const auto started = Clock::now();
    const int before = w.painted();
    gesture();
    Frames out;
    auto quietSince = Clock::now();
    int painted = before;
    bool pending = w.canvas().isWheelPending();
    while (Clock::now() - quietSince < 300ms) {
        const auto pass = Clock::now();
        QApplication::processEvents();
        if (pending && !w.canvas().isWheelPending()) {
            pending = false;
            out.stepsEnd = ms(pass - started);
        }
        if (w.painted() != painted || pending || w.panel->isProcessing()) {
            if (w.painted() != painted && out.first < 0)
                out.first = ms(w.firstPaintSince(before) - started);
            painted = w.painted();
            out.last = ms(w.lastPaint() - started);
            quietSince = Clock::now();
        }
        if (Clock::now() - started > 30s) return Frames{};
    }
    return out;
}

// `notches` wheel notches in one event over the centre (negative: out), and
// the same view asked for directly, in turns, each from a new connection to
// the list. The sample server's documents cover a view zoomed in (no
// request: the frame is painted anew from the data) and ask to be requested
// again when the view grows past 1.65 times the area asked for: three
// notches out (1.95) request every layer.
void BM_WheelZoom(benchmark::State& state, const std::string& list, QSize size, int notches) {
    Served* s = served(state);
    if (s == nullptr) return;
    Window w(*s, list, size);
    if (!w.ok) {
        state.SkipWithError("the connection failed");
        return;
    }
    const std::string key =
        list + " " + sizeName(size) + " " + std::to_string(notches) + " notches";
    // The rectangle the notches about the centre make (as the canvas
    // computes it).
    const double f = std::pow(PanelDrawing::WHEEL_STEP, notches);
    const QPoint p = w.centre();
    const double left = p.x() - p.x() / f;
    const double top = p.y() - p.y() / f;
    const Coordinates rect(std::round(left), std::round(top + w.canvas().height() / f),
                           std::round(left + w.canvas().width() / f), std::round(top));
    bool wheelFirst = true;
    for (auto _ : state) {
        Frames wheel;
        Frames direct;
        for (int turn = 0; turn < 2; ++turn) {
            const bool byWheel = (turn == 0) == wheelFirst;
            state.PauseTiming();
            const int before = w.finished;
            w.panel->newConnection(QString::fromStdString(s->url("/mrl/" + list)));
            const bool connected = w.waitFinished(before, 30s);
            frames(w, [] {});  // until the canvas is quiet
            state.ResumeTiming();
            const Frames took = frames(w, [&] {
                if (byWheel) {
                    w.wheel(120 * notches);
                } else {
                    w.panel->zoomViewArea(rect);
                }
            });
            if (!connected || took.last < 0 || w.messages != 0) {
                state.SkipWithError("a zoom did not end or failed");
                return;
            }
            (byWheel ? wheel : direct) = took;
        }
        wheelFirst = !wheelFirst;
        // The wheel's steps are collected for WHEEL_COALESCE_MS by design;
        // the goal is on the rest.
        const double rest = wheel.last - PanelDrawing::WHEEL_COALESCE_MS;
        state.SetIterationTime(rest / 1000);
        samples()["wheel " + key].push_back(rest);
        samples()["wheel total " + key].push_back(wheel.last);
        samples()["direct " + key].push_back(direct.last);
        samples()["preview " + key].push_back(wheel.first);
        samples()["steps end " + key].push_back(wheel.stepsEnd);
    }
}

// A drag of 60 moves of 4 pixels to the right and down, then released
// (the move's request, untimed); every other drag goes back the other way.
void BM_DragFrames(benchmark::State& state, const std::string& list, QSize size) {
    Served* s = served(state);
    if (s == nullptr) return;
    Window w(*s, list, size);
    if (!w.ok) {
        state.SkipWithError("the connection failed");
        return;
    }
    const std::string key = "drag " + list + " " + sizeName(size);
    int way = 1;
    for (auto _ : state) {
        const QPoint start = w.centre() - way * QPoint(120, 90);
        w.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QPoint at = start;
        double total = 0;
        for (int i = 0; i < 60; ++i) {
            at += way * QPoint(4, 3);
            const auto started = Clock::now();
            w.mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            const double took = ms(Clock::now() - started);
            // The first moves stay within the drag distance: no frame yet.
            if ((at - start).manhattanLength() >= QApplication::startDragDistance() + 7) {
                samples()[key].push_back(took);
                total += took;
            }
        }
        const Frames release = frames(
            w, [&] { w.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); });
        if (release.last < 0 || w.messages != 0) {
            state.SkipWithError("the move did not finish or failed");
            return;
        }
        way = -way;
        state.SetIterationTime(total / 1000);
    }
}

BENCHMARK_CAPTURE(BM_WheelZoom, japan_default_in, std::string("japan.mrl"), kDefaultSize, 1)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WheelZoom, japan_default_out, std::string("japan.mrl"), kDefaultSize, -3)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WheelZoom, japan_large_out, std::string("japan.mrl"), kLargeSize, -3)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DragFrames, japan_default, std::string("japan.mrl"), kDefaultSize)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DragFrames, japan_large, std::string("japan.mrl"), kLargeSize)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The panel writes its console lines to standard output: they go to
    // /dev/null, the results to the output as it was.
    std::fflush(stdout);
    const int out = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (!getenv("VIEWER_BENCH_CONSOLE")) dup2(null, STDOUT_FILENO);
    close(null);
    std::ofstream results("/dev/fd/" + std::to_string(out));
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&results);
    reporter.SetErrorStream(&results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    results.flush();
    std::fflush(stdout);
    dup2(out, STDOUT_FILENO);
    close(out);

    const auto& all = samples();
    std::printf("\nmedians over every timed run (ms):\n");
    for (const auto& [key, values] : all) {
        std::printf("  %-28s %8.2f  (p95 %.2f, max %.2f, %zu runs)\n", key.c_str(),
                    quantile(values, 0.5), quantile(values, 0.95), quantile(values, 1.0),
                    values.size());
    }
    for (const auto& [key, values] : all) {
        if (key.rfind("wheel ", 0) == 0 && key.rfind("wheel total ", 0) != 0) {
            const auto direct = all.find("direct " + key.substr(6));
            if (direct == all.end()) continue;
            const double ratio = quantile(values, 0.5) / quantile(direct->second, 0.5);
            std::printf(
                "%s (less the steps' %d ms) / the same view asked for directly: %.2f (goal: at "
                "most 1.50)\n",
                key.c_str(), PanelDrawing::WHEEL_COALESCE_MS, ratio);
        } else if (key.rfind("drag ", 0) == 0) {
            std::printf("%s: slowest frame %.2f ms (goal: every frame within 16 ms)\n", key.c_str(),
                        quantile(values, 1.0));
        }
    }
    return 0;
}

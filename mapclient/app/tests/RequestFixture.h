// The map-server program on a loopback port and a main panel that records
// what the request threads report, for whole actions end to end.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "MapServerProcess.h"
#include "app/ConnectionControl.h"
#include "app/RequestControl.h"
#include "app/RequestCounter.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/URLManager.h"
#include "util/Mutex.h"

#include <QString>

namespace requestfixture {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// map-server on 127.0.0.1 at a port it picks; killed by its PID.
class MapServer : public MapServerProcess {
public:
    explicit MapServer(std::vector<std::string> options = {})
        : MapServerProcess(MAP_SERVER_PATH, std::move(options)) {}
    std::string get(const std::string& path) const {
        ConnectionControl connection;
        return connection.getConnection(url(path), false).toStdString();
    }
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
    // The layer of the last queryFinished, until a control is made.
    std::atomic<int> pendingExec{-1};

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
    void progressInitializer() override {
        pendingExec.store(-1);
        add("progressInitializer");
    }
    void progressStart() override { add("progressStart"); }
    void queryFinished(int i) override {
        pendingExec.store(i);
        add("queryFinished", std::to_string(i));
    }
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
// Like the main panel, it starts the exec run of the layer that reported
// exec entries when the last request of an action has ended, and keeps the
// newest control for Stop.
class FakePanel : public RequestPanel {
public:
    // Makes and starts a control of type; set gives it its inputs.
    std::shared_ptr<RequestControl> action(int type, const std::function<void(RequestControl&)>& set = {}) {
        auto control = std::make_shared<RequestControl>(*this, type);
        if (set) set(*control);
        setNewest(control);
        control->start();
        return control;
    }
    std::shared_ptr<RequestControl> newest() {
        const std::lock_guard held(newestMutex);
        return newestControl;
    }
    // The Stop command.
    void stop() {
        if (auto control = newest()) control->stopRequest();
    }

    FakePanel() : canvas(Dimension(400, 300)) { layers.setPanelDrawing(&canvas); }
    LayerManager& layerManager() override { return layers; }
    URLManager& urlManager() override { return urls; }
    MessageHandler& messageHandler() override { return recorder; }
    RequestCounter& requestCounter() override { return counter; }
    bool useProxy() const override { return false; }
    void forceRepaintMap() override { ++repaints; }
    mcutil::Console console() const override { return mcutil::Console::none(); }

    // Whatever still runs is stopped, as Exit does.
    ~FakePanel() override { counter.stopAll(10s); }

    // Declared in this order so that the counter joins its threads first.
    Recorder recorder;
    FixedCanvas canvas;
    LayerManager layers;
    URLManager urls;
    std::atomic<int> repaints{0};
    std::atomic<int> execRuns{0};
    std::mutex newestMutex;
    std::shared_ptr<RequestControl> newestControl;
    RequestCounter counter{recorder, [this] { onIdle(); }};

private:
    void setNewest(std::shared_ptr<RequestControl> control) {
        const std::lock_guard held(newestMutex);
        newestControl = std::move(control);
    }
    void onIdle() {
        const int index = recorder.pendingExec.exchange(-1);
        if (index < 0) return;
        if (auto control = RequestControl::startExec(*this, index)) {
            ++execRuns;
            setNewest(std::move(control));
        }
    }
};


inline std::shared_ptr<RequestControl> connect(FakePanel& panel, const std::string& mrl) {
    return panel.action(RequestControl::TYPE_REQUEST_NEW,
                        [&](RequestControl& c) { c.setMrlHost(QString::fromStdString(mrl).toStdU16String()); });
}

// Map layers that a reply was installed in (they have a previous address).
inline int filledLayers(FakePanel& panel) {
    const mcutil::MutexLock held(panel.layers.mutex());
    int filled = 0;
    for (int i = 1; i < panel.layers.size(); ++i) {
        filled += panel.layers.getLayerDataList(i)->PrevURLString.empty() ? 0 : 1;
    }
    return filled;
}

// The request lines ("GET /map/...") the server logged after the first
// `since` of them.
inline std::vector<std::string> requestsSince(const MapServer& server, size_t since) {
    std::vector<std::string> lines;
    std::istringstream log(server.get("/log"));
    std::string line;
    bool next = false;
    while (std::getline(log, line)) {
        if (next) lines.push_back(line);
        next = line.rfind("--- request ", 0) == 0;
    }
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(since, lines.size())));
    return lines;
}

inline int matching(const std::vector<std::string>& lines, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_search(l, re); }));
}

// The map layer whose address contains name.
inline int layerNamed(FakePanel& panel, const std::string& name) {
    const mcutil::MutexLock held(panel.layers.mutex());
    for (int i = 1; i < panel.layers.size(); ++i) {
        if (QString::fromStdU16String(panel.layers.getLayerDataList(i)->URLString).contains(QString::fromStdString(name))) {
            return i;
        }
    }
    return -1;
}

inline std::u16string u16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

}  // namespace requestfixture

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>

#include "util/Mutex.h"

class RequestPanel;

// Turns a settled canvas resize into an auto-resize request. The panel
// publishes the canvas size (publishSize, any thread) and calls ready() on
// each resize while connected; the checker's own thread looks every
// interval and, once the size has stayed the same over one full interval
// and no request is running, starts one auto-resize request from the width
// the view was last sized for to the current width. The widget itself is
// never touched from the checker's thread.
class CanvasResizeChecker {
public:
    // Starts the request for a resize from oldWidth to newWidth.
    using StartResize = std::function<void(int oldWidth, int newWidth)>;

    // Starts a RequestControl of the auto-resize type on the panel.
    explicit CanvasResizeChecker(RequestPanel& panel);
    // Calls start instead (tests); errors still go to the panel.
    CanvasResizeChecker(RequestPanel& panel, StartResize start);
    ~CanvasResizeChecker();
    CanvasResizeChecker(const CanvasResizeChecker&) = delete;
    CanvasResizeChecker& operator=(const CanvasResizeChecker&) = delete;

    // The time between two looks (1.5 s); set before start().
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    // The canvas size now; the panel calls it from its resize event.
    void publishSize(int width, int height);

    void start();
    // Wakes the wait at once and joins the thread (bounded by the time a
    // request start takes).
    void stop();

    void ready();
    void processStart();
    void processEnd();

private:
    void run();
    void check();
    static uint64_t pack(int width, int height);

    RequestPanel& m_panel;
    StartResize m_start;
    std::chrono::milliseconds m_interval{1500};
    std::atomic<uint64_t> m_size{0};

    mcutil::Mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_loop GUARDED_BY(m_mutex) = true;
    bool m_readyResize GUARDED_BY(m_mutex) = false;
    bool m_processing GUARDED_BY(m_mutex) = false;

    // Used by the checker's thread only.
    uint64_t m_lastSeen = 0;
    int m_sizedWidth = 0;
    std::thread m_thread;
};

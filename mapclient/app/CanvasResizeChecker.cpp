/*
 * Polls the canvas size on a background thread and starts a resize request once the size has
 * stopped changing. publishSize stores the size atomically, while ready, processStart and
 * processEnd set flags under the mutex; check combines the two at each interval. A resize reported
 * before or during a request is dropped when that request ends, so ready has to be called again
 * afterwards.
 */
#include "app/CanvasResizeChecker.h"

#include <exception>
#include <memory>
#include <string>

#include "app/RequestControl.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"

using mcutil::Mutex;
using mcutil::MutexLock;

CanvasResizeChecker::CanvasResizeChecker(RequestPanel& panel)
    : CanvasResizeChecker(panel, [&panel](int oldWidth, int newWidth) {
          auto control = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_AUTORESIZE);
          control->setZoomRatio(oldWidth, newWidth);
          control->start();
      }) {}

CanvasResizeChecker::CanvasResizeChecker(RequestPanel& panel, StartResize start)
    : m_panel(panel), m_start(std::move(start)) {}

CanvasResizeChecker::~CanvasResizeChecker() { stop(); }

// Both dimensions share one word, so a reader never mixes the width of one size with the height of
// another. The inner cast of height keeps a negative value from spilling into the width bits.
uint64_t CanvasResizeChecker::pack(int width, int height) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) | static_cast<uint32_t>(height);
}

void CanvasResizeChecker::publishSize(int width, int height) { m_size.store(pack(width, height)); }

void CanvasResizeChecker::start() {
    if (m_thread.joinable()) return;
    // Set before the thread exists, because check uses these two fields without the lock.
    m_lastSeen = m_size.load();
    m_sizedWidth = static_cast<int>(m_lastSeen >> 32);
    {
        MutexLock<Mutex> lock(m_mutex);
        m_loop = true;
    }
    m_thread = std::thread([this] { run(); });
}

void CanvasResizeChecker::stop() {
    {
        MutexLock<Mutex> lock(m_mutex);
        m_loop = false;
    }
    m_wake.notify_all();
    // A thread can't join itself, so a stop from within the start callback only ends the loop.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CanvasResizeChecker::ready() {
    MutexLock<Mutex> lock(m_mutex);
    if (!m_processing) m_readyResize = true;
}

void CanvasResizeChecker::processStart() {
    MutexLock<Mutex> lock(m_mutex);
    m_processing = true;
    m_readyResize = false;
}

void CanvasResizeChecker::processEnd() {
    MutexLock<Mutex> lock(m_mutex);
    m_processing = false;
    m_readyResize = false;
}

void CanvasResizeChecker::run() {
    try {
        for (;;) {
            {
                MutexLock<Mutex> lock(m_mutex);
                // A fixed deadline, so a spurious wake-up does not lengthen the interval.
                const auto until = std::chrono::steady_clock::now() + m_interval;
                while (m_loop && std::chrono::steady_clock::now() < until) m_wake.wait_until(m_mutex, until);
                if (!m_loop) return;
            }
            check();
        }
    } catch (const std::exception& e) {
        // The exception has left the loop, so checking ends until stop and start are called.
        m_panel.messageHandler().errorMessage(std::string("[ ") + e.what() + " ]  << CanvasResizeChecker >>");
    }
}

void CanvasResizeChecker::check() {
    bool due = false;
    {
        MutexLock<Mutex> lock(m_mutex);
        due = m_readyResize && !m_processing;
    }
    const uint64_t size = m_size.load();
    const bool settled = size == m_lastSeen;
    m_lastSeen = size;
    // For looks at widths 800, 900, 900 the second is unsettled and the third starts the request
    // with 800 and 900. An unsettled look leaves m_readyResize set for the next one.
    if (!due || !settled) return;
    {
        MutexLock<Mutex> lock(m_mutex);
        // A request started in the meantime takes the resize with it.
        if (!m_readyResize || m_processing) return;
        m_readyResize = false;
    }
    // The request scales the view from the width it was made for, not from
    // the last look (which equals the current width once settled).
    const int width = static_cast<int>(size >> 32);
    // No size published before start: the first one stands for both.
    const int oldWidth = m_sizedWidth > 0 ? m_sizedWidth : width;
    m_sizedWidth = width;
    // Called with the mutex released, so the callback may itself call processStart.
    m_start(oldWidth, width);
}

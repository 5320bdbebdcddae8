/*
 * Keeps two tallies under one mutex: requests held by tokens, and threads started through run(). A
 * token's end goes through release(), which lowers the request count and may send the finish. A
 * thread's end lowers m_running and marks its Worker done; reapLocked() or the destructor joins it
 * later. Calls to the handler, the idle hook and the stop functions are made with the mutex
 * released. Once m_closed is set it stays set: run() refuses work and release() is silent.
 */
#include "app/RequestCounter.h"

#include <utility>
#include <vector>

#include "base/MessageHandler.h"

RequestCounter::Token::Token(Token&& other) noexcept
    : m_counter(std::exchange(other.m_counter, nullptr)), m_report(other.m_report) {}

RequestCounter::Token& RequestCounter::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        // The request held so far ends as reported before the other is taken over.
        end();
        m_counter = std::exchange(other.m_counter, nullptr);
        m_report = other.m_report;
    }
    return *this;
}

void RequestCounter::Token::end() {
    // The pointer is cleared before the release, so endSilently() followed by the destructor's
    // end() lowers the count once, not twice.
    if (RequestCounter* counter = std::exchange(m_counter, nullptr)) {
        counter->release(m_report, false);
    }
}

void RequestCounter::Token::endSilently() {
    if (RequestCounter* counter = std::exchange(m_counter, nullptr)) {
        counter->release(m_report, true);
    }
}

void RequestCounter::Token::endDone() {
    if (RequestCounter* counter = std::exchange(m_counter, nullptr)) {
        counter->release(m_report, false, true);
    }
}

RequestCounter::RequestCounter(MessageHandler& message, std::function<void()> onIdle)
    : m_message(message), m_onIdle(std::move(onIdle)) {}

RequestCounter::~RequestCounter() {
    // Closed first: a thread that ends now starts no other (an exec chain).
    std::list<Worker> workers;
    {
        const std::lock_guard held(m_mutex);
        m_closed = true;
        // Joining happens outside the lock because an ending thread needs the mutex to mark itself
        // done. The swap moves no list element, so each thread's reference to its Worker stays
        // valid.
        workers.swap(m_workers);
    }
    for (Worker& worker : workers) {
        worker.thread.join();
    }
}

RequestCounter::Token RequestCounter::start(Report report) {
    {
        const std::lock_guard held(m_mutex);
        // Counted before progressStart, so a token that ends in between does not bring the count
        // to zero.
        ++m_count;
    }
    if (report == Report::Progress) {
        m_message.progressStart();
    }
    return Token(this, report);
}

int RequestCounter::count() const {
    const std::lock_guard held(m_mutex);
    return m_count;
}

void RequestCounter::release(Report report, bool silent, bool done) {
    if (isClosed()) {
        // Exit: the panel is going away; nothing more is said to it.
        silent = true;
    }
    if (report == Report::Progress && !silent) {
        m_message.progressEnd();
    }
    bool finished = false;
    {
        const std::lock_guard held(m_mutex);
        --m_count;
        // Remembered until the count is zero: a Progress token ending at 2 sets the flag, and a
        // Quiet one ending at 1 then triggers the finish.
        if ((report == Report::Progress || done) && !silent) {
            m_reported = true;
        }
        if (m_count == 0 && !silent) {
            finished = std::exchange(m_reported, false);
        }
        m_changed.notify_all();
    }
    if (finished) {
        m_message.statusMessage("Process finished.");
        if (m_onIdle) {
            m_onIdle();
        }
    }
}

bool RequestCounter::run(std::function<void()> work, std::function<void()> stop) {
    std::unique_lock held(m_mutex);
    if (m_closed) {
        held.unlock();
        // Destroyed without the lock: the work may hold a token.
        work = nullptr;
        return false;
    }
    reapLocked();
    ++m_running;
    Worker& worker = m_workers.emplace_back();
    worker.stop = std::move(stop);
    // Started with the mutex held, so the thread cannot mark itself done before worker.thread is
    // assigned.
    worker.thread = std::thread([this, &worker, work = std::move(work)]() mutable {
        work();
        // The work's captures (tokens among them) go before the thread
        // counts as ended.
        work = nullptr;
        // Declared before the lock and so destroyed after it is released, along with what the stop
        // call captured.
        std::function<void()> stop;
        const std::lock_guard done(m_mutex);
        stop.swap(worker.stop);
        worker.done = true;
        --m_running;
        m_changed.notify_all();
    });
    return true;
}

bool RequestCounter::isClosed() const {
    const std::lock_guard held(m_mutex);
    return m_closed;
}

bool RequestCounter::stopAll(std::chrono::milliseconds limit) {
    std::vector<std::function<void()>> stops;
    {
        // run() tests m_closed under this same lock, so a worker is either in the list here or
        // refused there.
        const std::lock_guard held(m_mutex);
        m_closed = true;
        for (const Worker& worker : m_workers) {
            if (!worker.done && worker.stop) {
                stops.push_back(worker.stop);
            }
        }
    }
    // Called without the counter's lock: a stop may end tokens.
    for (const std::function<void()>& stop : stops) {
        stop();
    }
    std::unique_lock held(m_mutex);
    const bool ended = m_changed.wait_for(held, limit, [this] { return m_running == 0; });
    if (ended) {
        reapLocked();
    }
    return ended;
}

void RequestCounter::reapLocked() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done) {
            // The thread set done under the mutex held here and has only its stop call left to
            // destroy, so those captures must not need the mutex.
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

bool RequestCounter::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock held(m_mutex);
    // Both tallies are needed: a token can be given back while its thread still has work to do.
    const bool idle = m_changed.wait_for(held, limit, [this] { return m_count == 0 && m_running == 0; });
    if (idle) {
        reapLocked();
    }
    return idle;
}

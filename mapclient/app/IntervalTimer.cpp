/*
 * Runs a worker thread that alternates between a timed wait and a Timeout() call. The mutex guards
 * two flags, which tell the worker whether to go on and whether one last call is due. Ending
 * clears the first flag, wakes the worker and joins it.
 */
#include "app/IntervalTimer.h"

#include <pthread.h>
#include <sched.h>

using mcutil::Mutex;
using mcutil::MutexLock;

IntervalTimer::~IntervalTimer() { reset(); }

void IntervalTimer::start(double seconds) {
    // Assigning over a thread that is still joinable would terminate the program.
    reset();
    const auto period = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    {
        MutexLock<Mutex> lock(m_mutex);
        m_loop = true;
        m_fireOnEnd = false;
    }
    m_thread = std::thread([this, period] { run(period); });
}

void IntervalTimer::stop() { end(true); }

void IntervalTimer::reset() { end(false); }

void IntervalTimer::end(bool lastTimeout) {
    {
        MutexLock<Mutex> lock(m_mutex);
        // Only the call that ends the loop decides; a later reset() can't cancel stop()'s last
        // call.
        if (m_loop) m_fireOnEnd = lastTimeout;
        m_loop = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void IntervalTimer::run(std::chrono::milliseconds period) {
    // The timer only drives hover effects: it must never compete with the
    // event thread or the requests. Refused by the system, it runs as is.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    for (;;) {
        {
            MutexLock<Mutex> lock(m_mutex);
            const auto until = std::chrono::steady_clock::now() + period;
            while (m_loop && std::chrono::steady_clock::now() < until) m_wake.wait_until(m_mutex, until);
            if (!m_loop) {
                if (!m_fireOnEnd) return;
                m_fireOnEnd = false;
            }
        }
        // Called unlocked, because Timeout() may itself call stop() or reset().
        m_handler.Timeout();
        MutexLock<Mutex> lock(m_mutex);
        if (!m_loop) return;
    }
}

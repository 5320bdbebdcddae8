#pragma once

#include <chrono>
#include <condition_variable>
#include <thread>

#include "base/TimerHandler.h"
#include "util/Mutex.h"

// A repeating timer on a thread of the lowest priority: it waits one period
// and calls Timeout(), over and over, until stopped. stop() ends a running
// wait at once with one last Timeout(); reset() ends it at once without
// one. Both join the thread unless called from Timeout() itself; start()
// must not be called from there.
class IntervalTimer {
public:
    explicit IntervalTimer(TimerHandler& handler) : m_handler(handler) {}
    ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    // Starts with a period of the given seconds; a running timer is reset
    // first.
    void start(double seconds);
    void stop();
    void reset();

private:
    void end(bool lastTimeout);
    void run(std::chrono::milliseconds period);

    TimerHandler& m_handler;
    mcutil::Mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_loop GUARDED_BY(m_mutex) = false;
    bool m_fireOnEnd GUARDED_BY(m_mutex) = false;
    std::thread m_thread;
};

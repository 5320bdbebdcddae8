#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

class MessageHandler;

// Counts the running requests of a panel with one token per request, and
// owns the threads they run on.
//
// A token is taken when a request starts and given back exactly once when
// it ends, so the count never goes below zero whichever way actions overlap.
// When the count comes back to zero after a reported request ended, the
// handler gets "Process finished." and the idle hook runs (the panel's
// buttons, a pending exec chain). An action's control holds a token of its
// own while it starts its layer requests, so an early layer that ends before
// a later one started does not finish the action.
//
// A stopped request gives its token back silently: it makes no call to the
// handler and finishes nothing; the panel resets its own progress display on
// Stop.
//
// Exit (stopAll) closes the counter: every running thread is asked to stop
// through the stop call it was started with, no new thread starts, every
// token from then on ends silently, and the threads are joined within a
// time limit.
class RequestCounter {
public:
    enum class Report {
        // progressStart and progressEnd reach the handler: a layer request.
        Progress,
        // Counted only: an action's control.
        Quiet,
    };

    class Token {
    public:
        Token() = default;
        Token(Token&& other) noexcept;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        // An unreturned token ends as reported.
        ~Token() { end(); }

        // Ends the request: progressEnd for a Progress token, then, when it
        // was the last, the finish. Only the first end of a token counts.
        void end();
        // Ends it without any call: a stopped request.
        void endSilently();
        // Ends it as work done, like a reported request: when it is the
        // last, the finish follows also for a Quiet token (an action that
        // needed no layer request still ends with "Process finished.").
        void endDone();

    private:
        friend class RequestCounter;
        Token(RequestCounter* counter, Report report) : m_counter(counter), m_report(report) {}
        RequestCounter* m_counter = nullptr;
        Report m_report = Report::Quiet;
    };

    // message (borrowed) is the panel's handler; onIdle may be empty.
    explicit RequestCounter(MessageHandler& message, std::function<void()> onIdle = {});
    // Closes the counter and joins the threads (see stopAll for a bound
    // first).
    ~RequestCounter();
    RequestCounter(const RequestCounter&) = delete;
    RequestCounter& operator=(const RequestCounter&) = delete;

    // Counts a request; a Progress token reports progressStart first.
    Token start(Report report);
    int count() const;
    // Runs work on a thread of its own, joined at the latest by the
    // destructor. stop (may be empty) is what stopAll calls while the work
    // runs; it must make the work end soon. Once stopAll was called nothing
    // is run (work is destroyed unrun) and false is returned.
    bool run(std::function<void()> work, std::function<void()> stop = {});
    // For the Exit command: closes the counter, stops every running thread
    // and joins them; false when some still ran after limit (they are
    // joined by the destructor).
    bool stopAll(std::chrono::milliseconds limit);
    bool isClosed() const;
    // Waits until no request is counted and every thread has ended; false
    // when limit passed first.
    bool waitIdle(std::chrono::milliseconds limit);

private:
    void release(Report report, bool silent, bool done = false);
    void reapLocked();

    MessageHandler& m_message;
    std::function<void()> m_onIdle;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    int m_running = 0;
    bool m_reported = false;
    bool m_closed = false;
    struct Worker {
        std::thread thread;
        std::function<void()> stop;
        bool done = false;
    };
    std::list<Worker> m_workers;
};

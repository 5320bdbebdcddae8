// The resize checker's decision to start an auto-resize request, and the
// interval timer's end by stop and reset; both must end their threads
// promptly however long their period.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/CanvasResizeChecker.h"
#include "app/IntervalTimer.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 5s;

// Records the error texts; nothing else is expected of the panel here.
class Errors : public MessageHandler {
public:
    std::vector<std::string> texts() {
        const std::lock_guard held(m_mutex);
        return m_texts;
    }
    bool waitForOne() {
        std::unique_lock held(m_mutex);
        return m_changed.wait_for(held, kLimit, [&] { return !m_texts.empty(); });
    }
    void errorMessage(const std::string& t) override {
        const std::lock_guard held(m_mutex);
        m_texts.push_back(t);
        m_changed.notify_all();
    }
    void alertMessage(const std::string&) override { unexpected(); }
    int confirmMessage(const std::string&) override { unexpected(); }
    void connectFailure() override { unexpected(); }
    void connectSuccess() override { unexpected(); }
    void debugMessage(const std::string&) override { unexpected(); }
    void processForward() override { unexpected(); }
    void progressEnd() override { unexpected(); }
    void progressInitializer() override { unexpected(); }
    void progressStart() override { unexpected(); }
    void queryFinished(int) override { unexpected(); }
    void statusMessage(const std::string&) override { unexpected(); }
    void updateURLManager() override { unexpected(); }

private:
    [[noreturn]] static void unexpected() {
        ADD_FAILURE() << "unexpected report";
        std::abort();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_texts;
};

// Only the message handler is reached when the request start is a hook.
class ErrorPanel : public RequestPanel {
public:
    LayerManager& layerManager() override { unexpected(); }
    URLManager& urlManager() override { unexpected(); }
    MessageHandler& messageHandler() override { return errors; }
    RequestCounter& requestCounter() override { unexpected(); }
    bool useProxy() const override { return false; }
    void forceRepaintMap() override { unexpected(); }

    Errors errors;

private:
    [[noreturn]] static void unexpected() {
        ADD_FAILURE() << "the checker used the panel";
        std::abort();
    }
};

// The widths of every request the checker started.
class Starts {
public:
    CanvasResizeChecker::StartResize hook() {
        return [this](int oldWidth, int newWidth) {
            const std::lock_guard held(m_mutex);
            m_widths.emplace_back(oldWidth, newWidth);
            m_changed.notify_all();
        };
    }
    std::vector<std::pair<int, int>> widths() {
        const std::lock_guard held(m_mutex);
        return m_widths;
    }
    bool waitForOne() {
        std::unique_lock held(m_mutex);
        return m_changed.wait_for(held, kLimit, [&] { return !m_widths.empty(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int, int>> m_widths;
};

constexpr auto kInterval = 10ms;
// Long enough for many looks on an idle machine; on a loaded one fewer
// looks happen, which can only hide a fault, never report a false one.
constexpr auto kManyLooks = 30 * kInterval;

// Stops in the background and says whether that ended within the limit.
template <typename Stop>
bool endsPromptly(Stop stop) {
    auto done = std::async(std::launch::async, stop);
    return done.wait_for(kLimit) == std::future_status::ready;
}

TEST(CanvasResizeChecker, SettledResizeStartsExactlyOneRequestFromTheSizedWidth) {
    ErrorPanel panel;
    Starts starts;
    CanvasResizeChecker checker(panel, starts.hook());
    checker.setInterval(kInterval);
    checker.publishSize(400, 300);
    checker.start();

    checker.publishSize(640, 480);
    checker.ready();
    ASSERT_TRUE(starts.waitForOne());
    std::this_thread::sleep_for(kManyLooks);
    EXPECT_EQ(starts.widths(), (std::vector<std::pair<int, int>>{{400, 640}}));

    // The next resize scales from the width the view was last sized for.
    checker.publishSize(500, 480);
    checker.ready();
    for (auto until = std::chrono::steady_clock::now() + kLimit;
         starts.widths().size() < 2 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(kInterval);
    EXPECT_EQ(starts.widths(), (std::vector<std::pair<int, int>>{{400, 640}, {640, 500}}));
    checker.stop();
    EXPECT_TRUE(panel.errors.texts().empty());
}

TEST(CanvasResizeChecker, SizeFirstPublishedAfterStartGivesNoZeroWidth) {
    // A zero width makes the request fail; the first size stands for both.
    ErrorPanel panel;
    Starts starts;
    CanvasResizeChecker checker(panel, starts.hook());
    checker.setInterval(kInterval);
    checker.start();
    checker.publishSize(640, 480);
    checker.ready();
    ASSERT_TRUE(starts.waitForOne());
    EXPECT_EQ(starts.widths().front(), std::make_pair(640, 640));
}

TEST(CanvasResizeChecker, NoRequestWithoutAResizeOrWhileARequestRuns) {
    const struct {
        const char* name;
        bool ready;
        bool processing;
    } cases[] = {
        {"size changed, no resize reported", false, false},
        {"resize reported while a request runs", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorPanel panel;
        Starts starts;
        CanvasResizeChecker checker(panel, starts.hook());
        checker.setInterval(kInterval);
        checker.publishSize(400, 300);
        checker.start();
        if (c.processing) checker.processStart();
        checker.publishSize(640, 480);
        if (c.ready) checker.ready();
        std::this_thread::sleep_for(kManyLooks);
        EXPECT_TRUE(starts.widths().empty());

        // The end of the request clears the resize it swallowed; a new one
        // is taken up again.
        checker.processEnd();
        checker.ready();
        ASSERT_TRUE(starts.waitForOne());
        EXPECT_EQ(starts.widths().front(), std::make_pair(400, 640));
        checker.stop();
    }
}

TEST(CanvasResizeChecker, StopWakesTheWaitAndAFailedStartEndsTheThreadWithItsError) {
    ErrorPanel panel;
    {
        CanvasResizeChecker checker(panel, [](int, int) {});
        checker.setInterval(1h);
        checker.start();
        EXPECT_TRUE(endsPromptly([&] { checker.stop(); }));
    }

    CanvasResizeChecker checker(panel, [](int, int) { throw std::runtime_error("no view"); });
    checker.setInterval(kInterval);
    checker.publishSize(400, 300);
    checker.start();
    checker.publishSize(640, 480);
    checker.ready();
    ASSERT_TRUE(panel.errors.waitForOne());
    EXPECT_EQ(panel.errors.texts(), std::vector<std::string>{"[ no view ]  << CanvasResizeChecker >>"});
    EXPECT_TRUE(endsPromptly([&] { checker.stop(); }));
}

class CountingHandler : public TimerHandler {
public:
    void Timeout() override {
        const std::lock_guard held(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    int count() {
        const std::lock_guard held(m_mutex);
        return m_count;
    }
    bool waitFor(int n) {
        std::unique_lock held(m_mutex);
        return m_changed.wait_for(held, kLimit, [&] { return m_count >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

TEST(IntervalTimer, RepeatsUntilStoppedAndEndsAtOnce) {
    CountingHandler repeating;
    IntervalTimer timer(repeating);
    timer.start(0.01);
    EXPECT_TRUE(repeating.waitFor(3));
    EXPECT_TRUE(endsPromptly([&] { timer.reset(); }));

    // A wait in progress: stop ends it with one last call, reset without.
    CountingHandler stopped;
    IntervalTimer stopTimer(stopped);
    stopTimer.start(3600);
    EXPECT_TRUE(endsPromptly([&] { stopTimer.stop(); }));
    EXPECT_EQ(stopped.count(), 1);

    CountingHandler reset;
    IntervalTimer resetTimer(reset);
    resetTimer.start(3600);
    EXPECT_TRUE(endsPromptly([&] { resetTimer.reset(); }));
    EXPECT_EQ(reset.count(), 0);
}

}  // namespace

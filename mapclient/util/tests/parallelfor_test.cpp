// The split of work over Qt's pool: every index once, index 0 on the
// calling thread, failures thrown again by index, and no wait on a pool that
// has no thread to spare.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QSemaphore>
#include <QThreadPool>

#include "util/ParallelFor.h"

namespace {

TEST(ParallelFor, RunsEveryIndexOnceAndTheFirstOnTheCallingThread) {
    for (const std::size_t count : {0u, 1u, 2u, 7u, 300u}) {
        for (const int threads : {0, 1, 2, 8}) {
            SCOPED_TRACE(std::to_string(count) + " indices, " + std::to_string(threads) + " threads");
            std::vector<std::atomic<int>> runs(count);
            std::vector<std::thread::id> where(count);
            mcutil::parallelFor(count, threads, [&](std::size_t i) {
                ++runs[i];
                where[i] = std::this_thread::get_id();
            });
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
            if (count > 0) {
                EXPECT_EQ(where[0], std::this_thread::get_id());
            }
            if (threads <= 1) {
                for (const std::thread::id id : where) EXPECT_EQ(id, std::this_thread::get_id());
            }
        }
    }
}

TEST(ParallelFor, ThrowsTheLowestFailureOnceAllHaveRun) {
    std::atomic<int> ran{0};
    try {
        mcutil::parallelFor(64, 4, [&](std::size_t i) {
            ++ran;
            if (i == 40 || i == 13 || i == 50) throw std::runtime_error(std::to_string(i));
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "13");
    }
    EXPECT_EQ(ran.load(), 64);
}

// With every pool thread taken, and from inside a pool thread, the calling
// thread does the work alone instead of waiting for a thread to come free.
TEST(ParallelFor, ABusyPoolLeavesTheWorkToTheCallingThread) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int size = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore nestedGo;
    QSemaphore nestedDone;
    QSemaphore release;
    std::atomic<int> nestedRuns{0};
    std::atomic<bool> nestedOnOwnThread{true};
    for (int k = 0; k < size; ++k) {
        pool->start([&, k] {
            started.release();
            if (k == 0) {
                nestedGo.acquire();
                const std::thread::id self = std::this_thread::get_id();
                mcutil::parallelFor(50, 8, [&](std::size_t) {
                    ++nestedRuns;
                    if (std::this_thread::get_id() != self) nestedOnOwnThread = false;
                });
                nestedDone.release();
            }
            release.acquire();
        });
    }
    started.acquire(size);
    std::vector<std::thread::id> where(100);
    mcutil::parallelFor(where.size(), 8, [&](std::size_t i) { where[i] = std::this_thread::get_id(); });
    for (const std::thread::id id : where) EXPECT_EQ(id, std::this_thread::get_id());
    nestedGo.release();
    nestedDone.acquire();
    release.release(size);
    pool->waitForDone();
    EXPECT_EQ(nestedRuns.load(), 50);
    EXPECT_TRUE(nestedOnOwnThread.load());
}

}  // namespace

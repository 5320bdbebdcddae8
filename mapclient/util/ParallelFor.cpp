#include "util/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#define MCUTIL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MCUTIL_TSAN 1
#endif
#endif
#ifdef MCUTIL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace mcutil {
namespace {

// The pool hands a runnable to its thread, and the semaphore hands the end
// back, through Qt's own futex code, which a ThreadSanitizer build cannot see
// into (Qt is not instrumented): these two calls tell it about each hand-over,
// so that it checks the work itself. They do nothing in other builds.
void handOver([[maybe_unused]] void* what) {
#ifdef MCUTIL_TSAN
    __tsan_release(what);
#endif
}
void takeOver([[maybe_unused]] void* what) {
#ifdef MCUTIL_TSAN
    __tsan_acquire(what);
#endif
}

// What the threads of one call share; it lives on the calling thread's
// stack until every started runnable has said it ended.
struct Shared {
    Shared(const std::function<void(std::size_t)>& work, std::size_t count)
        : work(work), count(count), failures(count) {}
    const std::function<void(std::size_t)>& work;
    const std::size_t count;
    std::atomic<std::size_t> next{1};
    std::vector<std::exception_ptr> failures;
    QSemaphore ended;

    void run(std::size_t i) {
        try {
            work(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    void runRest() {
        for (std::size_t i = next++; i < count; i = next++) run(i);
    }
};

class Helper : public QRunnable {
public:
    explicit Helper(Shared& shared) : m_shared(shared) { setAutoDelete(false); }
    void run() override {
        takeOver(this);
        m_shared.runRest();
        QSemaphore& ended = m_shared.ended;
        handOver(&ended);
        // The last touch of anything shared: the caller may return now.
        ended.release();
    }

private:
    Shared& m_shared;
};

}  // namespace

void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& work) {
    if (count == 0) return;
    Shared shared(work, count);
    const std::size_t wanted = std::min(count, static_cast<std::size_t>(std::max(threads, 1))) - 1;
    std::vector<std::unique_ptr<Helper>> helpers;
    helpers.reserve(wanted);
    QThreadPool* pool = QThreadPool::globalInstance();
    for (std::size_t k = 0; k < wanted; ++k) {
        auto helper = std::make_unique<Helper>(shared);
        handOver(helper.get());
        if (!pool->tryStart(helper.get())) break;
        helpers.push_back(std::move(helper));
    }
    shared.run(0);
    shared.runRest();
    shared.ended.acquire(static_cast<int>(helpers.size()));
    takeOver(&shared.ended);
    for (const std::exception_ptr& failure : shared.failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace mcutil

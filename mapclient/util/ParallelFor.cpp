#include "util/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

namespace mcutil {
namespace {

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
        m_shared.runRest();
        // The last touch of anything shared: the caller may return now.
        m_shared.ended.release();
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
        if (!pool->tryStart(helper.get())) break;
        helpers.push_back(std::move(helper));
    }
    shared.run(0);
    shared.runRest();
    shared.ended.acquire(static_cast<int>(helpers.size()));
    for (const std::exception_ptr& failure : shared.failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace mcutil

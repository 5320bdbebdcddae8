// Not part of any target: a test of the clang-tsa build compiles this file
// and expects the thread-safety analysis to reject the unguarded read below
// and nothing else. If the attribute macros or the flags stop reaching the
// compiler, the analysis checks nothing and the test fails; so it does if
// MutexLock is not seen to hold its mutex.
#include "util/Mutex.h"
#include "util/ThreadAnnotations.h"

namespace {

struct Counter {
    mcutil::Mutex mutex;
    mcutil::RecursiveMutex layers;
    int value GUARDED_BY(mutex) = 0;
    int checked GUARDED_BY(mutex) = 0;
    int shown GUARDED_BY(layers) = 0;
    int held() const REQUIRES(mutex) { return checked; }
};

int unguarded(Counter& c) { return c.value; }

int guarded(Counter& c) {
    const mcutil::MutexLock lock(c.mutex);
    return c.checked + c.held();
}

int guardedByTheRecursiveOne(Counter& c) {
    const mcutil::MutexLock lock(c.layers);
    return c.shown;
}

}  // namespace

int main() {
    Counter c;
    return unguarded(c) + guarded(c) + guardedByTheRecursiveOne(c);
}

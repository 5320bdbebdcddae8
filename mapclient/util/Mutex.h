#pragma once

#include <mutex>

#include "util/ThreadAnnotations.h"

namespace mcutil {

// std::mutex and std::recursive_mutex as capabilities that the thread-safety
// analysis can follow (the standard library's own carry no attributes). Hold
// them through MutexLock.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

// The analysis knows nothing of reentrance: taking it twice in one function
// is reported, but a holder may call a function that takes it itself and
// carries no annotation about it (see LayerManager).
class CAPABILITY("mutex") RecursiveMutex {
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a Mutex or RecursiveMutex from construction to the end of its scope.
template <typename M>
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(M& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() RELEASE() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    M& m_mutex;
};

}  // namespace mcutil

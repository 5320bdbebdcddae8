#pragma once

#include <cstddef>
#include <functional>

namespace mcutil {

// Runs work(0), ..., work(count - 1) side by side on the calling thread and
// on up to threads - 1 threads of Qt's global thread pool, and returns once
// every call has ended. work(0) runs first, on the calling thread (which has
// the fonts and caches of the caller warm); the other indices go to
// whichever thread asks next, each exactly once, so a slow thread takes
// fewer. Only pool threads free at the call are taken, never waited for: on
// a busy pool, or with threads <= 1, the calling thread runs every index
// itself, in order, and a call from inside a pool thread cannot deadlock.
// The calls run at once and in no fixed order: each must touch only what its
// index owns, or synchronise. A call that throws does not stop the others;
// once all have ended, the failure of the lowest index is thrown again.
//
// The global pool rather than one of our own: its threads outlive a call,
// so the fonts and glyph caches a painting thread readies stay ready for
// the next frame, and every split (a build on a request thread, a frame on
// the event thread) shares the one set of threads sized to the machine
// instead of each adding its own.
void parallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& work);

}  // namespace mcutil

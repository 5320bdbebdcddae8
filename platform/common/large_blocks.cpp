#include "platform/large_memory.h"

#include <new>

// Large blocks are the same on every system: aligned to a large page and
// rounded up to whole ones. Only the advice that backs them with large pages
// differs (adviseLargeBlock, one per system).
namespace platform {

namespace {

constexpr std::align_val_t kLargeAlignment{kLargePageSize};

std::size_t roundedLarge(std::size_t bytes) noexcept {
    return (bytes + kLargePageSize - 1) & ~(kLargePageSize - 1);
}

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
    if (bytes < kLargeBlockSize) return ::operator new(bytes);
    const std::size_t rounded = roundedLarge(bytes);
    if (rounded < bytes) throw std::bad_alloc();  // the size wrapped around
    void* block = ::operator new(rounded, kLargeAlignment);
    // The block covers whole large pages and none of them is touched yet, so
    // every one of them can be a large page from its first fault on.
    adviseLargeBlock(block, rounded);
    return block;
}

void releaseLargeBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    // The unsized forms: not every compiler offers the sized ones by default.
    if (bytes < kLargeBlockSize)
        ::operator delete(block);
    else
        ::operator delete(block, kLargeAlignment);
}

}  // namespace platform

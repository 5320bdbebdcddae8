#include "platform/large_memory.h"

#include <new>

namespace platform {

namespace {

constexpr std::align_val_t kLargeAlignment{kLargePageSize};

std::size_t roundedLarge(std::size_t bytes) noexcept {
    return (bytes + kLargePageSize - 1) & ~(kLargePageSize - 1);
}

}  // namespace

// Windows gives large pages only to processes holding the "lock pages in
// memory" right, and only through allocations made for them; ordinary
// blocks keep the system's normal pages.
void adviseLargeBlock(void*, std::size_t) noexcept {}

// The same blocks as elsewhere (aligned, whole large pages), on normal pages.
void* allocateLargeBlock(std::size_t bytes) {
    if (bytes < kLargeBlockSize) return ::operator new(bytes);
    const std::size_t rounded = roundedLarge(bytes);
    if (rounded < bytes) throw std::bad_alloc();
    return ::operator new(rounded, kLargeAlignment);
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

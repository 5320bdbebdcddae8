#include "platform/large_memory.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace platform {

namespace {

constexpr std::align_val_t kLargeAlignment{kLargePageSize};

std::size_t roundedLarge(std::size_t bytes) noexcept {
    return (bytes + kLargePageSize - 1) & ~(kLargePageSize - 1);
}

}  // namespace

void adviseLargeBlock(void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    // Below two large pages the gain does not pay for the call.
    constexpr std::uintptr_t kLarge = kLargePageSize;
    if (data == nullptr || bytes < 2 * kLarge) return;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (first + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (first + bytes) & ~(kLarge - 1);
    // A refusal (no THP support, a locked range) leaves small pages: the
    // advice is only about speed, so it is not reported.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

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

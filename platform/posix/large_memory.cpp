#include "platform/large_memory.h"

#include <cstdint>

#include <sys/mman.h>

namespace platform {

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

}  // namespace platform

#pragma once

#include <cstddef>
#include <new>

#include "platform/large_memory.h"

namespace mcutil {

// A standard allocator for big lists that are filled right after they are
// reserved (the scanner's chunk and element lists): from a few MB on, their
// storage starts on a large page and is backed by large pages where the
// system can, so that filling it costs one fault per 2 MB instead of 512 and
// walking it needs fewer TLB entries. Smaller lists get ordinary heap memory.
// Stateless: any two instances can release each other's memory.
template <typename T>
class LargeBlockAllocator {
public:
    using value_type = T;

    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "large blocks are aligned only for ordinary objects");

    LargeBlockAllocator() noexcept = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(platform::allocateLargeBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { platform::releaseLargeBlock(p, n * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const LargeBlockAllocator<T>&, const LargeBlockAllocator<U>&) noexcept {
    return true;
}

}  // namespace mcutil

#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/large_memory.h"

namespace mcutil {

// Keeps a few released big blocks for the next lists to come. Fresh memory
// costs the system a cleared page on first touch, which for the lists of one
// large document is tens of MB cleared per parse; whether the heap keeps a
// block of a few MB at hand for the next parse depends on its history. A
// block is reused for a request that it covers with at most half again as
// much to spare. At most `keptBlocks` blocks and `keptBytes` bytes are kept,
// the most recently released ones; the rest go back to the system. Blocks
// below 256 KB pass straight through. Thread-safe.
class LargeBlockCache {
public:
    LargeBlockCache(std::size_t keptBlocks, std::size_t keptBytes);
    ~LargeBlockCache();
    LargeBlockCache(const LargeBlockCache&) = delete;
    LargeBlockCache& operator=(const LargeBlockCache&) = delete;

    // Memory for `bytes` bytes, as platform::allocateLargeBlock gives it.
    [[nodiscard]] void* take(std::size_t bytes);
    // Gives back a block of take; `bytes` is the size asked for there.
    void give(void* block, std::size_t bytes) noexcept;

    // The cache of the scanner's lists.
    static LargeBlockCache& shared();

private:
    struct Block {
        void* data;
        std::size_t bytes;  // as asked of platform::allocateLargeBlock
    };
    const std::size_t m_keptBlocks;
    const std::size_t m_keptBytes;
    std::mutex m_mutex;
    std::vector<Block> m_kept;  // oldest first
    std::size_t m_keptTotal = 0;
    // Blocks handed out again, with the size they were first allocated for.
    std::unordered_map<void*, std::size_t> m_reused;
};

// A standard allocator for big lists that are filled right after they are
// reserved (the scanner's chunk and element lists): from a few MB on, their
// storage starts on a large page and is backed by large pages where the
// system can, so that filling it costs one fault per 2 MB instead of 512 and
// walking it needs fewer TLB entries, and it comes from the blocks that the
// previous large lists gave back where one fits (LargeBlockCache::shared).
// Smaller lists get ordinary heap memory. Stateless: any two instances can
// release each other's memory.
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
        return static_cast<T*>(LargeBlockCache::shared().take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { LargeBlockCache::shared().give(p, n * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const LargeBlockAllocator<T>&, const LargeBlockAllocator<U>&) noexcept {
    return true;
}

}  // namespace mcutil

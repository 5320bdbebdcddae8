// A list on the large-block allocator must behave like any vector while it
// grows from small heap blocks into large-page blocks, and its large storage
// must start on a large page.
#include "util/LargeBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace {

using List = std::vector<std::uint64_t, mcutil::LargeBlockAllocator<std::uint64_t>>;

TEST(LargeBlockAllocator, ListKeepsItsValuesAcrossTheLargeBlockSize) {
    const std::size_t count = 3 * platform::kLargeBlockSize / sizeof(std::uint64_t);
    List list;
    bool sawSmall = false;
    bool sawLarge = false;
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(i * 0x9E3779B97F4A7C15u);
        if (list.capacity() * sizeof(std::uint64_t) < platform::kLargeBlockSize) {
            sawSmall = true;
        } else {
            sawLarge = true;
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(list.data()) % platform::kLargePageSize, 0u) << i;
        }
    }
    EXPECT_TRUE(sawSmall && sawLarge);
    List moved = std::move(list);
    List copy = moved;
    ASSERT_EQ(copy.size(), count);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) wrong += copy[i] != i * 0x9E3779B97F4A7C15u;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(moved, copy);
}

TEST(LargeBlockAllocator, RefusesASizeThatDoesNotFit) {
    mcutil::LargeBlockAllocator<std::uint64_t> a;
    EXPECT_THROW((void)a.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_array_new_length);
}

}  // namespace

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

TEST(LargeBlockCache, ReusesAReleasedBlockThatFitsAndNeverOneInUse) {
    mcutil::LargeBlockCache cache(2, 64 * kMB);
    void* a = cache.take(8 * kMB);
    void* b = cache.take(8 * kMB);
    cache.give(a, 8 * kMB);
    // A fitting request gets the released block; a much smaller one (more
    // than half of the block unused) and a larger one get fresh blocks.
    void* small = cache.take(5 * kMB);
    void* large = cache.take(9 * kMB);
    EXPECT_NE(small, a);
    EXPECT_NE(large, a);
    void* c = cache.take(7 * kMB);
    EXPECT_EQ(c, a);
    void* d = cache.take(8 * kMB);
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    // The reused block is released with the size it was allocated for (ASan
    // checks the sizes), and its whole length is usable.
    static_cast<char*>(c)[8 * kMB - 1] = 1;
    for (void* p : {b, c, d}) cache.give(p, p == c ? 7 * kMB : 8 * kMB);
    cache.give(small, 5 * kMB);
    cache.give(large, 9 * kMB);
}

TEST(LargeBlockCache, NeverHandsOneBlockToTwoThreads) {
    // Each thread marks the ends of the blocks it holds and checks the marks
    // before giving them back: a block handed out twice shows another mark.
    mcutil::LargeBlockCache cache(3, 64 * kMB);
    std::vector<std::thread> threads;
    std::vector<int> clashes(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, &clashes, t] {
            for (int i = 0; i < 200; ++i) {
                const std::size_t bytes = (4 + static_cast<std::size_t>((i + t) % 3)) * kMB;
                auto* block = static_cast<volatile int*>(cache.take(bytes));
                volatile int* last = block + bytes / sizeof(int) - 1;
                *block = t;
                *last = t;
                std::this_thread::yield();
                clashes[static_cast<std::size_t>(t)] += *block != t || *last != t;
                cache.give(const_cast<int*>(block), bytes);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int n : clashes) EXPECT_EQ(n, 0);
}

TEST(LargeBlockCache, KeepsOnlyTheNewestBlocksWithinItsLimits) {
    mcutil::LargeBlockCache cache(2, 20 * kMB);
    void* blocks[4];
    for (void*& p : blocks) p = cache.take(8 * kMB);
    for (void* p : blocks) cache.give(p, 8 * kMB);
    // The last two are kept (16 MB), the first two went back.
    void* x = cache.take(8 * kMB);
    void* y = cache.take(8 * kMB);
    void* z = cache.take(8 * kMB);
    EXPECT_TRUE((x == blocks[3] && y == blocks[2]) || (x == blocks[2] && y == blocks[3]));
    EXPECT_NE(z, blocks[2]);
    EXPECT_NE(z, blocks[3]);
    for (void* p : {x, y, z}) cache.give(p, 8 * kMB);
}

}  // namespace

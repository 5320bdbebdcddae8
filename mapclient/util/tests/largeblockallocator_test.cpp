// A list on the large-block allocator must behave like any vector while it
// grows from small heap blocks into large-page blocks, and its large storage
// must start on a large page.
#include "util/LargeBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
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

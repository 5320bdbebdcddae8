// The large-page advice must never touch what the memory holds: blocks that
// are already filled, blocks not aligned to a page, and tiny blocks keep
// every byte. Large blocks start on a large page and hold every byte asked
// for, on both sides of the size where they become large.
#include <gtest/gtest.h>

#include "platform/large_memory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

TEST(LargeMemory, AdviceKeepsTheContents) {
    const struct {
        std::size_t offset;  // start of the advised range inside the block
        std::size_t bytes;
    } cases[] = {
        {0, 12u << 20},          // a whole block of several large pages
        {4095, (9u << 20) + 7},  // neither end on a page boundary
        {100, 64},               // far below a large page
        {0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> block((16u << 20) / sizeof(std::uint32_t));
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint32_t>(i * 2654435761u);
        platform::adviseLargeBlock(reinterpret_cast<unsigned char*>(block.data()) + c.offset, c.bytes);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < block.size(); ++i)
            changed += block[i] != static_cast<std::uint32_t>(i * 2654435761u);
        EXPECT_EQ(changed, 0u) << c.offset << " " << c.bytes;
    }
    platform::adviseLargeBlock(nullptr, 1u << 30);
}

TEST(LargeMemory, BlocksAreAlignedAndHoldEveryByte) {
    constexpr std::size_t large = platform::kLargeBlockSize;
    const std::size_t sizes[] = {0, 1, 4096, large - 1, large, large + 1, (9u << 20) + 7};
    for (const std::size_t bytes : sizes) {
        auto* block = static_cast<unsigned char*>(platform::allocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_EQ(address % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << bytes;
        if (bytes >= large) {
            EXPECT_EQ(address % platform::kLargePageSize, 0u) << bytes;
        }
        for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<unsigned char>(i * 31 + 7);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < bytes; ++i) changed += block[i] != static_cast<unsigned char>(i * 31 + 7);
        EXPECT_EQ(changed, 0u) << bytes;
        platform::releaseLargeBlock(block, bytes);
    }
    platform::releaseLargeBlock(nullptr, large);
}

}  // namespace

// The large-page advice must never touch what the memory holds: blocks that
// are already filled, blocks not aligned to a page, and tiny blocks keep
// every byte.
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

}  // namespace

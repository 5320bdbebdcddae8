#pragma once

#include <cstddef>

namespace platform {

// Blocks from this size on are worth large pages.
inline constexpr std::size_t kLargeBlockSize = std::size_t{4} << 20;
// The alignment, and the granularity of the size, of a large block: the size
// of a transparent huge page on the systems that have them.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// Asks the system to back the whole 2 MB pages inside [data, data + bytes)
// with large pages when they are first touched. Meant for big arrays that are
// filled right after being allocated (a decoded document): a large page costs
// one fault where small pages cost 512, and the arrays need fewer TLB entries
// while they are walked. Only a hint: it changes neither the contents nor the
// lifetime of the memory, does nothing for blocks below a few MB, and is a
// no-op where the system offers no such advice. The memory must belong to the
// caller (e.g. a vector's reserved storage). A block from the ordinary heap
// starts anywhere inside a large page, so its head and tail keep small pages;
// allocateLargeBlock avoids that.
void adviseLargeBlock(void* data, std::size_t bytes) noexcept;

// Memory for `bytes` bytes, aligned for any ordinary object. From
// kLargeBlockSize on, the block starts on a large page and is rounded up to
// whole large pages, and where the system can, it is backed by large pages
// from its first touch on; smaller blocks come from plain operator new. Both
// come through operator new (the aligned form for large blocks), so
// replacements of it see them. Throws std::bad_alloc when there is no memory.
// The contents are uninitialised.
[[nodiscard]] void* allocateLargeBlock(std::size_t bytes);
// Gives back a block of allocateLargeBlock; `bytes` is the size asked for
// there. A null block is ignored.
void releaseLargeBlock(void* block, std::size_t bytes) noexcept;

}  // namespace platform

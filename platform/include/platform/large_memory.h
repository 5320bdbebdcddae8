#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back the whole 2 MB pages inside [data, data + bytes)
// with large pages when they are first touched. Meant for big arrays that are
// filled right after being allocated (a decoded document, its chunk and
// element lists): a large page costs one fault where small pages cost 512,
// and the arrays need fewer TLB entries while they are walked. Only a hint:
// it changes neither the contents nor the lifetime of the memory, does
// nothing for blocks below a few MB, and is a no-op where the system offers
// no such advice. The memory must belong to the caller (e.g. a vector's
// reserved storage).
void adviseLargeBlock(void* data, std::size_t bytes) noexcept;

}  // namespace platform

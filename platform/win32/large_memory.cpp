#include "platform/large_memory.h"

namespace platform {

// Windows gives large pages only to processes holding the "lock pages in
// memory" right, and only through allocations made for them; ordinary
// blocks keep the system's normal pages.
void adviseLargeBlock(void*, std::size_t) noexcept {}

}  // namespace platform

#include "util/LargeBlockAllocator.h"

namespace mcutil {

namespace {

// Smaller blocks are the heap's business, which keeps them at hand anyway.
constexpr std::size_t kKeptFrom = std::size_t{256} << 10;

}  // namespace

LargeBlockCache::LargeBlockCache(std::size_t keptBlocks, std::size_t keptBytes)
    : m_keptBlocks(keptBlocks), m_keptBytes(keptBytes) {
    // One more than is kept: giving a block back then never allocates.
    m_kept.reserve(keptBlocks + 1);
}

LargeBlockCache::~LargeBlockCache() {
    for (const Block& b : m_kept) platform::releaseLargeBlock(b.data, b.bytes);
}

void* LargeBlockCache::take(std::size_t bytes) {
    if (bytes >= kKeptFrom) {
        const std::lock_guard lock(m_mutex);
        // The smallest kept block that covers the request without leaving
        // more than half of it unused.
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->bytes >= bytes && it->bytes - bytes <= bytes / 2 &&
                (best == m_kept.end() || it->bytes < best->bytes))
                best = it;
        if (best != m_kept.end()) {
            const Block b = *best;
            if (b.bytes != bytes) m_reused.emplace(b.data, b.bytes);
            m_kept.erase(best);
            m_keptTotal -= b.bytes;
            return b.data;
        }
    }
    return platform::allocateLargeBlock(bytes);
}

void LargeBlockCache::give(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kKeptFrom) {
        platform::releaseLargeBlock(block, bytes);
        return;
    }
    const std::lock_guard lock(m_mutex);
    if (const auto it = m_reused.find(block); it != m_reused.end()) {
        bytes = it->second;
        m_reused.erase(it);
    }
    if (m_keptBlocks == 0 || bytes > m_keptBytes) {
        platform::releaseLargeBlock(block, bytes);
        return;
    }
    m_kept.push_back(Block{block, bytes});
    m_keptTotal += bytes;
    // The oldest go back to the system until the limits hold.
    std::size_t drop = 0;
    while (m_kept.size() - drop > m_keptBlocks || m_keptTotal > m_keptBytes) {
        platform::releaseLargeBlock(m_kept[drop].data, m_kept[drop].bytes);
        m_keptTotal -= m_kept[drop].bytes;
        ++drop;
    }
    m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(drop));
}

LargeBlockCache& LargeBlockCache::shared() {
    // The chunk, element and end lists of one document (about 130 MB for
    // one of 50 MB), and a chunk list that its owner shrank. Never destroyed,
    // since lists in static objects may be released after it would be.
    static LargeBlockCache* const cache = new LargeBlockCache(4, std::size_t{256} << 20);
    return *cache;
}

}  // namespace mcutil

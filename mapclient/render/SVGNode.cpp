/*
 * Stores a node's objects in blocks of raw memory that double in size up to a limit, so objects
 * never move once built. Appending fills the last block, and splicing takes over whole blocks from
 * another list. While the blocks follow the regular size pattern an index is located by
 * arithmetic; after a splice onto a non-empty list it takes a binary search over each block's
 * first index. The iterators step through the blocks without a lookup per object.
 */
#include "render/SVGNode.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace {

// Blocks before the first of the largest size, and the objects they hold.
constexpr std::size_t kGrowingBlocks = std::countr_zero(SVGObjectList::kLargestBlock / SVGObjectList::kFirstBlock);
// The sum of the doubling sizes: kFirstBlock * (2^k - 1) for k growing blocks, which equals this
// difference when the ratio of the two sizes is 2^k.
constexpr std::size_t kGrowingObjects = SVGObjectList::kLargestBlock - SVGObjectList::kFirstBlock;

}  // namespace

std::size_t SVGObjectList::blockSize(std::size_t b) {
    return b < kGrowingBlocks ? kFirstBlock << b : kLargestBlock;
}

// Uses the size pattern alone, so it is right only while every block before the last is full.
void SVGObjectList::place(std::size_t i, std::size_t& block, std::size_t& offset) {
    if (i < kGrowingObjects) {
        // Block b starts at kFirstBlock * (2^b - 1).
        block = static_cast<std::size_t>(std::bit_width(i / kFirstBlock + 1)) - 1;
        // Within the growing blocks, i = 3 * kFirstBlock gives bit_width(4) - 1 = block 2, which
        // starts at that index, so the offset is 0.
        offset = i - kFirstBlock * ((std::size_t{1} << block) - 1);
    } else {
        block = kGrowingBlocks + (i - kGrowingObjects) / kLargestBlock;
        offset = (i - kGrowingObjects) % kLargestBlock;
    }
}

void SVGObjectList::find(std::size_t i, std::size_t& block, std::size_t& offset) const {
    if (m_regular) {
        place(i, block, offset);
        return;
    }
    // The last block whose first object is at or before i.
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), i,
                                        [](std::size_t index, const Block& b) { return index < b.first; });
    block = static_cast<std::size_t>(after - m_blocks.begin()) - 1;
    offset = i - m_blocks[block].first;
}

// Frees memory only and runs no destructors; clear() has to destroy the objects before it drops
// the blocks.
void SVGObjectList::Release::operator()(SVGObject* block) const { ::operator delete(static_cast<void*>(block)); }

SVGObject& SVGObjectList::emplace_back() {
    if (m_blocks.empty() || m_blocks.back().count == m_blocks.back().capacity) {
        const std::size_t room = blockSize(m_blocks.size());
        // The block is owned before the list grows: a failing push_back
        // releases it.
        Block block{std::unique_ptr<SVGObject, Release>(static_cast<SVGObject*>(::operator new(room * sizeof(SVGObject)))),
                    m_size, 0, room};
        m_blocks.push_back(std::move(block));
    }
    Block& last = m_blocks.back();
    // The counts rise only after construction succeeds, so a throwing constructor leaves no
    // half-built object counted.
    SVGObject* object = new (last.objects.get() + last.count) SVGObject();
    ++last.count;
    ++m_size;
    return *object;
}

void SVGObjectList::splice(SVGObjectList& other) {
    if (&other == this || other.empty()) return;
    if (empty()) {
        m_blocks.clear();
        m_blocks.swap(other.m_blocks);
        m_size = std::exchange(other.m_size, 0);
        m_regular = std::exchange(other.m_regular, true);
        return;
    }
    // Reserving first means the loop cannot fail on allocation with only some blocks moved.
    m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
    for (Block& b : other.m_blocks) {
        // Shifts the block's first index behind this list's objects: with 5 objects here, the
        // other's block at 0 now starts at 5.
        b.first += m_size;
        m_blocks.push_back(std::move(b));
    }
    m_size += std::exchange(other.m_size, 0);
    other.m_blocks.clear();
    // The old last block may be partly full and the joined sizes need not follow the pattern, so
    // find() must search from now on.
    m_regular = false;
}

// Does not check i, which must be below the size; getObject tests the range before calling.
SVGObject* SVGObjectList::at(std::size_t i) const {
    std::size_t block = 0;
    std::size_t offset = 0;
    find(i, block, offset);
    return m_blocks[block].objects.get() + offset;
}

std::size_t SVGObjectList::capacity() const {
    std::size_t n = 0;
    for (const Block& b : m_blocks) n += b.capacity;
    return n;
}

void SVGObjectList::clear() {
    // Must run while m_size and the blocks are intact, since the iteration depends on both.
    for (SVGObject* object : *this) object->~SVGObject();
    m_size = 0;
    m_blocks.clear();
    m_regular = true;
}

SVGObjectList::const_iterator::const_iterator(const SVGObjectList* list, std::size_t index)
    : m_list(list), m_index(index) {
    locate();
}

void SVGObjectList::const_iterator::locate() {
    if (m_index >= m_list->m_size) {
        m_object = nullptr;
        return;
    }
    std::size_t offset = 0;
    m_list->find(m_index, m_block, offset);
    const Block& b = m_list->m_blocks[m_block];
    m_object = b.objects.get() + offset;
    // Taken from the block's count at this moment, so an iterator must not be carried across an
    // append to the list.
    m_blockEnd = b.objects.get() + b.count;
}

SVGObjectList::const_iterator& SVGObjectList::const_iterator::operator++() {
    ++m_index;
    // Tested before the block step, because after the last object there is no next block to read.
    if (m_index >= m_list->m_size) {
        m_object = nullptr;
    } else if (++m_object == m_blockEnd) {
        const Block& b = m_list->m_blocks[++m_block];
        m_object = b.objects.get();
        m_blockEnd = m_object + b.count;
    }
    return *this;
}

SVGNode::SVGNode(int type) : TYPE(type) {}

SVGObject& SVGNode::addObject() { return objectList.emplace_back(); }

SVGObject* SVGNode::getObject(int i) const {
    if (i < 0 || i >= getObjectSize()) {
        return nullptr;
    }
    return objectList.at(static_cast<std::size_t>(i));
}

int SVGNode::getObjectSize() const { return static_cast<int>(objectList.size()); }

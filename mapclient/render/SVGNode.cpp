#include "render/SVGNode.h"

#include <bit>
#include <new>

namespace {

// Blocks before the first of the largest size, and the objects they hold.
constexpr std::size_t kGrowingBlocks = std::countr_zero(SVGObjectList::kLargestBlock / SVGObjectList::kFirstBlock);
constexpr std::size_t kGrowingObjects = SVGObjectList::kLargestBlock - SVGObjectList::kFirstBlock;

}  // namespace

std::size_t SVGObjectList::blockSize(std::size_t b) {
    return b < kGrowingBlocks ? kFirstBlock << b : kLargestBlock;
}

void SVGObjectList::place(std::size_t i, std::size_t& block, std::size_t& offset) {
    if (i < kGrowingObjects) {
        // Block b starts at kFirstBlock * (2^b - 1).
        block = static_cast<std::size_t>(std::bit_width(i / kFirstBlock + 1)) - 1;
        offset = i - kFirstBlock * ((std::size_t{1} << block) - 1);
    } else {
        block = kGrowingBlocks + (i - kGrowingObjects) / kLargestBlock;
        offset = (i - kGrowingObjects) % kLargestBlock;
    }
}

void SVGObjectList::Release::operator()(SVGObject* block) const { ::operator delete(static_cast<void*>(block)); }

SVGObject& SVGObjectList::emplace_back() {
    std::size_t block = 0;
    std::size_t offset = 0;
    place(m_size, block, offset);
    if (block == m_blocks.size()) {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.emplace_back(static_cast<SVGObject*>(::operator new(blockSize(block) * sizeof(SVGObject))));
    }
    SVGObject* object = new (m_blocks[block].get() + offset) SVGObject();
    ++m_size;
    return *object;
}

SVGObject* SVGObjectList::at(std::size_t i) const {
    std::size_t block = 0;
    std::size_t offset = 0;
    place(i, block, offset);
    return m_blocks[block].get() + offset;
}

std::size_t SVGObjectList::capacity() const {
    std::size_t n = 0;
    for (std::size_t b = 0; b < m_blocks.size(); ++b) n += blockSize(b);
    return n;
}

void SVGObjectList::clear() {
    for (SVGObject* object : *this) object->~SVGObject();
    m_size = 0;
    m_blocks.clear();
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
    place(m_index, m_block, m_offset);
    m_object = m_list->m_blocks[m_block].get() + m_offset;
}

SVGObjectList::const_iterator& SVGObjectList::const_iterator::operator++() {
    ++m_index;
    if (m_index >= m_list->m_size) {
        m_object = nullptr;
    } else if (++m_offset == blockSize(m_block)) {
        ++m_block;
        m_offset = 0;
        m_object = m_list->m_blocks[m_block].get();
    } else {
        ++m_object;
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

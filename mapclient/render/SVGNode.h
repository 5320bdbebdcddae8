#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "render/SVGObject.h"

// The objects of one node, in order, stored in blocks that never move: an
// object keeps its address for the list's lifetime, and growing the list
// never copies the objects already in it (group 0 of a large document holds
// hundreds of thousands). The blocks grow from 64 to 512 objects, so a
// short list stays small and a long one wastes at most one block's tail.
// A list built elsewhere (on another thread) can be appended whole with
// splice, which hands its blocks over: no object moves, and the tails of
// the joined lists' last blocks stay unused. Iterating gives a pointer-like
// handle to each object.
class SVGObjectList {
public:
    // A handle to an object of the list: use it like a pointer.
    class Handle {
    public:
        explicit Handle(SVGObject* object) : m_object(object) {}
        SVGObject* get() const { return m_object; }
        SVGObject* operator->() const { return m_object; }
        SVGObject& operator*() const { return *m_object; }
        operator SVGObject*() const { return m_object; }

    private:
        SVGObject* m_object;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Handle;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Handle;

        const_iterator() = default;
        const_iterator(const SVGObjectList* list, std::size_t index);
        Handle operator*() const { return Handle(m_object); }
        SVGObject* operator->() const { return m_object; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const SVGObjectList* m_list = nullptr;
        std::size_t m_index = 0;
        // The current object's block, and the end of the objects in it.
        std::size_t m_block = 0;
        SVGObject* m_object = nullptr;
        SVGObject* m_blockEnd = nullptr;
        void locate();
    };
    using iterator = const_iterator;

    SVGObjectList() = default;
    SVGObjectList(const SVGObjectList&) = delete;
    SVGObjectList& operator=(const SVGObjectList&) = delete;
    ~SVGObjectList() { clear(); }

    // Appends an object with the defaults and returns it.
    SVGObject& emplace_back();
    // Appends every object of other, in order, at the address it has, and
    // leaves other empty.
    void splice(SVGObjectList& other);
    // Object i; i must be below size().
    SVGObject* at(std::size_t i) const;
    Handle operator[](std::size_t i) const { return Handle(at(i)); }
    Handle back() const { return Handle(at(m_size - 1)); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Objects the blocks made so far can hold.
    std::size_t capacity() const;
    // Destroys every object and releases the blocks.
    void clear();

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

    static constexpr std::size_t kFirstBlock = 64;
    static constexpr std::size_t kLargestBlock = 512;
    // Objects block b of a list that grew by itself holds.
    static std::size_t blockSize(std::size_t b);

private:
    struct Release {
        void operator()(SVGObject* block) const;
    };
    struct Block {
        std::unique_ptr<SVGObject, Release> objects;
        // The list index of its first object, its objects and its room.
        std::size_t first = 0;
        std::size_t count = 0;
        std::size_t capacity = 0;
    };
    std::vector<Block> m_blocks;
    std::size_t m_size = 0;
    // True while every block but the last is full and sized by blockSize:
    // an object's place is then computed, not searched for.
    bool m_regular = true;
    // Where object i lies.
    void find(std::size_t i, std::size_t& block, std::size_t& offset) const;
    // Where object i lies in a regular list.
    static void place(std::size_t i, std::size_t& block, std::size_t& offset);
};

// A drawing group or a symbol definition: an ordered list of objects the
// node owns. Objects keep their address for the node's lifetime.
class SVGNode {
public:
    static constexpr int TYPE_DEFS = 0;
    static constexpr int TYPE_GROUP = 1;

    int TYPE = TYPE_GROUP;
    SVGObjectList objectList;
    // The symbol's identifier; empty for groups.
    std::u16string ID;

    // An empty node of the given kind. Its objects are stored in blocks
    // made as the list grows, so nothing is reserved up front.
    explicit SVGNode(int type = TYPE_GROUP);
    SVGNode(const SVGNode&) = delete;
    SVGNode& operator=(const SVGNode&) = delete;

    // Appends a new object with the defaults and returns it.
    SVGObject& addObject();
    // Object i, or none outside 0 to size - 1.
    SVGObject* getObject(int i) const;
    int getObjectSize() const;
};

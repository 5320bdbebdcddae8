#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/ScanLists.h"

class UTParse;

// The names registered for one element, for the size of one pointer: either
// a list borrowed from the vocabulary (shared by every element of that name,
// never copied) or, once a name is added one by one, a list of its own.
// Reads like a vector of views.
class RegisteredNames {
public:
    using List = std::vector<std::u16string_view>;

    RegisteredNames() = default;
    RegisteredNames(const RegisteredNames& other) { *this = other; }
    RegisteredNames(RegisteredNames&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    RegisteredNames& operator=(const RegisteredNames& other);
    RegisteredNames& operator=(RegisteredNames&& other) noexcept;
    ~RegisteredNames() { clear(); }

    // Borrows the list (which must outlive this one) when nothing is
    // registered yet, else appends its names.
    void borrow(const List& names);
    void push_back(std::u16string_view name);
    void clear();

    const List& list() const;
    operator std::span<const std::u16string_view>() const { return list(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    std::u16string_view operator[](std::size_t i) const { return list()[i]; }
    List::const_iterator begin() const { return list().begin(); }
    List::const_iterator end() const { return list().end(); }
    friend bool operator==(const RegisteredNames& a, const List& b) { return a.list() == b; }

private:
    // The list's address; the lowest bit is set when the list is owned.
    std::uintptr_t m_bits = 0;
    bool owned() const { return (m_bits & 1) != 0; }
    List* own();
};

// One element of a scanned document. Borrows the chunk list, the UTParse instance and the tag vocabulary's name
// arrays: all three must outlive it. The chunks are views into a writable
// document buffer: reading the attributes collapses "&amp;" in place.
class NodeInformation {
public:
    // Element name: a view into its start chunk (or into a constant for the
    // name "/" of a tag without one), never a copy.
    std::u16string_view name;
    // Chunk number of the start tag.
    int start = -1;
    // Chunk number of the matching end tag; equal to start for a self-closing
    // element and for an element whose name has no end tag at all.
    int end = -1;
    // -1 if the name occurs in only one start tag, else the occurrence number
    // of this start tag among those with the same name (0 for the first).
    int nest_id = -1;
    // Position of this object in the element list. (Kept beside the other
    // numbers: a large document holds millions of these objects.)
    int node_index = -1;
    // The chunk list of the parse (not owned).
    ChunkList* readData = nullptr;
    // Names registered for this element by the tag vocabulary: its attribute
    // names and child element names, in registration order. The views point
    // at the vocabulary's own arrays.
    RegisteredNames tagList;
    // The comparison functions of the current parse (not owned).
    const UTParse* util = nullptr;

    // Takes the characters as the name; they must outlive the object.
    void setName(std::u16string_view n) { name = n; }
    // Appends a name to tagList; registering a name twice is harmless.
    // (`register` itself is a reserved word of the language.)
    void registerName(std::u16string_view tag) { tagList.push_back(tag); }
    // Empties tagList and drops the name and the borrowed chunk list.
    void destructor();

    // The start chunk of this element, or nullptr when there is none.
    const std::u16string_view* startChunk() const;
};

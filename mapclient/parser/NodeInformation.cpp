/*
 * Keeps an element's registered names in one word that is zero, a borrowed list's address, or an
 * owned list's address with the lowest bit set. Borrowing costs no copy; the first change to a
 * borrowed list turns it into an owned one.
 */
#include "parser/NodeInformation.h"

RegisteredNames& RegisteredNames::operator=(const RegisteredNames& other) {
    if (this == &other) return *this;
    if (!other.owned()) {
        clear();
        m_bits = other.m_bits;
        return *this;
    }
    // Copied before clear, so that a failed allocation leaves this object as it was.
    auto copy = std::make_unique<List>(other.list());
    clear();
    m_bits = reinterpret_cast<std::uintptr_t>(copy.release()) | 1;
    return *this;
}

RegisteredNames& RegisteredNames::operator=(RegisteredNames&& other) noexcept {
    if (this != &other) {
        clear();
        // The source drops to zero, so only one of the two deletes an owned list.
        m_bits = std::exchange(other.m_bits, 0);
    }
    return *this;
}

void RegisteredNames::borrow(const List& names) {
    if (m_bits == 0) {
        m_bits = reinterpret_cast<std::uintptr_t>(&names);
        return;
    }
    // A second borrow can't keep two addresses, so the names are merged into an owned list.
    List* mine = own();
    mine->insert(mine->end(), names.begin(), names.end());
}

void RegisteredNames::push_back(std::u16string_view name) { own()->push_back(name); }

void RegisteredNames::clear() {
    if (owned()) delete reinterpret_cast<List*>(m_bits & ~std::uintptr_t{1});
    m_bits = 0;
}

const RegisteredNames::List& RegisteredNames::list() const {
    static const List none;
    if (m_bits == 0) return none;
    return *reinterpret_cast<const List*>(m_bits & ~std::uintptr_t{1});
}

RegisteredNames::List* RegisteredNames::own() {
    if (!owned()) {
        // Starts from the borrowed names, which are shared and must not be changed.
        auto mine = std::make_unique<List>(list());
        m_bits = reinterpret_cast<std::uintptr_t>(mine.release()) | 1;
    }
    return reinterpret_cast<List*>(m_bits & ~std::uintptr_t{1});
}

void NodeInformation::destructor() {
    tagList.clear();
    readData = nullptr;
    name = {};
}

const std::u16string_view* NodeInformation::startChunk() const {
    if (readData == nullptr || start < 0 || static_cast<std::size_t>(start) >= readData->size())
        return nullptr;
    return &(*readData)[static_cast<std::size_t>(start)];
}

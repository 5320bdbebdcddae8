#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// An immutable value shared by every copy: copying shares one block instead
// of copying the value, so that the many objects of a map document that
// carry the same font or group identifier hold it for the size of one
// pointer each. Either none (the default) or a value. Copies may be used and
// released on different threads (the count of holders is atomic); the value
// itself never changes.
template <typename T>
class SharedValue {
public:
    SharedValue() = default;
    SharedValue(std::nullopt_t) {}
    explicit SharedValue(T value) : m_block(new Block{{1}, std::move(value)}) {}
    SharedValue(const SharedValue& other) noexcept : m_block(other.m_block) { hold(); }
    SharedValue(SharedValue&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    ~SharedValue() { drop(); }

    SharedValue& operator=(const SharedValue& other) noexcept {
        SharedValue copy(other);
        swap(copy);
        return *this;
    }
    SharedValue& operator=(SharedValue&& other) noexcept {
        SharedValue taken(std::move(other));
        swap(taken);
        return *this;
    }
    SharedValue& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    SharedValue& operator=(const T& value) { return *this = SharedValue(value); }
    SharedValue& operator=(T&& value) { return *this = SharedValue(std::move(value)); }

    bool has_value() const { return m_block != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset() { SharedValue().swap(*this); }

    // The value; there must be one.
    const T& operator*() const { return m_block->value; }
    const T* operator->() const { return &m_block->value; }
    const T& value() const { return m_block->value; }
    T value_or(const T& fallback) const { return has_value() ? m_block->value : fallback; }
    // A copy of the value as a standard optional, for code written for one.
    operator std::optional<T>() const { return has_value() ? std::optional<T>(m_block->value) : std::nullopt; }
    SharedValue& operator=(const std::optional<T>& value) {
        return *this = value ? SharedValue(*value) : SharedValue();
    }

    // True when both share one block (or both are none).
    bool sharesWith(const SharedValue& other) const { return m_block == other.m_block; }

    void swap(SharedValue& other) noexcept { std::swap(m_block, other.m_block); }

private:
    struct Block {
        std::atomic<int> holders;
        T value;
    };
    Block* m_block = nullptr;

    void hold() const {
        if (m_block != nullptr) m_block->holders.fetch_add(1, std::memory_order_relaxed);
    }
    void drop() {
        if (m_block != nullptr && m_block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_block;
    }
};

// A shared UTF-16 text. None reads as the empty text (an identifier that was
// never given is empty) but still tells itself apart from an empty text
// through has_value(). Reads like a constant std::u16string and compares
// with UTF-16 texts by content.
class SharedText : public SharedValue<std::u16string> {
public:
    using SharedValue::SharedValue;
    SharedText() = default;
    explicit SharedText(std::u16string_view text) : SharedValue(std::u16string(text)) {}
    explicit SharedText(const char16_t* text) : SharedText(std::u16string_view(text)) {}

    SharedText& operator=(std::u16string_view text) { return *this = SharedText(text); }
    SharedText& operator=(const char16_t* text) { return *this = SharedText(text); }
    SharedText& operator=(const std::u16string& text) { return *this = SharedText(text); }

    const std::u16string& operator*() const { return has_value() ? SharedValue::operator*() : noText(); }
    const std::u16string* operator->() const { return &**this; }
    operator const std::u16string&() const { return **this; }
    operator std::u16string_view() const { return **this; }
    std::u16string_view view() const { return **this; }
    bool empty() const { return view().empty(); }
    std::size_t size() const { return view().size(); }

    friend bool operator==(const SharedText& a, std::u16string_view b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }

private:
    static const std::u16string& noText() {
        static const std::u16string none;
        return none;
    }
};

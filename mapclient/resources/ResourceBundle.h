#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

class QLocale;

// A table of interface texts by key. The rows keep their order; when a key
// occurs twice the later row is the one in force. Immutable after
// construction, so it may be read from any thread.
class ResourceBundle {
public:
    struct Row {
        std::string_view key;
        std::string_view text;  // UTF-8
    };

    virtual ~ResourceBundle();

    // The text in force for `key`. Throws mcutil::MapException when the
    // bundle has no such key.
    const std::string& getString(std::string_view key) const;

    // Every row, duplicates included, in table order.
    std::span<const Row> rows() const { return m_rows; }

    // The bundle for a user locale: English for an English locale, Japanese
    // for a Japanese one and for every other locale.
    static std::unique_ptr<ResourceBundle> forLocale(const QLocale& locale);

protected:
    explicit ResourceBundle(std::span<const Row> rows);

private:
    std::span<const Row> m_rows;
    std::unordered_map<std::string_view, std::string> m_texts;
};

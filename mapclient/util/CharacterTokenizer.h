#pragma once

#include <optional>
#include <string_view>
#include <utility>

// Splits a character array at a delimiter, giving each token as a pair of
// indices (first, last) into the array with blanks trimmed from both ends. A
// token may be empty (first > last). Works on the caller's array in place: it
// must outlive the tokenizer. Callers alternate hasMoreTokens() and
// nextToken().
class CharacterTokenizer {
public:
    CharacterTokenizer(std::u16string_view buf, char16_t delim) : buf(buf), delim(delim) {}

    std::u16string_view buf;
    char16_t delim;
    int pos = 0;
    int next = -1;
    int end = -1;

    // Finds the next token; false when the array is used up. (Defined here
    // so that the number loops of the builder can inline it.)
    bool hasMoreTokens() {
        next = -1;
        end = -1;
        const int n = static_cast<int>(buf.size());
        if (pos >= n) return false;
        const std::size_t found = buf.find(delim, static_cast<std::size_t>(pos));
        const int delimAt = found == std::u16string_view::npos ? n : static_cast<int>(found);
        end = delimAt - 1;
        next = pos;
        while (next < n && buf[static_cast<std::size_t>(next)] == u' ') ++next;
        while (end >= next && buf[static_cast<std::size_t>(end)] == u' ') --end;
        return true;
    }
    // The token found by the last hasMoreTokens() and moves past it; none
    // when that call found nothing.
    std::optional<std::pair<int, int>> nextToken() {
        if (next < 0) return std::nullopt;
        pos = end + 2;
        return std::pair{next, end};
    }
};

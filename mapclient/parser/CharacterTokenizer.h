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

    // Finds the next token; false when the array is used up.
    bool hasMoreTokens();
    // The token found by the last hasMoreTokens() and moves past it; none
    // when that call found nothing.
    std::optional<std::pair<int, int>> nextToken();
};

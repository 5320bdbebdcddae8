/*
 * Each search looks for one delimiter and leaves the trimmed bounds in fields for nextToken() to
 * return.
 */
#include "parser/CharacterTokenizer.h"

bool CharacterTokenizer::hasMoreTokens() {
    // Stays -1 when the array is used up, which nextToken() turns into none.
    next = -1;
    end = -1;
    const int n = static_cast<int>(buf.size());
    if (pos >= n) return false;
    const std::size_t found = buf.find(delim, static_cast<std::size_t>(pos));
    // With no further delimiter, the token runs to the array's end.
    const int delimAt = found == std::u16string_view::npos ? n : static_cast<int>(found);
    end = delimAt - 1;
    next = pos;
    while (next < n && buf[static_cast<std::size_t>(next)] == u' ') ++next;
    while (end >= next && buf[static_cast<std::size_t>(end)] == u' ') --end;
    return true;
}

std::optional<std::pair<int, int>> CharacterTokenizer::nextToken() {
    if (next < 0) return std::nullopt;
    pos = end + 2;
    return std::pair{next, end};
}

#pragma once

#include <array>
#include <string>
#include <string_view>

// The one encoder of text put into the query part of a request URL. Letters,
// digits, "-", "_", ".", "*" pass unchanged, a space becomes "+", every other
// character is written as its Shift_JIS bytes in "%XX" form (upper-case hex).
// A value class; each owner holds its own instance, and encode() may be called
// from any thread.
class URLEncString {
public:
    URLEncString();

    // The encoded text (ASCII only).
    std::string encode(std::u16string_view text) const;

    // Empties the set of characters that need no encoding; after this every
    // character, the space included, is written in "%XX" form.
    void destructor();

    // Characters (all ASCII) that are written without "%XX" encoding.
    std::array<bool, 128> dontNeedEncoding{};
};

/*
 * Text is written in stretches: a character marked in the table is copied at once, and each run of
 * others goes through encodeShiftJis and comes out byte by byte as "%XX". The constructor fills
 * the table and encode() only reads it.
 */
#include "util/URLEncString.h"

#include "util/ShiftJis.h"

URLEncString::URLEncString() {
    for (char c = 'a'; c <= 'z'; ++c) dontNeedEncoding[static_cast<size_t>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) dontNeedEncoding[static_cast<size_t>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) dontNeedEncoding[static_cast<size_t>(c)] = true;
    for (char c : {' ', '-', '_', '.', '*'}) dontNeedEncoding[static_cast<size_t>(c)] = true;
}

void URLEncString::destructor() { dontNeedEncoding.fill(false); }

std::string URLEncString::encode(std::u16string_view text) const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        // The range test must come first, since c may be up to 0xFFFF and the table has 128
        // entries.
        if (c < 128 && dontNeedEncoding[c]) {
            out += c == u' ' ? '+' : static_cast<char>(c);
            ++i;
            continue;
        }
        // A run of characters to encode goes through the codec at once; a
        // surrogate pair stays whole so that it becomes a single "?".
        size_t end = i;
        while (end < text.size() && !(text[end] < 128 && dontNeedEncoding[text[end]])) ++end;
        // Taken as unsigned char so that b >> 4 stays within hex: u"東" gives 0x93 0x8C, written
        // "%93%8C".
        for (unsigned char b : mcutil::encodeShiftJis(text.substr(i, end - i))) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
        i = end;
    }
    return out;
}

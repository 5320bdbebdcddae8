#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Text of the updater and the installer: bytes in the system's code page. On
// Windows that is the ANSI code page, whose double-byte characters (Shift_JIS
// on Japanese systems) may end in a byte that elsewhere is an ASCII character,
// such as 0x5C "\" or 0x41 "A". Elsewhere names are UTF-8, where every byte
// of a longer character is 0x80 or above. Such text is split and compared by
// character, never by byte.

// The number of the code page: Windows' ANSI code page (932 for Shift_JIS),
// 65001 where names are UTF-8.
unsigned ansiCodePage();

// The number of bytes of the character that begins at `text[at]`: 1 for a
// single byte, more for a character of several, never past the end of
// `text`. A byte that begins no valid character counts as one character.
// `at` must be less than text.size().
std::size_t characterLength(std::string_view text, std::size_t at);

// The offset of the last character of `text` that is one of the ASCII
// characters in `characters`, or npos; a byte inside a longer character never
// counts.
std::size_t findLastCharacterOf(std::string_view text, std::string_view characters);

// Whether `a` and `b` are the same name when letter case is ignored, folded
// character by character as the system compares file names.
bool equalIgnoringCase(std::string_view a, std::string_view b);

namespace detail {
// characterLength for UTF-8 text.
std::size_t utf8CharacterLength(std::string_view text, std::size_t at);
}  // namespace detail

}  // namespace platform

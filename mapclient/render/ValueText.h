#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading and comparing the texts of process parts: bounds, lengths, times,
// behaviour words, common areas. Pure functions, callable from any thread.
namespace valuetext {

// text without the blanks and control characters (U+0000 to U+0020) at
// both ends.
std::u16string_view trim(std::u16string_view text);

// A decimal real number: an optional sign, digits with an optional fraction
// (".5" and "5." included), an optional exponent; blanks and control
// characters around it are ignored. Values beyond the double range give
// infinity or zero of that sign. None for anything else ("NaN", hex forms,
// an empty text).
std::optional<double> readReal(std::u16string_view text);

// An optional minus sign followed by decimal digits, nothing else, within
// the 32-bit range; none otherwise.
std::optional<int32_t> readInt(std::u16string_view text);

// Same length and the same characters without regard to case.
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

// The text in upper case (Unicode rules, not the locale's).
std::u16string toUpper(std::u16string_view text);

// UTF-8 form of text, for exception messages.
std::string toUtf8(std::u16string_view text);

}  // namespace valuetext

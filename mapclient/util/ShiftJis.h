#pragma once

#include <string>
#include <string_view>

namespace mcutil {

// Shift_JIS (the windows-31j table, as Japanese Windows uses it) to UTF-16.
// A byte sequence that the table does not define becomes U+FFFD or U+001A
// (the converter's substitute); nothing is dropped silently. Throws
// MapException only when ICU has no windows-31j table. Thread-safe: each
// thread uses its own converter.
std::u16string decodeShiftJis(std::string_view bytes);

// UTF-16 to Shift_JIS (windows-31j). A character the table can't represent,
// and an unpaired surrogate, becomes "?". Thread-safe like decodeShiftJis.
std::string encodeShiftJis(std::u16string_view text);

}  // namespace mcutil

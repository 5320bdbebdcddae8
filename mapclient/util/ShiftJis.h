#pragma once

#include <string>
#include <string_view>

namespace mcutil {

// Shift_JIS (the windows-31j table, as Japanese Windows uses it) to UTF-16.
// Bytes 0x00 to 0x7F map to the same code points, control codes included.
// A byte sequence that the table does not define becomes U+FFFD; nothing is
// dropped silently. Throws MapException only when ICU has no windows-31j
// table. Thread-safe: the decoding table is built once, the converter for
// undefined codes is per thread.
std::u16string decodeShiftJis(std::string_view bytes);
// The same decoding into out, whose contents are replaced and whose storage
// is kept: a caller that decodes one document after another reuses it.
void decodeShiftJis(std::string_view bytes, std::u16string& out);

// UTF-16 to Shift_JIS (windows-31j); U+0000 to U+007F map to the same bytes.
// A character the table can't represent, and an unpaired surrogate, becomes
// "?". Thread-safe like decodeShiftJis.
std::string encodeShiftJis(std::u16string_view text);

}  // namespace mcutil

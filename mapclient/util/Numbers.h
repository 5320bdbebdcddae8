#pragma once

#include <cstdint>
#include <string>

namespace mcutil {

// Double to 32-bit integer: truncation toward zero, values beyond the range
// clamped to INT32_MIN / INT32_MAX, NaN gives 0. Never traps.
int32_t toInt(double v);

// The shortest decimal text that reads back as the same double, with at least
// one digit after the point. Magnitudes below 0.001 and from 10 000 000 on use
// the "E" form with one digit before the point: "1.0", "0.5", "100.25",
// "1.0E-4", "1.5E7", "-2.5E-10". Zero is "0.0" (or "-0.0"), the special values
// are "NaN", "Infinity" and "-Infinity".
std::string toDecimalString(double v);

// The same for single precision: the shortest text that reads back as the
// same float ("0.1" for 0.1f, where the double form would be much longer).
std::string toDecimalString(float v);

// toDecimalString as UTF-16, for text that goes into documents.
std::u16string toDecimalU16(double v);
std::u16string toDecimalU16(float v);

}  // namespace mcutil

/*
 * Converts doubles to clamped 32-bit integers and floating-point values to decimal text. The text
 * overloads share one template, which settles NaN, infinities and zero itself, splits the
 * std::to_chars result into bare digits and a power of ten, and leaves placing the point to a
 * layout step. The UTF-16 forms widen the finished text. No state is kept between calls.
 */
#include "util/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace mcutil {

int32_t toInt(double v) {
    if (std::isnan(v)) return 0;
    // Both limits must be tested before the cast, since casting an out-of-range double is
    // undefined behaviour.
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // in range: the conversion truncates toward zero
}

namespace {

// Lays out the shortest significant digits of a finite, non-zero value.
// `digits` holds the significand without point or sign, `exponent` the power
// of ten of its first digit.
std::string layout(bool negative, const std::string& digits, int exponent, bool plain) {
    std::string out;
    if (negative) out += '-';
    if (!plain) {
        out += digits[0];
        out += '.';
        out += digits.size() > 1 ? digits.substr(1) : std::string("0");
        out += 'E';
        out += std::to_string(exponent);
        return out;
    }
    // 0.05 has digits "5" and exponent -2, so one zero goes in after the point.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    // 100.25 arrives as "10025" with exponent 2 and is split after 3 digits; 1500 arrives as "15"
    // with exponent 3 and is padded to "1500.0".
    const auto intLen = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
        out += digits;
        out.append(intLen - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, intLen);
        out += '.';
        out += digits.substr(intLen);
    }
    return out;
}

template <typename F>
std::string decimal(F v) {
    // These values must leave early: NaN and infinity have no exponent to parse, and zero would
    // fall into the "E" form below.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";

    // The shortest round-trip form in scientific notation, e.g. "-1.5e+07".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exp = text.substr(e + 1);
    // std::from_chars accepts a minus sign but no leading plus.
    if (exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);

    const double magnitude = std::fabs(static_cast<double>(v));
    const bool plain = magnitude >= 1e-3 && magnitude < 1e7;
    return layout(negative, digits, exponent, plain);
}

// Widening char by char is enough because the text is pure ASCII.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::string toDecimalString(double v) { return decimal(v); }
std::string toDecimalString(float v) { return decimal(v); }
std::u16string toDecimalU16(double v) { return widen(decimal(v)); }
std::u16string toDecimalU16(float v) { return widen(decimal(v)); }

}  // namespace mcutil

/*
 * Trims, converts and compares UTF-16 texts. The two number readers work alike: they check the
 * form character by character, copy it to an ASCII buffer and let std::from_chars convert that
 * copy, which must be used up to its end. Input of the wrong form gives an empty optional, not an
 * exception. Comparing, upper-casing and encoding go through a QStringView laid over the caller's
 * text.
 */
#include "render/ValueText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <QString>
#include <QStringView>

namespace valuetext {

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Wraps the characters without copying them, so the view must not outlive the text behind it.
QStringView view(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The result points into the caller's text and is valid only as long as that is. For blanks alone,
// from runs up to to and the view is empty.
std::u16string_view trim(std::u16string_view text) {
    size_t from = 0;
    size_t to = text.size();
    while (from < to && text[from] <= u' ') ++from;
    while (to > from && text[to - 1] <= u' ') --to;
    return text.substr(from, to - from);
}

std::optional<double> readReal(std::u16string_view text) {
    const std::u16string_view t = trim(text);
    // Check the form and copy it to ASCII for from_chars (which takes no "+").
    std::string ascii;
    ascii.reserve(t.size());
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        if (negative) ascii += '-';
        ++i;
    }
    // Decimal exponent of the leading significant digit, to tell an overflow
    // from an underflow when from_chars reports the value out of range.
    long magnitude = 0;
    bool seenSignificant = false;
    size_t digits = 0;
    for (; i < t.size() && isDigit(t[i]); ++i, ++digits) {
        ascii += static_cast<char>(t[i]);
        // Leading zeros don't count: "0012" gives magnitude 2. The fraction loop below counts down
        // instead, so "0.001" gives -2.
        if (seenSignificant || t[i] != u'0') {
            seenSignificant = true;
            ++magnitude;
        }
    }
    if (i < t.size() && t[i] == u'.') {
        ascii += '.';
        ++i;
        for (; i < t.size() && isDigit(t[i]); ++i, ++digits) {
            ascii += static_cast<char>(t[i]);
            if (!seenSignificant) {
                if (t[i] == u'0') {
                    --magnitude;
                } else {
                    seenSignificant = true;
                }
            }
        }
    }
    // Refuses a lone sign or a lone point.
    if (digits == 0) return std::nullopt;
    long exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ascii += 'e';
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
            negativeExponent = t[i] == u'-';
            if (negativeExponent) ascii += '-';
            ++i;
        }
        size_t expDigits = 0;
        for (; i < t.size() && isDigit(t[i]); ++i, ++expDigits) {
            ascii += static_cast<char>(t[i]);
            // Stops growing once it has reached a million, so a very long exponent can't overflow;
            // ascii still receives all its digits.
            if (exponent < 1'000'000) exponent = exponent * 10 + (t[i] - u'0');
        }
        if (expDigits == 0) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != t.size()) return std::nullopt;

    double value = 0.0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // "1e400" has magnitude 1 and exponent 400, and 401 > 0 means infinity; "1e-400" comes to
        // -399 and gives zero.
        const bool huge = seenSignificant && magnitude + exponent > 0;
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -value : value;
    }
    if (ec != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

std::optional<int32_t> readInt(std::u16string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Nothing is trimmed here, so " 5" is refused, as is "+5". A lone "-" passes this test but
        // fails in from_chars.
        if (!isDigit(c) && !(c == u'-' && i == 0)) return std::nullopt;
        ascii += static_cast<char>(c);
    }
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && view(a).compare(view(b), Qt::CaseInsensitive) == 0;
}

std::u16string toUpper(std::u16string_view text) {
    // The result can be longer than the input: "ß" becomes "SS".
    return view(text).toString().toUpper().toStdU16String();
}

std::string toUtf8(std::u16string_view text) { return view(text).toUtf8().toStdString(); }

}  // namespace valuetext

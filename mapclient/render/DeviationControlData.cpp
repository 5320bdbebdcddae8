/*
 * Turns the words and numbers of a deviation setting into a behaviour code and a threshold.
 * Threshold text is trimmed, checked and rewritten as ASCII by a small scanner, and from_chars
 * then converts it. The scanner decides which spellings count as a number, so words such as "inf"
 * never reach the conversion.
 */
#include "render/DeviationControlData.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "render/ValueText.h"

namespace {

// The decimal form: optional sign, digits with an optional fraction (at
// least one digit in all), optional exponent. Written to out as ASCII
// without a leading "+", ready for from_chars.
bool toDecimalAscii(std::u16string_view text, std::string& out) {
    size_t i = 0;
    const size_t n = text.size();
    out.clear();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') {
            out.push_back('-');
        }
        ++i;
    }
    const auto isDigit = [&](size_t k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    size_t digits = 0;
    while (isDigit(i)) {
        out.push_back(static_cast<char>(text[i++]));
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        out.push_back('.');
        ++i;
        while (isDigit(i)) {
            out.push_back(static_cast<char>(text[i++]));
            ++digits;
        }
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "-" fail.
    if (digits == 0) {
        return false;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        out.push_back('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            out.push_back(static_cast<char>(text[i++]));
        }
        if (!isDigit(i)) {
            return false;
        }
        while (isDigit(i)) {
            out.push_back(static_cast<char>(text[i++]));
        }
    }
    // Trailing characters make the whole text invalid: "1.1x" is refused, not read as 1.1.
    return i == n;
}

}  // namespace

void DeviationControlData::setBehavior(std::u16string_view word) {
    static constexpr std::array<std::pair<std::u16string_view, int>, 6> kWords{{
        {u"stay", BH_STAY},
        {u"replace_all", BH_REPLACE_ALL},
        {u"replace", BH_REPLACE},
        {u"add", BH_ADD},
        {u"auto", BH_AUTO},
        {u"none", BH_NONE},
    }};
    const std::u16string_view trimmed = valuetext::trim(word);
    BehaviorString.assign(trimmed);
    // Set before the search, so an unknown word does not leave the code of an earlier call in
    // force.
    Behavior = BH_STAY;
    for (const auto& [name, code] : kWords) {
        if (trimmed == name) {
            Behavior = code;
            break;
        }
    }
}

void DeviationControlData::setThreshold(std::u16string_view text) {
    std::string ascii;
    if (!toDecimalAscii(valuetext::trim(text), ascii)) {
        return;
    }
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // A value outside the float range, such as "1e99", is reported through ec and leaves Threshold
    // unchanged.
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) {
        return;
    }
    Threshold = value;
}

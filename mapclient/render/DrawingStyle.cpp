/*
 * Turns style text, or a QColor, into the fill and outline settings of one shape. parseStyle cuts
 * the text at ";" and hands each recognised declaration either to applyColor, which updates an
 * on/off flag together with its colour, or to parseInteger, whose exception passes out through
 * parseStyle. The two setters first write the colour as hexadecimal text and then call applyColor
 * as well, so both kinds of input follow the same colour rules.
 */
#include "render/DrawingStyle.h"

#include <QString>

#include <charconv>
#include <limits>

#include "util/CharacterTokenizer.h"
#include "util/MapException.h"

namespace {

struct NamedColor {
    std::u16string_view name;
    std::u16string_view digits;
};

// Names are upper case because applyColor upper-cases its text before comparing; the digits may be
// lower case because hexDigit reads both.
constexpr NamedColor kNamedColors[] = {
    {u"BLACK", u"000000"},   {u"BLUE", u"0000ff"},  {u"CYAN", u"00ffff"},
    {u"DARKGRAY", u"404040"}, {u"GRAY", u"808080"}, {u"GREEN", u"00ff00"},
    {u"LIGHTGRAY", u"c0c0c0"}, {u"MAGENTA", u"ff00ff"}, {u"ORANGE", u"ffc800"},
    {u"PINK", u"ffafaf"},    {u"RED", u"ff0000"},   {u"WHITE", u"ffffff"},
    {u"YELLOW", u"ffff00"},
};

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::string toUtf8(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

// An optional minus sign and decimal digits, nothing else, within int range.
int parseInteger(std::u16string_view property, std::u16string_view value) {
    std::size_t i = 0;
    const bool negative = !value.empty() && value[0] == u'-';
    if (negative) i = 1;
    long long v = 0;
    // Empty text and a lone "-" leave no digit to read, so they are refused here.
    bool ok = i < value.size();
    for (; ok && i < value.size(); ++i) {
        if (value[i] < u'0' || value[i] > u'9') {
            ok = false;
            break;
        }
        v = v * 10 + (value[i] - u'0');
        // The bound is one above the int maximum, 2147483648, so that "-2147483648" can pass.
        // Stopping at the first digit that exceeds it also keeps v well inside long long, however
        // long the text is.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) ok = false;
    }
    // Without a minus sign 2147483648 itself does not fit an int.
    if (ok && !negative && v > std::numeric_limits<int>::max()) ok = false;
    if (!ok)
        throw mcutil::MapException("The style value \"" + toUtf8(value) + "\" of \"" +
                                   toUtf8(property) + "\" is not an integer.");
    return static_cast<int>(negative ? -v : v);
}

}  // namespace

DrawingStyle::DrawingStyle(const std::optional<std::u16string_view>& style) {
    if (style) parseStyle(*style);
}

void DrawingStyle::parseStyle(std::u16string_view style) {
    CharacterTokenizer tokens(style, u';');
    while (tokens.hasMoreTokens()) {
        const auto [first, last] = *tokens.nextToken();
        // Both bounds are inclusive, hence the + 1 in the length below; first > last means there
        // is no text to take.
        if (first > last) continue;
        const std::u16string_view decl = style.substr(static_cast<std::size_t>(first),
                                                      static_cast<std::size_t>(last - first + 1));
        const std::size_t colon = decl.find(u':');
        if (colon == std::u16string_view::npos) continue;
        const std::u16string_view name = decl.substr(0, colon);
        // The value goes on untrimmed: applyColor strips blanks itself, while parseInteger accepts
        // none.
        const std::u16string_view value = decl.substr(colon + 1);
        if (name == u"stroke")
            applyColor(value, isStroke, StrokeColor);
        else if (name == u"fill")
            applyColor(value, isFill, FillColor);
        else if (name == u"stroke-width")
            strokeWidth = parseInteger(name, value);
        else if (name == u"font-size")
            FontSize = parseInteger(name, value);
    }
}

// For example " red " is trimmed, upper-cased to "RED", replaced by "ff0000" and stored as {1.0,
// 0.0, 0.0} with on set to true.
void DrawingStyle::applyColor(std::u16string_view value, bool& on, std::array<double, 3>& rgb) {
    while (!value.empty() && value.front() <= u' ') value.remove_prefix(1);
    while (!value.empty() && value.back() <= u' ') value.remove_suffix(1);
    std::u16string text(value);
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (!text.empty() && text[0] == u'#') text.erase(0, 1);

    if (text == u"NONE") {
        // Only the flag changes; rgb keeps the last colour.
        on = false;
        return;
    }
    for (const NamedColor& named : kNamedColors) {
        if (text == named.name) {
            text = named.digits;
            break;
        }
    }
    // An empty value, or "#" alone, resets the colour to black but leaves the flag as it was.
    if (text.empty()) {
        rgb = {0.0, 0.0, 0.0};
        return;
    }
    // Any other length, such as "#f00" with three digits, changes neither flag nor colour.
    if (text.size() != 6) return;
    on = true;
    std::array<double, 3> parsed{};
    for (std::size_t k = 0; k < 3; ++k) {
        const int hi = hexDigit(text[2 * k]);
        const int lo = hexDigit(text[2 * k + 1]);
        if (hi < 0 || lo < 0) {
            rgb = {0.0, 0.0, 0.0};  // bad digits give black
            return;
        }
        // "80" is 8 * 16 + 0 = 128, stored as about 0.502; "ff" gives exactly 1.0.
        parsed[k] = (hi * 16 + lo) / 255.0;
    }
    rgb = parsed;
}

void DrawingStyle::setStrokeColor(const std::optional<QColor>& color) {
    const std::optional<std::string> hex = toColorHexString(color);
    applyColor(hex ? std::u16string(hex->begin(), hex->end()) : std::u16string(u"black"), isStroke,
               StrokeColor);
}

void DrawingStyle::setFillColor(const std::optional<QColor>& color) {
    const std::optional<std::string> hex = toColorHexString(color);
    applyColor(hex ? std::u16string(hex->begin(), hex->end()) : std::u16string(u"none"), isFill,
               FillColor);
}

std::optional<std::string> DrawingStyle::toColorHexString(const std::optional<QColor>& color) {
    if (!color) return std::nullopt;
    char buf[16];
    const QRgb argb = color->rgba();
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(argb), 16);
    // to_chars writes no terminating zero, so the end of the text must come from res.ptr.
    const std::string hex(buf, res.ptr);
    if (hex.size() != 8) return std::string();
    return hex.substr(2);
}

/*
 * Fills an exec entry from the words and addresses of a map document and gives back its target.
 * Each setter turns one piece of text into fields; setCommon is the one that branches, since its
 * text may be an area, a unit or a path, and a path also replaces access_url. That field is
 * shared: setXlink and setCommon write it, getAccessURL rewrites it in place, and getXlink only
 * reads it, so the order of these calls decides the address a caller sees.
 */
#include "render/ExecData.h"

#include "render/ValueText.h"
#include "util/MapException.h"

namespace {

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Reads "<x>,<y>" after the first "=" that follows key in part; throws when
// a piece is missing or a number can't be read.
std::pair<double, double> readPair(std::u16string_view part, std::u16string_view key,
                                   std::u16string_view whole) {
    // Builds the exception without throwing it, so that each check below can throw it with the
    // whole area text in the message.
    const auto fail = [&]() -> mcutil::MapException {
        return mcutil::MapException("Malformed common area: " + valuetext::toUtf8(whole));
    };
    const size_t keyAt = part.find(key);
    if (keyAt == std::u16string_view::npos) throw fail();
    const size_t eq = part.find(u'=', keyAt + key.size());
    if (eq == std::u16string_view::npos) throw fail();
    const size_t comma = part.find(u',', eq + 1);
    if (comma == std::u16string_view::npos) throw fail();
    // From "?bl=139.5,35.5" with key "?bl", x is read from "139.5" between "=" and the comma, and
    // y from the rest, "35.5".
    const auto x = valuetext::readReal(part.substr(eq + 1, comma - eq - 1));
    const auto y = valuetext::readReal(part.substr(comma + 1));
    if (!x || !y) throw fail();
    return {*x, *y};
}

}  // namespace

void ExecData::setBehavior(std::u16string_view word) {
    static constexpr struct {
        std::u16string_view word;
        int code;
    } words[] = {{u"stay", 0},   {u"replace_all", 1}, {u"replace", 2},   {u"add", 3},
                 {u"auto", 4},   {u"reload_all", 6},  {u"delete", 7}};
    const std::u16string_view w = valuetext::trim(word);
    // Reset first, so that an unknown word gives 0 and not the code of an earlier call.
    TYPE_BEHAVIOR = 0;
    for (const auto& entry : words) {
        if (valuetext::equalsIgnoreCase(w, entry.word)) {
            TYPE_BEHAVIOR = entry.code;
            return;
        }
    }
}

void ExecData::setTime(std::u16string_view text) { Time = valuetext::readInt(text).value_or(0); }

void ExecData::setXlink(std::u16string_view address) { access_url = std::u16string(address); }

void ExecData::addLayer(std::u16string_view address) {
    if (!layerList) {
        layerList.emplace();
        layerList->reserve(LAYERS_RESERVED);
    }
    layerList->emplace_back(valuetext::trim(address));
    TYPE_LINK = 1;
}

void ExecData::setCommon(std::u16string_view text) {
    Common = valuetext::trim(text);
    // A view into Common itself: it must not be read after Common is assigned again. The
    // assignments below work out their new text from it first.
    const std::u16string_view common = Common;
    if (startsWith(common, u"?")) {
        const size_t amp = common.find(u'&');
        if (amp == std::u16string_view::npos) return;
        // All four edges are read before any is stored, so a malformed area
        // leaves no half-set rectangle behind.
        const auto [l, b] = readPair(common.substr(0, amp), u"?bl", common);
        // The second piece starts at the "&", which is why its key is "&tr" and not "tr".
        const auto [r, t] = readPair(common.substr(amp), u"&tr", common);
        CommonCoord = Coordinates(l, b, r, t);
        return;
    }
    // "unit" may stand anywhere in the text; "unit=d/wgs84" leaves "D/WGS84" in Common, and
    // without "=" the trimmed text stays.
    if (common.find(u"unit") != std::u16string_view::npos) {
        const size_t eq = common.find(u'=');
        if (eq != std::u16string_view::npos) Common = valuetext::toUpper(common.substr(eq + 1));
        return;
    }
    if (startsWith(common, u".") || startsWith(common, u"/") || startsWith(common, u"http://")) {
        Common = valuetext::toUpper(common);
        access_url = Common;
    }
}

std::optional<std::u16string> ExecData::getAccessURL(std::u16string_view base) {
    if (!access_url) return std::nullopt;
    if (startsWith(*access_url, u"http://")) {
        access_url->erase(0, 7);
    } else if (startsWith(*access_url, u"/") || startsWith(*access_url, u".")) {
        // With base "maps", "/a.svg" becomes "maps/a.svg".
        access_url->insert(0, base);
    }
    return access_url;
}

std::optional<std::u16string> ExecData::getXlink() const {
    if (!access_url) return std::nullopt;
    if (startsWith(*access_url, u"http://")) return access_url->substr(7);
    return access_url;
}

const std::vector<std::u16string>* ExecData::getLayerList() const {
    return layerList ? &*layerList : nullptr;
}

bool ExecData::isCommonExits() const {
    return CommonCoord.B + CommonCoord.L + CommonCoord.R + CommonCoord.T != 0;
}

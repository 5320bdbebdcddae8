/*
 * Turns map request list text, link data and exec entries into one set of layer addresses, edges,
 * unit and extra parameters. Text is cut step by step: braces separate the host list from the
 * settings, "&" separates settings, and "=" separates keys from values, until a single key picks
 * the field to change. Links and exec entries take their addresses by a path of their own, joining
 * relative ones to the current list, and then feed their settings into the same chain. The address
 * list is therefore both input and output of a rewrite, and the old one has to be read before it
 * is replaced. A malformed setting throws midway, and what was stored before it stays.
 */
#include "render/MRLInformation.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>

#include "render/ExecData.h"
#include "render/ValueText.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"
#include "util/Numbers.h"
#include "util/ShiftJis.h"

namespace {

constexpr std::u16string_view kHttp = u"http://";
constexpr std::u16string_view kFile = u"file://";
constexpr std::size_t kInitialRoom = 10;

// The pieces of text between any of the delimiters; empty pieces are left out.
std::vector<std::u16string_view> tokens(std::u16string_view text, std::u16string_view delimiters) {
    // The pieces are views into the caller's text, which must outlive them. Since empty pieces
    // vanish, "a;;b" split at ";" gives "a" and "b", and a text made of delimiters alone gives an
    // empty list.
    std::vector<std::u16string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            out.push_back(text.substr(start, end - start));
        }
        // After the last piece this is size + 1, which ends the loop.
        start = end + 1;
    }
    return out;
}

bool startsWithRelative(std::u16string_view path) {
    return !path.empty() && (path.front() == u'/' || path.front() == u'.');
}

// The text after the first "file://", or else after the first "http://";
// empty when the text has neither.
std::u16string pathAfterScheme(std::u16string_view entry) {
    for (std::u16string_view scheme : {kFile, kHttp}) {
        const std::size_t at = entry.find(scheme);
        if (at != std::u16string_view::npos) {
            return std::u16string(entry.substr(at + scheme.size()));
        }
    }
    return {};
}

// Being noreturn, it lets callers use the checked values right after the call without another
// branch.
[[noreturn]] void failSetting(std::u16string_view key, std::u16string_view value) {
    throw mcutil::MapException("Invalid MRL setting " + valuetext::toUtf8(key) + "=" +
                               valuetext::toUtf8(value) + "  << MRLInformation >>");
}

// A decimal number read in single precision; none when the text is not one
// whole finite number.
std::optional<float> readFloat(std::u16string_view text) {
    text = valuetext::trim(text);
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Refused before the cast to char, which would otherwise fold a wide character into some
        // unrelated byte.
        if (c > 0x7F) {
            return std::nullopt;
        }
        ascii.push_back(static_cast<char>(c));
    }
    std::string_view digits = ascii;
    // std::from_chars takes a leading "-" but no "+", so the plus is removed by hand. "+-5" has to
    // be refused here, because the remaining "-5" would read as a valid number.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    float value = 0.0F;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::general);
    // The end check refuses trailing text such as "12x". The finite check is needed because
    // from_chars also accepts "inf" and "nan".
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

MRLInformation::MRLInformation() {
    m_urls.reserve(kInitialRoom);
}

MRLInformation::MRLInformation(const MRLInformation& other) : Coordinates(other) {
    copyFields(other);
    m_urls = other.m_urls;
}

MRLInformation& MRLInformation::operator=(const MRLInformation& other) {
    copyFields(other);
    if (this != &other) {
        m_urls = other.m_urls;
    }
    // Happens on self-assignment too. The defaulted move operations, in contrast, carry
    // RequestOption along.
    RequestOption.clear();
    return *this;
}

// Leaves out the address list and RequestOption, because the callers differ there: copying
// replaces the addresses, while setMRLInformation appends them and keeps its own RequestOption.
void MRLInformation::copyFields(const MRLInformation& other) {
    UNIT_TYPE = other.UNIT_TYPE;
    UNIT_TYPE_STRING = other.UNIT_TYPE_STRING;
    UNIT_POINT_STRING = other.UNIT_POINT_STRING;
    Protocol = other.Protocol;
    setCoordinates(other);
    m_useXML = other.m_useXML;
    m_console = other.m_console;
}

void MRLInformation::read(std::istream& stream) {
    RequestOption.clear();

    std::string bytes(READ_LIMIT, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(READ_LIMIT));
    // A file shorter than the limit sets eofbit and failbit, which is the normal case here, so
    // bad() alone counts as an error. gcount() then tells how many bytes arrived.
    if (stream.bad()) {
        throw mcutil::MapException("The MRL file can't be read  << MRLInformation >>");
    }
    bytes.resize(static_cast<std::size_t>(stream.gcount()));

    // Up to the first NUL; line breaks carry no meaning.
    const std::u16string decoded = mcutil::decodeShiftJis(bytes);
    std::u16string text;
    text.reserve(decoded.size());
    for (char16_t c : decoded) {
        if (c == u'\0' || text.size() >= READ_LIMIT) {
            break;
        }
        // Dropping line breaks joins a setting or address that is spread over two lines.
        if (c != u'\r' && c != u'\n') {
            text.push_back(c);
        }
    }

    std::u16string_view body = text;
    const std::size_t brace = body.find(u'{');
    if (brace != std::u16string_view::npos) {
        Protocol = std::u16string(body.substr(0, brace));
        body.remove_prefix(brace);
    }

    // Blank pieces between braces (indentation) are skipped like empty ones,
    // so they never stand in for the host list.
    std::u16string_view host;
    std::u16string_view settings;
    // The first character decides the kind of a piece: "&" marks settings, anything else the host
    // list. When two pieces are of the same kind, the later one replaces the earlier.
    for (std::u16string_view piece : tokens(body, u"{}")) {
        piece = valuetext::trim(piece);
        if (piece.empty()) {
            continue;
        }
        (piece.front() == u'&' ? settings : host) = piece;
    }

    if (!host.empty()) {
        // Reached when the text starts with the brace, or has none and no scheme was set before.
        if (Protocol.empty()) {
            Protocol = kHttp;
        }
        for (std::u16string_view part : tokens(host, u";")) {
            part = valuetext::trim(part);
            // A leading "#" switches an entry off. The others are appended to the addresses
            // already held; reading does not empty the list.
            if (!part.empty() && part.front() != u'#') {
                m_urls.emplace_back(part);
            }
        }
    }
    // Settings come last, so the addresses are already stored if one of them throws.
    if (!settings.empty()) {
        applySettings(settings);
    }
}

void MRLInformation::applySettings(std::u16string_view settings) {
    for (std::u16string_view part : tokens(settings, u"&")) {
        part = valuetext::trim(part);
        if (!part.empty()) {
            setCommon(part);
        }
    }
}

void MRLInformation::setCommon(std::u16string_view text) {
    const std::vector<std::u16string_view> pieces = tokens(text, u"=");
    // Pieces are taken in pairs: "bl=1,2=tr=3,4" sets bl and then tr. A last key without a value
    // is ignored, so "bl=" changes nothing.
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const std::u16string_view key = valuetext::trim(pieces[i]);
        const std::u16string_view value = valuetext::trim(pieces[i + 1]);
        // bl holds the left and bottom edge, tr the right and top: "bl=139.5,35.25" sets L to
        // 139.5 and B to 35.25.
        if (key == u"bl") {
            setEdgePair(key, value, L, B);
        } else if (key == u"tr") {
            setEdgePair(key, value, R, T);
        } else if (key == u"unit") {
            if (!value.empty()) {
                setUnit(value);
            }
        } else {
            RequestOption.append(u"&").append(key).append(u"=").append(value);
        }
    }
}

void MRLInformation::setEdgePair(std::u16string_view key, std::u16string_view value, double& first,
                                 double& second) {
    // A value of blanks alone, as in "bl= ", survives the split and is empty after trimming; it
    // leaves the edges as they are.
    if (value.empty()) {
        return;
    }
    const char16_t separator = m_useXML ? u',' : u'/';
    const std::vector<std::u16string_view> parts =
        tokens(value, std::u16string_view(&separator, 1));
    // Parts after the second are ignored.
    if (parts.size() < 2) {
        failSetting(key, value);
    }
    // Both numbers are read before either edge changes.
    const std::optional<float> a = readFloat(parts[0]);
    const std::optional<float> b = readFloat(parts[1]);
    if (!a || !b) {
        failSetting(key, value);
    }
    // Widening keeps the single-precision rounding: "139.7" is stored as about 139.699997.
    first = static_cast<double>(*a);
    second = static_cast<double>(*b);
    m_console.line(valuetext::toUtf8(key) + " = " + mcutil::toDecimalString(first) + static_cast<char>(separator) +
                   mcutil::toDecimalString(second));
}

void MRLInformation::setUnit(std::u16string_view text) {
    const std::vector<std::u16string_view> parts = tokens(text, u"/");
    if (parts.size() < 2) {
        failSetting(u"unit", text);
    }
    const std::u16string_view type = parts[0];
    // The match is exact and case-sensitive. For any other text UNIT_TYPE keeps its former code,
    // while UNIT_TYPE_STRING still takes the new text.
    if (type == u"D") {
        UNIT_TYPE = UNIT_D;
    } else if (type == u"M") {
        UNIT_TYPE = UNIT_M;
    } else if (type == u"KM") {
        UNIT_TYPE = UNIT_KM;
    } else if (type == u"MM") {
        UNIT_TYPE = UNIT_MM;
    }
    UNIT_TYPE_STRING = type;
    UNIT_POINT_STRING = parts[1];
    m_console.line("unit = " + valuetext::toUtf8(UNIT_TYPE_STRING) + '/' + valuetext::toUtf8(UNIT_POINT_STRING));
}

void MRLInformation::setURLParameter(std::u16string_view list) {
    std::size_t start = 0;
    while (true) {
        // Split by hand because tokens() would drop empty entries. "a,,b" appends "a", "" and "b",
        // and an empty list appends one empty entry.
        const std::size_t comma = list.find(u',', start);
        std::u16string_view part = valuetext::trim(
            list.substr(start, comma == std::u16string_view::npos ? list.npos : comma - start));
        if (part.starts_with(kHttp)) {
            part.remove_prefix(kHttp.size());
        }
        m_console.line("url = " + valuetext::toUtf8(part));
        m_urls.emplace_back(part);
        if (comma == std::u16string_view::npos) {
            break;
        }
        start = comma + 1;
    }
}

void MRLInformation::applyCommonText(std::u16string_view common) {
    const std::size_t question = common.find(u'?');
    if (question == std::u16string_view::npos) {
        applySettings(common);
        return;
    }
    // "map?bl=1,2&tr=3,4" becomes "&bl=1,2&tr=3,4"; the part before the "?" is dropped.
    std::u16string settings = u"&";
    settings.append(valuetext::trim(common.substr(question + 1)));
    applySettings(settings);
}

std::vector<std::u16string> MRLInformation::collectLayerPaths(
    const std::vector<std::u16string>& layerList) const {
    // A relative path is joined to a running base. When the layer list
    // matches the current layers one to one, the base of each entry is the
    // current address of the same layer; otherwise it is the previous
    // relative result (empty at first).
    const bool oneToOne = layerList.size() == m_urls.size();
    std::u16string base;
    std::vector<std::u16string> paths;
    paths.reserve(layerList.size());
    for (std::size_t i = 0; i < layerList.size(); ++i) {
        if (oneToOne) {
            base = m_urls[i];
        }
        std::u16string path = pathAfterScheme(layerList[i]);
        if (startsWithRelative(path)) {
            path = base + path;
            base = path;
        }
        // An entry without a scheme yields an empty path but is kept, so results stay at the same
        // index as their list entries.
        paths.push_back(std::move(path));
    }
    return paths;
}

void MRLInformation::setXlinkInformation(const XlinkInformation& link) {
    const int savedType = UNIT_TYPE;
    const std::u16string savedTypeString = UNIT_TYPE_STRING;
    const std::u16string savedPoint = UNIT_POINT_STRING;

    if (link.TYPE == XlinkInformation::TYPE_XLINK_SINGLE) {
        const bool hasBase = link.layerIndex >= 0 && link.layerIndex < size();
        // Copied, not referenced, because the address list is cleared further down.
        const std::u16string base =
            hasBase ? m_urls[static_cast<std::size_t>(link.layerIndex)] : std::u16string();

        const std::u16string_view href = link.xlinkhref;
        std::u16string path;
        if (const std::size_t at = href.find(kFile); at != std::u16string_view::npos) {
            Protocol = kFile;
            path = href.substr(at + kFile.size());
        } else if (const std::size_t at2 = href.find(kHttp); at2 != std::u16string_view::npos) {
            Protocol = kHttp;
            path = href.substr(at2 + kHttp.size());
        } else {
            Protocol = std::u16string(valuetext::trim(Protocol));
        }
        path = std::u16string(valuetext::trim(path));
        if (startsWithRelative(path)) {
            path = base + path;
        }
        std::u16string settings;
        if (const std::size_t question = path.find(u'?'); question != std::u16string::npos) {
            settings = u"&";
            settings.append(valuetext::trim(std::u16string_view(path).substr(question + 1)));
            path.resize(question);
        }
        // A link that names no map leaves no address, so the owner keeps
        // the layers it has instead of dropping them all.
        m_urls.clear();
        if (!path.empty()) {
            m_urls.push_back(std::move(path));
        }
        applySettings(settings);

        // A single link may move the edges but not change the unit: a "unit" among its settings
        // was applied just above and is undone here.
        UNIT_TYPE = savedType;
        UNIT_TYPE_STRING = savedTypeString;
        UNIT_POINT_STRING = savedPoint;
        return;
    }

    Protocol = kHttp;
    const bool hasLayers = link.layerList && !link.layerList->empty();
    // Without a layer list the current addresses stay and the common settings alone are applied.
    if (!hasLayers) {
        if (link.common) {
            applyCommonText(*link.common);
        }
        return;
    }
    // The function reads the current addresses as bases and returns a new list, so the old one is
    // replaced after the last read.
    m_urls = collectLayerPaths(*link.layerList);
    if (!link.common) {
        UNIT_TYPE = savedType;
        UNIT_TYPE_STRING = savedTypeString;
        UNIT_POINT_STRING = savedPoint;
        return;
    }
    // Unlike in a single link, a unit given here remains in force.
    applyCommonText(*link.common);
}

void MRLInformation::setExecData(const ExecData& entry) {
    if (entry.TYPE_LINK != 1) {
        return;
    }
    Protocol = kHttp;
    const bool hasLayers = entry.layerList && !entry.layerList->empty();
    if (!hasLayers) {
        if (!entry.Common.empty()) {
            applyCommonText(entry.Common);
        }
        return;
    }
    m_urls = collectLayerPaths(*entry.layerList);
    if (!entry.Common.empty()) {
        // Here Common starts directly with the unit value, and further settings follow after "=":
        // "D/WGS84=bl=1,2" is read as unit "D/WGS84" and then bl "1,2".
        setCommon(u"unit=" + entry.Common);
        return;
    }
    const Coordinates& area = entry.CommonCoord;
    if (area.L + area.B + area.R + area.T > 0) {
        setCoordinates(area);
    }
}

void MRLInformation::setMRLInformation(const MRLInformation& other) {
    copyFields(other);
    // Inserting a vector's own range into itself is undefined, so adding the object to itself
    // leaves the list as it is.
    if (this == &other) {
        return;
    }
    m_urls.insert(m_urls.end(), other.m_urls.begin(), other.m_urls.end());
}

void MRLInformation::addLayer(std::u16string_view url) {
    m_urls.emplace_back(url);
}

void MRLInformation::removeLayer(int index) {
    if (index >= 0 && index < size()) {
        // Later entries move down by one, so indexes held for them must be adjusted.
        m_urls.erase(m_urls.begin() + index);
    }
}

void MRLInformation::reset() {
    m_urls.clear();
}

void MRLInformation::destructor() {
    m_urls.clear();
    // clear() alone keeps the capacity; this asks for the memory back. The object stays usable
    // afterwards.
    m_urls.shrink_to_fit();
}

/*
 * Answers HTTP requests with generated map documents, request lists, pages and uploads, and can
 * spoil or delay a reply on purpose. handle() logs a request and hands its path to route(), which
 * peels the /auth, /delay and /fault prefixes one at a time, noting them in a RequestContext,
 * until a plain path is left to answer. deliver() then sends the finished Reply, applying the
 * delay and the delivery fault the context gathered. Addresses written into replies come from the
 * same context, so follow-up requests meet the same prefixes. Requests run on pool threads, so the
 * log, the latest upload, the repeat counter and the stop flag are used under m_mutex. bind()
 * comes before run(), and stop() ends both the listening and the replies still waiting.
 */
#include "MapServer.h"

#include <httplib.h>

#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "Documents.h"
#include "Faults.h"
#include "util/ShiftJis.h"

namespace mapserver {

namespace {

// The area of Japan that the request lists of the map of Japan show.
constexpr Box kJapan{128.0, 30.0, 146.0, 46.0};
// The upper bound parseSide() sets on cw and ch; 4096 itself is still accepted.
constexpr int kMaxCanvasSide = 4096;
// The largest N that exec() accepts in a chain-N document name.
constexpr int kMaxChainSteps = 20;
constexpr std::size_t kLogEntries = 10000;
// The longest wait that /delay/MS prefixes may ask for, in all.
constexpr int kMaxDelayMs = 60000;
// An oversized reply is a little longer than the largest reply a client
// should take (128 MiB).
constexpr std::size_t kOversizedBytes = std::size_t{136} << 20;

// Ties the path segment after /fault/ to the fault it asks for.
struct FaultName {
    const char* name;
    Fault fault;
};

// The count is written out, so it must change with the entries: too small does not compile, too
// large leaves entries with a null name that faultNamed() would then compare against. The index
// page repeats these names in its own text.
constexpr std::array<FaultName, 20> kFaults = {{
    {"slow-headers", Fault::SlowHeaders},
    {"trickle", Fault::Trickle},
    {"stall", Fault::Stall},
    {"drop", Fault::Drop},
    {"short-body", Fault::ShortBody},
    {"redirect-same", Fault::RedirectSame},
    {"redirect-other", Fault::RedirectOther},
    {"401", Fault::Status401},
    {"403", Fault::Status403},
    {"404", Fault::Status404},
    {"500", Fault::Status500},
    {"html-error", Fault::HtmlError},
    {"oversized", Fault::Oversized},
    {"bomb", Fault::Bomb},
    {"not-zip", Fault::NotZip},
    {"truncated-zip", Fault::TruncatedZip},
    {"bad-crc", Fault::BadCrc},
    {"traversal", Fault::Traversal},
    {"truncated-gif", Fault::TruncatedGif},
    {"huge-image", Fault::HugeImage},
}};

// The match is exact, case included; route() turns an empty result into a 404.
std::optional<Fault> faultNamed(const std::string& name) {
    for (const FaultName& f : kFaults) {
        if (name == f.name) return f.fault;
    }
    return std::nullopt;
}

// Separates the faults that deliver() acts out from those applied while an archive is built. A new
// delivery fault has to be listed here as well as in the switch of deliver(), or route() files it
// under context.archive.
bool isDeliveryFault(Fault f) {
    return f == Fault::SlowHeaders || f == Fault::Trickle || f == Fault::Stall ||
           f == Fault::Drop || f == Fault::ShortBody || f == Fault::Oversized;
}

// Searching backwards from position 0 tests that one position only, so a long text is not scanned.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& text, const char* suffix) {
    // The length is compared before the subtraction, which would wrap round for a text shorter
    // than the suffix.
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string upper(std::string text) {
    // The character goes through unsigned char because toupper is undefined for negative values,
    // which plain char can have for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Adds the closing newline itself and leaves the content type at the default of Reply; html()
// below sends its body exactly as given.
Reply text(int status, const std::string& body) {
    Reply r;
    r.status = status;
    r.body = body + "\n";
    return r;
}

Reply html(int status, const std::string& body) {
    Reply r;
    r.status = status;
    r.contentType = "text/html; charset=UTF-8";
    r.body = body;
    return r;
}

// Supplies the heading of the fault pages; a status without a case comes back as its bare number.
std::string statusText(int status) {
    switch (status) {
        case 401:
            return "401 Unauthorized";
        case 403:
            return "403 Forbidden";
        case 404:
            return "404 Not Found";
        case 500:
            return "500 Internal Server Error";
        default:
            return std::to_string(status);
    }
}

// A query value as the client sends it (Shift_JIS bytes, already
// percent-decoded), in UTF-8. The client sends an empty value as two
// double quotes.
std::string queryValue(const std::string& bytes) {
    if (bytes == "\"\"") return "";
    const std::u16string decoded = mcutil::decodeShiftJis(bytes);
    return QString::fromStdU16String(decoded).toUtf8().toStdString();
}

// The number has to fill the whole text: "35.5x", " 35.5" and "+35.5" give nothing. from_chars
// also reads "inf" and "nan", which the isfinite test turns away so that no view is computed from
// them.
std::optional<double> parseNumber(const std::string& text) {
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A delay in whole milliseconds, digits only; nothing when malformed or
// over the cap.
std::optional<int> parseDelay(const std::string& text) {
    // Five digits at most keep std::stoi within the range of int, since the largest value is
    // 99999. The cap is tested afterwards: "60000" passes and "60001" does not.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const int value = std::stoi(text);
    if (value > kMaxDelayMs) return std::nullopt;
    return value;
}

std::optional<LonLat> parseCorner(const std::string& text) {
    // Longitude comes first. The split is at the first comma, so "139.5,35.5" gives 139.5 and
    // 35.5, while "1,2,3" fails because "2,3" is not one number.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto x = parseNumber(text.substr(0, comma));
    const auto y = parseNumber(text.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return LonLat{*x, *y};
}

std::optional<int> parseSide(const std::string& text) {
    // A value too large for int is reported through the error code, so it is refused like a
    // malformed one. "600" passes; "0", "600.0" and "4097" do not.
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 1 ||
        value > kMaxCanvasSide) {
        return std::nullopt;
    }
    return value;
}

// The view of a map request, or the reason it is malformed. Without bl and
// tr the view is the map of Japan; without cw and ch the canvas is 600 by
// 400 pixels.
std::variant<View, std::string> parseView(const httplib::Request& request, const Box& fallback) {
    View view;
    view.box = fallback;
    const bool hasBl = request.has_param("bl");
    const bool hasTr = request.has_param("tr");
    // One corner alone cannot describe an area, and filling the other from the fallback would give
    // a view nobody asked for.
    if (hasBl != hasTr) return std::string("bl and tr come together");
    if (hasBl) {
        const auto bl = parseCorner(request.get_param_value("bl"));
        const auto tr = parseCorner(request.get_param_value("tr"));
        if (!bl || !tr) return std::string("bl and tr want two numbers each, as 139.5,35.5");
        // Both comparisons are strict, so an area without width or height is refused and code
        // using the view gets a box with a positive extent.
        if (!(bl->x < tr->x && bl->y < tr->y))
            return std::string("bl must lie left of and below tr");
        view.box = Box{bl->x, bl->y, tr->x, tr->y};
    }
    // The two sides are independent: a request may give one and leave the other at its default.
    // The second letter of the key picks the field to set.
    for (const char* key : {"cw", "ch"}) {
        if (!request.has_param(key)) continue;
        const auto side = parseSide(request.get_param_value(key));
        if (!side)
            return std::string(key) + " wants a whole number of pixels from 1 to " +
                   std::to_string(kMaxCanvasSide);
        (key[1] == 'w' ? view.width : view.height) = *side;
    }
    if (request.has_param("unit")) {
        const std::string unit = request.get_param_value("unit");
        // Only the part before the slash is compared, so "D" and "D/WGS84" both pass. A request
        // without a unit is taken as degrees, but an empty unit is refused.
        if (unit.substr(0, unit.find('/')) != "D") {
            return "unit " + unit + " is not served; this server's maps are in degrees (D/WGS84)";
        }
    }
    return view;
}

// A missing or unknown theme counts as day. japan-night.mrl reaches the night colours by putting
// theme=night among the settings of its list.
Theme themeOf(const httplib::Request& request) {
    return request.get_param_value("theme") == "night" ? Theme::Night : Theme::Day;
}

// Decodes six bits per character and writes a byte whenever eight have gathered. Padding at the
// end is cut off first, and bits left over at the end are dropped. For example "TWE=" has the
// values 19, 22, 4: after the second, 12 bits are held and 77 (M) is written; after the third, 10
// bits are held and 97 (a) is written, leaving 2 bits. A character outside the alphabet, line
// breaks included, clears ok and returns an empty string, whereas empty input succeeds, so callers
// must look at ok.
std::string decodeBase64(const std::string& text, bool& ok) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    // Unsigned, because old bits are left to run off the top during a long text. No more than the
    // lowest 12 bits are needed at a time, and the mask on output removes the rest.
    unsigned bits = 0;
    int count = 0;
    ok = true;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '=') --end;
    for (std::size_t i = 0; i < end; ++i) {
        const int v = value(text[i]);
        if (v < 0) {
            ok = false;
            return {};
        }
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return out;
}

// An incomplete or invalid escape is copied as it stands, so "100%" comes back unchanged. A plus
// sign is not turned into a space, which matters here: plus is a digit of the Base64 text in an
// upload.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The value of name in an upload body: the request string's pieces, one to
// a line, each ended by "&", after the address of the request. The address
// carries the same pieces, its last one run together with the first line,
// so the last piece of that name counts.
std::optional<std::string> uploadValue(const std::string& body, const std::string& name) {
    // Overwritten by each later match, which is how the last piece of that name wins. In
    // "a?drawing=QQ", a newline, then "drawing=UEs=&", the pieces are "a", "drawing=QQ",
    // "drawing=UEs=" and an empty one, and the result is "UEs=".
    std::optional<std::string> value;
    std::size_t start = 0;
    // The bound includes the size itself, so a body ending in a separator yields one last empty
    // piece. When no separator is left, end becomes the size and the next start lies past it,
    // which ends the loop.
    while (start <= body.size()) {
        std::size_t end = body.find_first_of("\r\n&?", start);
        if (end == std::string::npos) end = body.size();
        const std::string piece = body.substr(start, end - start);
        // The equals sign is part of the comparison, so a longer name that begins the same way
        // does not match. Further equals signs, such as Base64 padding, stay in the value.
        if (startsWith(piece, (name + "=").c_str()))
            value = percentDecode(piece.substr(name.size() + 1));
        start = end + 1;
    }
    return value;
}

// The host of another name for the same loopback server: a client must
// treat it as a different host.
std::string otherHost(const std::string& host) {
    const std::size_t colon = host.rfind(':');
    const std::string port = colon == std::string::npos ? "" : host.substr(colon);
    return (startsWith(host, "127.0.0.1") ? "localhost" : "127.0.0.1") + port;
}

// The layers of the map of Japan, top first: the client paints the last
// layer of a request list at the bottom.
constexpr std::array<const char*, 7> kJapanLayers = {"capitals", "borders", "rivers", "lakes",
                                                     "islands",  "coast",   "landsea"};

// A ready-made exec document. The name is both the base of /exec/NAME.ovsd and the middle part of
// exec-NAME.mrl; the title appears on the index page and in the document itself.
struct ExecDocument {
    const char* name;
    const char* title;
};

// Being listed here gives a document its request list and title, but its entries come from a
// branch of MapServer::exec(), so a new name needs both. Chains of other lengths are served there
// without being listed; they have no request list and show their name as the title.
constexpr std::array<ExecDocument, 12> kExecDocuments = {{
    {"pause-replace", "3秒待ってから四国の範囲に差し替える (pause, replace)"},
    {"stay", "同じ範囲をもう一度要求する (stay)"},
    {"stay-area", "近畿地方の範囲で全レイヤを要求する (stay with an area)"},
    {"replace-all", "九州の海岸線に切り替える (replace_all)"},
    {"replace-all-zero", "範囲を変えずに海岸線に切り替える (replace_all, area 0)"},
    {"replace-all-list", "日本の地図に切り替える (replace_all with layers)"},
    {"reload", "4回まで読み直す (reload_all)"},
    {"add", "河川のレイヤを加える (add)"},
    {"add-list", "3件のうち空でない2件を加える (add with layers)"},
    {"skipped", "auto・delete を飛ばして県庁所在地を加える"},
    {"chain-3", "3段の連鎖 (replace, replace, replace)"},
    {"pause-only", "一時停止だけ (pause)"},
}};

// Corners are written in the order parseView() reads them, longitude before latitude. The leading
// ampersand is what the second brace of a request list takes; commonOf() below writes the same
// values after a question mark for an mrl element.
std::string areaSettings(const Box& box) {
    return "&bl=" + number(box.west) + "," + number(box.south) + "&tr=" + number(box.east) + "," +
           number(box.north) + "&unit=D/WGS84";
}

// Writes one line: the scheme, the entries in one pair of braces separated by "; ", and the shared
// settings in a second pair. The scheme stands once in front, so entries are passed without it.
// The body is not converted to the Shift_JIS it is labelled with, so text added here should stay
// ASCII.
Reply mrlReply(const std::vector<std::string>& entries, const std::string& settings) {
    Reply r;
    r.contentType = "text/plain; charset=Shift_JIS";
    r.body = "http://{";
    for (std::size_t i = 0; i < entries.size(); ++i) r.body += (i ? "; " : "") + entries[i];
    r.body += "}{" + settings + "}\n";
    return r;
}

// The board: the latest upload on top, the board layer whose queries
// carry the drawing, the sea and land. The client opens its drawing tools
// from a query button titled with its own bundle's text, so the board
// layer comes in two names: board-en titles that query in English, board
// in Japanese.
std::vector<std::string> boardEntries(const RequestContext& context, bool english) {
    return {context.address("/board/latest.ovsa"),
            context.address(english ? "/board/board-en.ovsd" : "/board/board.ovsd"),
            context.address("/map/landsea.ovsa")};
}

// The order of kJapanLayers is kept, top first. landsea is asked for as an archive in either case,
// because mapLayer() refuses it as a single document.
std::vector<std::string> japanEntries(const RequestContext& context, bool archives) {
    std::vector<std::string> entries;
    for (const char* layer : kJapanLayers) {
        const bool picture = std::string(layer) == "landsea";
        entries.push_back(context.address("/map/" + std::string(layer) +
                                          (picture || archives ? ".ovsa" : ".ovsd")));
    }
    return entries;
}

// Each address is built by the context, so a list fetched through /auth/, /delay/ or /fault/ names
// its documents under the same prefixes. The area travels once, in the settings, instead of in
// every address.
Reply mrlFile(const std::string& name, const RequestContext& context) {
    if (name == "japan.mrl") return mrlReply(japanEntries(context, false), areaSettings(kJapan));
    if (name == "japan-night.mrl")
        return mrlReply(japanEntries(context, false), areaSettings(kJapan) + "&theme=night");
    if (name == "japan-archives.mrl")
        return mrlReply(japanEntries(context, true), areaSettings(kJapan));
    if (name == "coast.mrl")
        return mrlReply({context.address("/map/coast.ovsd")}, areaSettings(kJapan));
    if (name == "coast-8.mrl") {
        // The same layer eight times: an action whose layers cost alike,
        // for timing layers fetched side by side against coast.mrl.
        return mrlReply(std::vector<std::string>(8, context.address("/map/coast.ovsd")),
                        areaSettings(kJapan));
    }
    if (name == "links.mrl") {
        return mrlReply({context.address("/map/links.ovsd"), context.address("/map/islands.ovsd")},
                        areaSettings(kJapan));
    }
    if (name == "world.mrl") {
        std::vector<std::string> entries;
        // A list names its top layer first, so walking the kinds backwards puts the first kind at
        // the bottom of the map.
        for (auto kind = kFeatureKinds.rbegin(); kind != kFeatureKinds.rend(); ++kind) {
            entries.push_back(context.address("/map/" + std::string(featureName(*kind)) + ".ovsd"));
        }
        return mrlReply(entries, areaSettings(Box{-180.0, -90.0, 180.0, 90.0}));
    }
    if (name == "board.mrl") return mrlReply(boardEntries(context, false), areaSettings(kJapan));
    if (name == "board-en.mrl") return mrlReply(boardEntries(context, true), areaSettings(kJapan));
    for (const ExecDocument& d : kExecDocuments) {
        // The whole name has to match an entry of the table, so exec-chain-3.mrl is found and
        // exec-chain-4.mrl is not, although exec() serves chain-4.ovsd.
        if (name == "exec-" + std::string(d.name) + ".mrl") {
            return mrlReply({context.address("/exec/" + std::string(d.name) + ".ovsd"),
                             context.address("/map/landsea.ovsa")},
                            areaSettings(kJapan));
        }
    }
    return text(404, "no request list " + name);
}

// Builds the page in UTF-8 with links that carry the prefix the page was opened under, so browsing
// on stays behind /auth/ or a fault. The exec lists come from kExecDocuments; the other lists and
// the fault modes are written out by hand and must be kept in step with mrlFile() and kFaults.
std::string indexPage(const RequestContext& context) {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta "
        "charset=\"UTF-8\"><title>map-server</title></head><body>\n"
        "<h1>map-server</h1>\n<p>Map request lists (open one with the map client, or "
        "<code>mapclient-render http://" +
        escapeXml(context.address("/mrl/japan.mrl")) + " out.png</code>):</p>\n<ul>\n";
    // The link gets the prefix, while the text shows the plain path.
    auto item = [&](const std::string& path, const std::string& title) {
        page += "<li><a href=\"" + escapeXml(context.prefix + path) + "\">" + escapeXml(path) +
                "</a> " + escapeXml(title) + "</li>\n";
    };
    item("/mrl/japan.mrl", "日本: 陸と海の絵、海岸線、島、湖、河川、国境、県庁所在地");
    item("/mrl/japan-night.mrl", "日本 (夜の配色、theme=night)");
    item("/mrl/japan-archives.mrl", "日本 (レイヤをすべてアーカイブで)");
    item("/mrl/coast.mrl", "日本の海岸線だけ (1レイヤ)");
    item("/mrl/coast-8.mrl", "日本の海岸線を8レイヤ重ねて (同じ重さの8レイヤ)");
    item("/mrl/links.mrl", "日本の島に地方へのリンク (枠をクリックするとその地方へ)");
    item("/mrl/world.mrl", "世界");
    item("/mrl/board.mrl", "投稿板 (図形をアップロードすると latest.ovsa に表示)");
    item("/mrl/board-en.mrl", "投稿板 (英語のクライアント向け: Draw Tool)");
    for (const ExecDocument& d : kExecDocuments)
        item("/mrl/exec-" + std::string(d.name) + ".mrl", d.title);
    page += "</ul>\n<p>Host page of the embedded start: <a href=\"" + escapeXml(context.prefix) +
            "/host/japan.html\">/host/japan.html</a>; of the board: <a href=\"" +
            escapeXml(context.prefix) + "/host/board.html\">/host/board.html</a>, <a href=\"" +
            escapeXml(context.prefix) + "/host/board-en.html\">/host/board-en.html</a></p>\n"
            "<p>Every address also answers under <code>/fault/MODE/</code> (slow-headers, trickle, "
            "stall, drop, "
            "short-body, redirect-same, redirect-other, 401, 403, 404, 500, html-error, oversized, "
            "bomb, not-zip, "
            "truncated-zip, bad-crc, traversal, truncated-gif, huge-image) and, when the server "
            "has a user, under "
            "<code>/auth/</code>; under <code>/delay/MS/</code> the reply comes MS milliseconds "
            "late (0 to 60000), and so do the documents of a request list served there. <a href=\"/log\">/log</a> lists every request "
            "received.</p>\n</body></html>\n";
    return page;
}

// Offers the same entries and settings as the matching request list, but as parameters of an
// object element for a client embedded in a page. An unknown name is answered before any page is
// built.
Reply hostPage(const std::string& name, const RequestContext& context) {
    std::vector<std::string> entries;
    std::string settings;
    std::string title;
    if (name == "japan.html") {
        entries = japanEntries(context, false);
        settings = areaSettings(kJapan);
        title = "日本の地図";
    } else if (name == "board.html" || name == "board-en.html") {
        entries = boardEntries(context, name == "board-en.html");
        settings = areaSettings(kJapan);
        title = "投稿板";
    } else {
        return text(404, "no host page " + name);
    }
    std::string page = "<html><head><meta charset=\"Shift_JIS\"><title>" + title +
                       "</title></head><body>\n<h1>" + title +
                       "</h1>\n<object type=\"application/x-orvessa\" width=\"640\" "
                       "height=\"480\">\n";
    // The parameters count from 1, so the top layer is url1 and the order of the entries is kept.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        page += "<param name=\"url" + std::to_string(i + 1) + "\" value=\"" +
                escapeXml(entries[i]) + "\">\n";
    }
    page += "<param name=\"Common\" value=\"" + escapeXml(settings) +
            "\">\n"
            "<param name=\"Unit\" value=\"D/WGS84\">\n<param name=\"Thinout\" value=\"true\">\n"
            "<param name=\"MapWidth\" value=\"640\">\n<param name=\"MapHeight\" value=\"480\">\n"
            "</object>\n</body></html>\n";
    Reply r;
    r.contentType = "text/html; charset=Shift_JIS";
    // The page is assembled in UTF-8, like the literals above, and converted as a whole at the
    // end, so that its bytes agree with the charset named in both the header and the meta element.
    r.body = mcutil::encodeShiftJis(QString::fromUtf8(page.c_str()).toStdU16String());
    return r;
}

// The name of a layer address without its ending, and whether the ending
// asks for an archive; nothing for an ending that names no map.
std::optional<std::pair<std::string, bool>> splitLayerName(const std::string& name) {
    // Both endings are five characters long, which is why a fixed 5 is cut off: "coast.ovsd" gives
    // "coast" and false. The archive endings differ in length, so theirs is measured.
    for (const char* ending : {".ovsd", "_ovsd"}) {
        if (endsWith(name, ending)) return std::pair{name.substr(0, name.size() - 5), false};
    }
    for (const char* ending : {".ovsa", "_ovsa", ".zip"}) {
        if (endsWith(name, ending))
            return std::pair{name.substr(0, name.size() - std::strlen(ending)), true};
    }
    return std::nullopt;
}

// Packs a document in the form its address asked for. The archive fault of the context acts only
// on the archive form; a single document is sent unspoilt even under such a prefix.
Reply documentReply(const MapDocument& document, bool archive, const std::string& base,
                    const RequestContext& context) {
    Reply r;
    if (archive) {
        r.contentType = "application/zip";
        r.body = faultyArchive(context.archive, archiveEntries(document, upper(base)));
    } else {
        r.contentType = "application/x-ovsd";
        r.body = singleDocument(document);
    }
    return r;
}

// A label at the top left of the view, in the grid of a view's document.
std::string viewLabel(const View& view, const std::string& label) {
    // The grid has to be made from the same view and data area as the document's dataset, or the
    // label lands somewhere else. The offsets of 100 and 200 are in grid units, not pixels.
    const LocalGrid grid = LocalGrid::forView(view, dataArea(view.box));
    const int x = grid.x(view.box.west) + 100;
    const int y = grid.y(view.box.north) + 200;
    return "<g style=\"fill:#000000;font-size:14\">\n<text x=\"" + std::to_string(x) + "\" y=\"" +
           std::to_string(y) + "\">" + escapeXml(label) + "</text>\n</g>\n";
}

// Writes one access element with a single target. An empty common leaves the attribute out
// altogether. The common settings and the address are escaped here, so callers pass them raw;
// escaping them beforehand would double the ampersands' escapes.
std::string access(const char* behavior, const std::string& common, const std::string& href) {
    std::string out = std::string("<access behavior=\"") + behavior + "\"><mrl ";
    if (!common.empty()) out += "common=\"" + escapeXml(common) + "\" ";
    return out + "xlink:href=\"" + escapeXml(href) + "\"/></access>\n";
}

// The query form of an area, as an access entry hands it to the client in its common attribute.
std::string commonOf(const Box& box) {
    return "?bl=" + number(box.west) + "," + number(box.south) + "&tr=" + number(box.east) + "," +
           number(box.north) + "&unit=D/WGS84";
}

// A "replace" entry makes the client ask for the same document again (its
// layer's own address, never the entry's target) for the entry's area,
// widened to the canvas about its centre. The documents that replace
// therefore tell their steps apart by the area they are asked for: a view
// centred on an area (to a hundredth of its size) stands for that area.
bool centredOn(const View& view, const Box& area) {
    // Compares centres only and ignores the size of the view, since widening an area about its
    // centre leaves the centre in place. For kReplaced the centre is 133.4, 33.6 and the tolerance
    // 0.028 by 0.018 degrees; the map of Japan is centred on 137, 38, so it does not match.
    const double dx = (view.box.west + view.box.east - area.west - area.east) / 2.0;
    const double dy = (view.box.south + view.box.north - area.south - area.north) / 2.0;
    return std::abs(dx) <= (area.east - area.west) / 100.0 &&
           std::abs(dy) <= (area.north - area.south) / 100.0;
}

// Where pause-replace sends its layer: Shikoku.
constexpr Box kReplaced{132.0, 32.7, 134.8, 34.5};

// The area of step `step` (1 to kMaxChainSteps) of a chain: small areas
// whose centres walk from Kyushu up along Honshu, none of them centred
// where a map of Japan starts.
// (Worked in hundredths of a degree, so that the documents write short
// numbers.)
Box chainArea(int step) {
    // Centres lie 0.55 degrees of longitude and 0.35 of latitude apart, far more than the
    // tolerance of 0.016 and 0.012 that centredOn() allows for boxes this size, so no view matches
    // two steps. Step 1 is centred on 130.5, 32.0 and covers 129.7 to 131.3 by 31.4 to 32.6; step
    // 2 is centred on 131.05, 32.35.
    const int x = 13050 + 55 * (step - 1);
    const int y = 3200 + 35 * (step - 1);
    return Box{(x - 80) / 100.0, (y - 60) / 100.0, (x + 80) / 100.0, (y + 60) / 100.0};
}

}  // namespace

// Sends every registered method and any path to the same handler, so the choice of reply is made
// in route() rather than in the library's own routing table. Nothing listens yet; that takes
// bind() and run().
MapServer::MapServer(std::shared_ptr<const Geography> geography, ServerOptions options)
    : m_geography(std::move(geography)),
      m_options(std::move(options)),
      m_http(std::make_unique<httplib::Server>()) {
    // Stalled and trickling replies hold a thread each; leave room for a
    // client's layers beside them.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // An idle kept-alive connection occupies a pool thread, so it is given up after one second.
    m_http->set_keep_alive_timeout(1);
    // A body over 64 MiB is refused by the library before handle() runs, so such a request does
    // not reach the log either.
    m_http->set_payload_max_length(std::size_t{64} << 20);
    // The handler keeps a pointer to this object, so the object has to stay where it is for as
    // long as the library's server exists.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    m_http->Get(".*", handler);
    m_http->Post(".*", handler);
    // Other methods are logged too, and refused.
    m_http->Put(".*", handler);
    m_http->Patch(".*", handler);
    m_http->Delete(".*", handler);
    m_http->Options(".*", handler);
}

// stop() wakes the waiting replies but does not join the thread inside run(), so the owner must
// let that thread finish before the object goes away.
MapServer::~MapServer() {
    stop();
}

// With port 0 the system picks a free port, which is stored back into the parameter, so the return
// value is the port really in use. The library reports failure there by a value that is not
// positive, hence the comparison. Failure of either kind is thrown.
int MapServer::bind(const std::string& host, int port) {
    const bool ok =
        port == 0 ? (port = m_http->bind_to_any_port(host)) > 0 : m_http->bind_to_port(host, port);
    if (!ok) {
        throw std::runtime_error("cannot listen on " + host + " port " + std::to_string(port));
    }
    return port;
}

// Blocks the calling thread until stop() is called or listening fails. bind() must have succeeded
// first.
bool MapServer::run() {
    return m_http->listen_after_bind();
}

// Waiting replies are released before the library is told to stop, because its listening loop ends
// only after the pool threads have finished their work. The flag is not set back, so later waits
// return at once.
void MapServer::stop() {
    {
        // Setting the flag under the mutex keeps a thread that has just tested it, but not yet
        // gone to sleep, from missing the notification.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_http->stop();
}

// Sleeps for the given time and returns false, or returns true as soon as the server is stopping,
// also when that happened before the call. The mutex is released while waiting, so other requests
// can still be logged and answered. The caller must not hold the mutex already.
bool MapServer::waitForStop(int milliseconds) {
    std::unique_lock lock(m_mutex);
    return m_stopped.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return m_stopping; });
}

// Joins the entries oldest first into a copy, so the reply is sent without holding the mutex.
std::string MapServer::logText() const {
    std::lock_guard lock(m_mutex);
    std::string out;
    for (const std::string& entry : m_log) out += entry;
    return out;
}

// Writes a request out much as it arrived, with its method, target, headers and body. The number
// is taken under the same lock as the append, so entries stand in the order of their numbers even
// when requests arrive side by side.
void MapServer::record(const httplib::Request& request) {
    std::lock_guard lock(m_mutex);
    // The counter goes on when old entries are dropped, so after a long run the log no longer
    // begins with request 1.
    std::string entry = "--- request " + std::to_string(++m_requests) + " (body " +
                        std::to_string(request.body.size()) + " bytes)\n";
    // The target is the address as the client sent it, with its query and escapes; request.path
    // has already been decoded.
    entry += request.method + " " + request.target + "\n";
    for (const auto& [name, value] : request.headers) {
        // The library adds the connection's addresses as headers of its own.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
            continue;
        entry += name + ": " + value + "\n";
    }
    entry += "\n" + request.body + "\n";
    m_log.push_back(std::move(entry));
    // A server left running forgets the oldest requests.
    if (m_log.size() > kLogEntries) m_log.pop_front();
}

void MapServer::handle(const httplib::Request& request, httplib::Response& response) {
    // Reading the log leaves it unchanged. The path is compared as a whole, so a log fetched
    // through a prefix, such as /auth/log, is recorded.
    if (request.path != "/log") record(request);
    RequestContext context;
    // Addresses in the documents repeat the host name the client used, so its later requests go to
    // the same host. The socket's own address stands in when the header is missing.
    context.host = request.get_header_value("Host");
    if (context.host.empty())
        context.host = request.local_addr + ":" + std::to_string(request.local_port);
    Reply reply;
    try {
        // route() fills the context as it goes. After an exception the context keeps the prefixes
        // peeled so far, so the 500 reply is still delayed or spoilt as they ask.
        reply = route(request, request.path, context);
    } catch (const std::exception& e) {
        reply = text(500, std::string("map-server: ") + e.what());
    }
    deliver(reply, context, response);
}

// Handles one prefix per call and calls itself with the rest of the path, outermost prefix first;
// the request itself is passed on unchanged. For /auth/fault/drop/map/coast.ovsd the context ends
// with the prefix /auth/fault/drop and the delivery fault Drop, and the last call sees
// /map/coast.ovsd. The path gets shorter with each step, so the recursion ends. Method checks come
// after the prefixes, so a fault that answers by itself does so for any method.
Reply MapServer::route(const httplib::Request& request, const std::string& path,
                       RequestContext& context) {
    if (startsWith(path, "/auth/")) {
        if (!m_options.user || !m_options.password)
            return text(404, "no user is set up for /auth/");
        const std::string header = request.get_header_value("Authorization");
        // Stays false when the header is missing or names another scheme, so the empty credentials
        // of that case are refused as well.
        bool ok = false;
        const std::string credentials =
            startsWith(header, "Basic ") ? decodeBase64(header.substr(6), ok) : "";
        if (!ok || credentials != *m_options.user + ":" + *m_options.password) {
            Reply r = text(401, "401 Unauthorized");
            // The challenge tells the client which scheme to use; without it, a client has no
            // cause to send its credentials and try again.
            r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"map-server\"");
            return r;
        }
        context.prefix += "/auth";
        // Only the five characters of /auth are cut off, so the rest still begins with a slash, as
        // the tests in the next call need.
        return route(request, path.substr(5), context);
    }
    if (startsWith(path, "/delay/")) {
        const std::size_t slash = path.find('/', 7);
        const std::string ms =
            path.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        const std::optional<int> delay = parseDelay(ms);
        // Nested delays add up against one cap: /delay/40000/delay/30000/ asks for 70000 and is
        // refused. A delay without a path after it is refused too. Both terms are at most 60000
        // here, so the sum fits an int.
        if (!delay || slash == std::string::npos || context.delayMs + *delay > kMaxDelayMs) {
            // Refused at once, not after the delays of outer prefixes.
            context.delayMs = 0;
            return text(400, "delay wants a whole number of milliseconds from 0 to " +
                                 std::to_string(kMaxDelayMs) +
                                 " (in all) and a path after it, as /delay/200/mrl/japan.mrl");
        }
        context.prefix += "/delay/" + ms;
        context.delayMs += *delay;
        return route(request, path.substr(slash), context);
    }
    if (startsWith(path, "/fault/")) {
        const std::size_t slash = path.find('/', 7);
        const std::string mode =
            path.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        const std::optional<Fault> fault = faultNamed(mode);
        // A known mode with nothing after it, such as /fault/drop, is refused as well, since there
        // is no document to spoil.
        if (!fault || slash == std::string::npos)
            return text(404, "unknown fault mode \"" + mode + "\"");
        const std::string rest = path.substr(slash);
        // The query is taken from the raw target and appended to the redirect, so the client's
        // area and canvas survive it with their escapes intact.
        const std::size_t q = request.target.find('?');
        const std::string query = q == std::string::npos ? "" : request.target.substr(q);
        switch (*fault) {
            case Fault::RedirectSame:
            case Fault::RedirectOther: {
                Reply r = text(302, "302 Found");
                const std::string host =
                    *fault == Fault::RedirectSame ? context.host : otherHost(context.host);
                // This fault is not yet part of context.prefix, so the redirect leads past it and
                // does not loop: /fault/redirect-same/map/coast.ovsd points to /map/coast.ovsd.
                // Prefixes further out are kept.
                r.headers.emplace_back("Location",
                                       "http://" + host + context.prefix + rest + query);
                return r;
            }
            // Sent whatever credentials come along, unlike the 401 of /auth/, which a correct user
            // name and password get past.
            case Fault::Status401: {
                Reply r = html(401, "<html><body><h1>401 Unauthorized</h1></body></html>\n");
                r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"map-server fault\"");
                return r;
            }
            case Fault::Status403:
            case Fault::Status404:
            case Fault::Status500: {
                const int status = *fault == Fault::Status403   ? 403
                                   : *fault == Fault::Status404 ? 404
                                                                : 500;
                return html(status,
                            "<html><body><h1>" + statusText(status) + "</h1></body></html>\n");
            }
            case Fault::HtmlError:
                return html(
                    200,
                    "<html><head><title>Error</title></head><body><h1>Service unavailable</h1>"
                    "<p>The map could not be made.</p></body></html>\n");
            // The other modes need a real reply to spoil, so they are only noted in the context
            // below.
            default:
                break;
        }
        context.prefix += "/fault/" + mode;
        // One delivery fault and one archive fault can act together, as in
        // /fault/trickle/fault/bad-crc/. Of two faults of the same sort the outer one counts; the
        // inner one still goes into the prefix.
        if (isDeliveryFault(*fault)) {
            if (context.delivery == Fault::None) context.delivery = *fault;
        } else if (context.archive == Fault::None) {
            context.archive = *fault;
        }
        return route(request, rest, context);
    }
    // HEAD has to pass here because the library sends it to the handler registered for GET.
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        return text(405, "map-server answers GET, HEAD and POST");
    }
    if (request.method == "POST" && !startsWith(path, "/board/"))
        return text(405, "only /board/ takes uploads");
    if (path == "/") return html(200, indexPage(context));
    if (path == "/log") {
        Reply r;
        r.body = logText();
        return r;
    }
    if (startsWith(path, "/mrl/")) return mrlFile(path.substr(5), context);
    if (startsWith(path, "/host/")) return hostPage(path.substr(6), context);
    if (startsWith(path, "/map/")) return mapLayer(request, path.substr(5), context);
    if (startsWith(path, "/board/")) return board(request, path.substr(7), context);
    if (startsWith(path, "/exec/")) return exec(request, path.substr(6), context);
    return text(404, "nothing at " + path);
}

// Answers one layer for the requested view: the name picks the document and its form, the query
// picks the area, canvas and colours. Malformed queries get a 400 with the reason, unknown names a
// 404.
Reply MapServer::mapLayer(const httplib::Request& request, const std::string& name,
                          const RequestContext& context) const {
    const auto split = splitLayerName(name);
    if (!split)
        return text(404, "no map at " + name + "; maps end in .ovsd, _ovsd, .ovsa, _ovsa or .zip");
    const auto& [base, archive] = *split;
    const auto parsed = parseView(request, kJapan);
    if (const auto* error = std::get_if<std::string>(&parsed)) return text(400, *error);
    const View view = std::get<View>(parsed);
    const std::string req = request.get_param_value("req");
    // A request without req counts as a drawing request. The test runs before the layer is looked
    // up, so an unknown layer with a foreign req gets this 400 rather than a 404.
    if (!req.empty() && req != "drawing" &&
        !(base == "capitals" && (req == "query.search" || req == "query.near"))) {
        return text(400, "layer " + base + " answers req=drawing" +
                             (base == "capitals" ? ", req=query.search and req=query.near" : ""));
    }
    const Theme theme = themeOf(request);
    MapDocument document;
    if (base == "capitals") {
        CapitalOptions options;
        // Romaji has to be asked for by its exact word, whereas marks are on unless the value is
        // exactly "false".
        options.romaji = request.get_param_value("names") == "romaji";
        options.marks = request.get_param_value("marks") != "false";
        options.imageMarks = archive;
        // Keyword and point are read only for the query they belong to, so a stray parameter does
        // not narrow an ordinary drawing.
        if (req == "query.search") options.keyword = queryValue(request.get_param_value("keyword"));
        if (req == "query.near") options.point = queryValue(request.get_param_value("point"));
        document = capitalsDocument(view, theme, options);
    } else if (base == "links") {
        // The link target is written as a full address with the current prefix, so a click keeps
        // the client under the same /auth/ or fault.
        document = linksDocument(view, theme, "http://" + context.address("/map/islands.ovsd"));
    } else if (base == "landsea") {
        if (!archive) return text(404, "landsea is a picture: ask for landsea.ovsa");
        document = landSeaDocument(*m_geography, view, theme, context.wantsGif() ? "gif" : "jpeg");
    } else {
        const auto kind = std::find_if(kFeatureKinds.begin(), kFeatureKinds.end(),
                                       [&layer = base](FeatureKind k) { return layer == featureName(k); });
        if (kind == kFeatureKinds.end()) return text(404, "no layer " + base);
        document = featureDocument(*m_geography, *kind, view, theme);
    }
    return documentReply(document, archive, base, context);
}

// Covers three things under /board/: taking an upload, handing out the latest one, and the board
// layer whose query makes the client send it. The upload is kept in memory only, and a new one
// replaces the one before.
Reply MapServer::board(const httplib::Request& request, const std::string& name,
                       const RequestContext& context) {
    if ((name == "board.ovsd" || name == "board-en.ovsd") && request.method == "POST") {
        std::optional<std::string> value = uploadValue(request.body, "drawing");
        // The body is searched first, because a client's upload need not be in a form the library
        // parses; the library's own parameters are the second choice.
        if (!value && request.has_param("drawing")) value = request.get_param_value("drawing");
        if (!value) return text(400, "the upload has no drawing value");
        bool ok = false;
        std::string package = decodeBase64(*value, ok);
        // A ZIP archive with at least one entry starts with this signature. An empty archive
        // starts differently and is refused along with other data. Nothing beyond the signature is
        // examined.
        if (!ok || package.rfind("PK\x03\x04", 0) != 0)
            return text(400, "the drawing value is no Base64 ZIP archive");
        // Read before the move below, which leaves package without its contents.
        const std::size_t size = package.size();
        {
            // Decoding is finished by now, so the lock covers only the swap and other requests do
            // not wait for a large upload.
            std::lock_guard lock(m_mutex);
            m_upload = std::move(package);
        }
        return text(200, "received a drawing of " + std::to_string(size) +
                             " bytes; it is shown by " + context.address("/board/latest.ovsa"));
    }
    if (request.method == "POST") return text(405, "uploads go to board.ovsd");
    if (name == "latest.ovsa" || name == "latest.zip") {
        Reply r;
        r.contentType = "application/zip";
        // Held until the upload has been copied into the reply, so a new upload cannot replace it
        // halfway. The copy goes out as received: archive faults do not touch it, while delivery
        // faults still apply.
        std::lock_guard lock(m_mutex);
        // Before the first upload: an archive without a process document,
        // which builds nothing.
        r.body = m_upload ? *m_upload
                          : writeZip({ZipEntry{"README.TXT", "Nothing has been uploaded yet.\n"}});
        return r;
    }
    const auto split = splitLayerName(name);
    if (!split || (split->first != "board" && split->first != "board-en"))
        return text(404, "no board document " + name);
    const auto parsed = parseView(request, kJapan);
    if (const auto* error = std::get_if<std::string>(&parsed)) return text(400, *error);
    const View view = std::get<View>(parsed);
    // The board starts as the islands layer and then gets its own dataset text, query blocks and
    // label, so it shows a map to draw on.
    MapDocument document =
        featureDocument(*m_geography, FeatureKind::Islands, view, themeOf(request));
    const Box data = dataArea(view.box);
    document.dataset = datasetElements("投稿板", "図形を描いて投稿できます", view, data,
                                       LocalGrid::forView(view, data));
    // The name "drawing" given to the drawing tools is the name the upload branch above looks for;
    // the two have to change together.
    document.blocks =
        "<query name=\"post\" guititle=\"図形の投稿\">\n"
        "<text name=\"author\" guititle=\"投稿者\" num=\"1\"><length>20</length></text>\n"
        "<drawingtools name=\"drawing\" guititle=\"図形\" num=\"2\"/>\n</query>\n"
        "<query name=\"drawtool\" guititle=\"" +
        std::string(split->first == "board-en" ? "Draw Tool" : "ドローツール") +
        "\">\n</query>\n";
    // Put in front of the last closing svg tag, so the label is painted after everything else. If
    // the drawing had no such tag, insert would throw and handle() would answer with a 500.
    document.drawing.insert(document.drawing.rfind("</svg>"),
                            viewLabel(view, "投稿板: 描いた図形を送ると最新の投稿が表示されます"));
    // The English board is packed under the same base name, so only its query title differs.
    return documentReply(document, split->second, "board", context);
}

// Serves documents that carry orders for the client, on top of an ordinary islands drawing. The
// base name chooses the entries. Since an entry may bring the client straight back, a document
// tells where it stands either from the view it is asked for or from a shared counter.
Reply MapServer::exec(const httplib::Request& request, const std::string& name,
                      const RequestContext& context) {
    const auto split = splitLayerName(name);
    if (!split || split->second)
        return text(404, "no exec document " + name + "; they end in .ovsd");
    const std::string& base = split->first;
    const auto parsed = parseView(request, kJapan);
    if (const auto* error = std::get_if<std::string>(&parsed)) return text(400, *error);
    const View view = std::get<View>(parsed);
    auto href = [&](const std::string& path) { return "http://" + context.address(path); };

    // Documents whose entries ask for themselves again answer with the
    // entry three times in a row, then once without, so that a chain ends.
    auto repeating = [&] {
        // Remainders 0, 1 and 2 give the entry and 3 leaves it out, then the cycle starts again.
        // The counter is shared by stay, stay-area and reload and by every client, and it moves
        // only when one of those documents is asked for.
        std::lock_guard lock(m_mutex);
        return m_reloads++ % 4 != 3;
    };
    std::string entries;
    const char* title = nullptr;
    // The title stays null for chains that are not in the table; the base name is shown in its
    // place further down.
    for (const ExecDocument& d : kExecDocuments) {
        if (base == d.name) title = d.title;
    }
    if (base == "pause-replace") {
        // Asked for Shikoku, the replacement has arrived: no more entries.
        if (!centredOn(view, kReplaced))
            entries = "<pause time=\"3\"/>\n" +
                      access("replace", commonOf(kReplaced), href("/exec/pause-replace.ovsd"));
    } else if (base == "stay") {
        if (repeating()) entries = access("stay", "", href("/exec/stay.ovsd"));
    } else if (base == "stay-area") {
        if (repeating())
            entries = access("stay", commonOf(Box{134.0, 33.5, 137.0, 35.8}),
                             href("/exec/stay-area.ovsd"));
    } else if (base == "replace-all") {
        entries = access("replace_all", commonOf(Box{129.3, 30.9, 132.2, 34.0}),
                         href("/map/islands.ovsd"));
    } else if (base == "replace-all-zero") {
        // Both corners at zero stand for an unchanged area. They are an instruction to the client
        // only: parseView() would refuse them as the corners of a request.
        entries = access("replace_all", "?bl=0,0&tr=0,0&unit=D/WGS84", href("/map/islands.ovsd"));
    } else if (base == "replace-all-list") {
        // Written by hand because access() holds a single target. The area is given on the first
        // mrl only.
        entries = "<access behavior=\"replace_all\" xlink:type=\"extended\">\n<mrl common=\"" +
                  escapeXml(commonOf(kJapan)) + "\" xlink:href=\"" + href("/map/landsea.ovsa") +
                  "\"/>\n<mrl xlink:href=\"" + href("/map/islands.ovsd") +
                  "\"/>\n<mrl xlink:href=\"" + href("/map/capitals.ovsd") + "\"/>\n</access>\n";
    } else if (base == "reload") {
        if (repeating())
            entries = "<pause time=\"1\"/>\n" + access("reload_all", "", href("/exec/reload.ovsd"));
    } else if (base == "add") {
        entries = access("add", "", href("/map/rivers.ovsd"));
    } else if (base == "add-list") {
        // The empty address in the middle is intended: it checks that the client passes over it
        // and adds the two others.
        entries = "<access behavior=\"add\" xlink:type=\"extended\">\n<mrl xlink:href=\"" +
                  href("/map/borders.ovsd") + "\"/>\n<mrl xlink:href=\"\"/>\n<mrl xlink:href=\"" +
                  href("/map/capitals.ovsd") + "\"/>\n</access>\n";
    } else if (base == "skipped") {
        // Not "none": the client reads that word as "stay", which would ask
        // for this document again and again.
        entries = access("auto", "", href("/map/rivers.ovsd")) +
                  access("delete", "", href("/map/rivers.ovsd")) +
                  access("add", "", href("/map/capitals.ovsd"));
    } else if (base == "pause-only") {
        entries = "<pause time=\"2\"/>\n";
    } else if (startsWith(base, "chain-")) {
        // from_chars accepts a minus sign, hence the test for negative values. "chain-" without a
        // number is an error, and "chain-0" is a valid chain that ends at once.
        int steps = -1;
        const std::string count = base.substr(6);
        const auto result = std::from_chars(count.data(), count.data() + count.size(), steps);
        if (result.ec != std::errc() || result.ptr != count.data() + count.size() || steps < 0 ||
            steps > kMaxChainSteps) {
            return text(404, "chains have 0 to " + std::to_string(kMaxChainSteps) + " steps");
        }
        // The step this request stands at: 0 for a view centred on none of
        // the chain's areas (the start); after the last step, no entries.
        int step = 0;
        // For chain-3, a view of Japan gives step 0 and an entry for area 1; a view of area 1
        // gives step 1 and an entry for area 2; a view of area 3 gives step 3 and no entry. Areas
        // beyond the chain's own length are not looked at, so a view of area 5 counts as the
        // start.
        for (int k = 1; k <= steps && step == 0; ++k) {
            if (centredOn(view, chainArea(k))) step = k;
        }
        if (step < steps)
            entries = access("replace", commonOf(chainArea(step + 1)), href("/exec/" + base + ".ovsd"));
    } else {
        return text(404, "no exec document " + name);
    }
    MapDocument document =
        featureDocument(*m_geography, FeatureKind::Islands, view, themeOf(request));
    const Box data = dataArea(view.box);
    document.dataset = datasetElements("exec: " + base, title ? std::string(title) : base, view,
                                       data, LocalGrid::forView(view, data));
    // Without entries the exec block is left out altogether, which is how a chain or a repetition
    // ends.
    if (!entries.empty()) document.blocks = "<exec>\n" + entries + "</exec>\n";
    // The label names the document on the map and adds a closing word when there are no more
    // entries, so the end of a chain can be seen.
    document.drawing.insert(document.drawing.rfind("</svg>"),
                            viewLabel(view, "exec: " + (title ? std::string(title) : base) +
                                                (entries.empty() ? " (終わり)" : "")));
    return documentReply(document, false, base, context);
}

// Sends a reply the way the context asks. The content providers below are called by the library
// after this function has returned, so they may hold only what they capture by value.
void MapServer::deliver(const Reply& reply, const RequestContext& context,
                        httplib::Response& response) {
    // A delayed reply starts late, whatever it is; stop() cuts the wait.
    if (context.delayMs > 0) waitForStop(context.delayMs);
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // Shared ownership keeps the text alive for the providers; reply itself is gone by the time
    // they run.
    auto body = std::make_shared<const std::string>(reply.body);
    const std::size_t size = body->size();
    switch (context.delivery) {
        case Fault::SlowHeaders:
            // The library writes nothing until the handler returns, so waiting here holds back the
            // status line and headers too. It comes on top of any /delay/ wait.
            waitForStop(m_options.slowHeaderSeconds * 1000);
            response.set_content(*body, reply.contentType);
            return;
        case Fault::Trickle: {
            // Ten pieces a second, one after each wait of 100 ms, with the size rounded up so that
            // the count is enough. With 5 seconds and 12345 bytes there are 50 pieces of (12345 +
            // 49) / 50 = 247 bytes. The lower bounds of 1 cover a setting of zero and an empty
            // body.
            const std::size_t pieces =
                static_cast<std::size_t>(std::max(1, m_options.trickleSeconds * 10));
            const std::size_t piece = std::max<std::size_t>(1, (size + pieces - 1) / pieces);
            response.set_content_provider(
                size, reply.contentType,
                [this, body, piece](std::size_t offset, std::size_t length,
                                    httplib::DataSink& sink) {
                    const bool stopping = waitForStop(100);
                    // When the server stops, the whole remainder goes out in one write instead of
                    // another trickle.
                    const std::size_t n = stopping ? length : std::min(piece, length);
                    return sink.write(body->data() + offset, n);
                });
            return;
        }
        case Fault::Stall:
        case Fault::Drop:
            response.set_content_provider(
                size, reply.contentType,
                [this, body, stall = context.delivery == Fault::Stall](
                    std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The first call sends half the body; the next one finds offset above 0 and
                    // fails, which closes the connection short of the announced length. A one-byte
                    // body skips the first part: its half is 0 bytes, so offset would stay at 0
                    // and the call would repeat.
                    if (offset == 0 && body->size() > 1) {
                        return sink.write(body->data(), body->size() / 2);
                    }
                    // The only difference between the two modes: a stall keeps the connection open
                    // and silent for a while first, a drop ends it at once.
                    if (stall) waitForStop(m_options.stallSeconds * 1000);
                    return false;
                });
            return;
        case Fault::ShortBody:
            response.set_content_provider(
                size + 1024, reply.contentType,
                [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return offset == 0 && sink.write(body->data(), body->size());
                });
            return;
        case Fault::Oversized:
            // Chunked, so no length is announced and the client can notice the size only by
            // counting. The real body goes first, then filler comments until offset, the bytes
            // sent so far, reaches the limit.
            response.set_chunked_content_provider(
                reply.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
                    if (offset == 0) return sink.write(body->data(), body->size());
                    if (offset >= kOversizedBytes) {
                        sink.done();
                        return true;
                    }
                    // Exactly 64 KiB: the comment marks and the newline take 8 bytes and dashes
                    // fill the rest. It is built once and shared by the threads that send it, so
                    // it must stay constant.
                    static const std::string filler =
                        "<!--" + std::string((std::size_t{1} << 16) - 8, '-') + "-->\n";
                    return sink.write(filler.data(), filler.size());
                });
            return;
        // Reached without a delivery fault; archive faults are already part of the body by now.
        default:
            response.set_content(*body, reply.contentType);
    }
}

}  // namespace mapserver

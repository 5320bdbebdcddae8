#include "parser/UTParse.h"

#include <algorithm>
#include <cstring>

#include "parser/ParseParamHandler.h"

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

int len(std::u16string_view a) { return static_cast<int>(a.size()); }

// Eight characters compared at once, with the compilers' vector extension
// (plain SSE2 or NEON code, no library); the scanner passes over every
// character several times, so its searches are worth it.
using Lanes = unsigned short __attribute__((vector_size(16)));
using Words = unsigned long long __attribute__((vector_size(16)));
constexpr std::size_t kLanes = 8;

bool anyEqual(const char16_t* p, const Lanes& needle) {
    Lanes x, y;
    std::memcpy(&x, p, sizeof x);
    std::memcpy(&y, p + kLanes, sizeof y);
    const Words m = reinterpret_cast<Words>((x == needle) | (y == needle));
    return (m[0] | m[1]) != 0;
}

Lanes splat(char16_t c) { return Lanes{c, c, c, c, c, c, c, c}; }

// First index of c in a from `from` on, or npos.
std::size_t findFast(std::u16string_view a, char16_t c, std::size_t from) {
    const char16_t* p = a.data();
    const std::size_t n = a.size();
    const Lanes needle = splat(c);
    std::size_t i = from;
    while (i + 2 * kLanes <= n && !anyEqual(p + i, needle)) i += 2 * kLanes;
    for (; i < n; ++i)
        if (p[i] == c) return i;
    return npos;
}

// Last index of c in a, or npos.
std::size_t findLastFast(std::u16string_view a, char16_t c) {
    const char16_t* p = a.data();
    const Lanes needle = splat(c);
    std::size_t i = a.size();
    while (i >= 2 * kLanes && !anyEqual(p + i - 2 * kLanes, needle)) i -= 2 * kLanes;
    while (i > 0)
        if (p[--i] == c) return i;
    return npos;
}

// First index from `from` on of a character ending an element name: a space
// or "/", and ">" too when withClose is set; npos if none.
std::size_t findNameEnd(std::u16string_view a, std::size_t from, bool withClose) {
    for (std::size_t i = from; i < a.size(); ++i) {
        const char16_t c = a[i];
        if (c == u' ' || c == u'/' || (withClose && c == u'>')) return i;
    }
    return npos;
}

// First index of c in [from, to] with both ends already inside the array.
int find(std::u16string_view a, char16_t c, int from, int to) {
    if (from > to) return -1;
    const std::size_t i = findFast(a.substr(0, static_cast<std::size_t>(to) + 1), c,
                                   static_cast<std::size_t>(from));
    return i == npos ? -1 : static_cast<int>(i);
}

bool isBlank(char16_t c) { return c == u' '; }


}  // namespace

bool UTParse::equals(std::u16string_view a, int pos, std::u16string_view b) const {
    if (pos < 0 || pos > len(a) || b.size() > a.size() - static_cast<std::size_t>(pos))
        return false;
    return a.substr(static_cast<std::size_t>(pos), b.size()) == b;
}

bool UTParse::equals(std::u16string_view a, std::u16string_view b) const { return a == b; }

int UTParse::indexOf(std::u16string_view a, char16_t c, int from, int to) const {
    return find(a, c, std::max(from, 0), std::min(to, len(a) - 1));
}

int UTParse::indexOf(std::u16string_view a, std::u16string_view pattern, int from,
                     int to) const {
    from = std::max(from, 0);
    const int last = std::min(to, len(a) - len(pattern));
    if (from > last) return -1;
    const std::size_t i = a.substr(0, static_cast<std::size_t>(last) + pattern.size())
                              .find(pattern, static_cast<std::size_t>(from));
    return i == npos ? -1 : static_cast<int>(i);
}

int UTParse::lastIndexOf(std::u16string_view a, char16_t c, int from, int to) const {
    from = std::max(from, 0);
    for (int i = std::min(to, len(a) - 1); i >= from; --i)
        if (a[static_cast<std::size_t>(i)] == c) return i;
    return -1;
}

bool UTParse::isComment(std::u16string_view a, int pos) const { return equals(a, pos, u"!--"); }

int UTParse::isStartOfTag(std::u16string_view chunk) const {
    const std::size_t lt = findFast(chunk, u'<', 0);
    if (lt == npos) return -1;
    std::size_t i = lt + 1;
    while (i < chunk.size() && isBlank(chunk[i])) ++i;
    if (isComment(chunk, static_cast<int>(i))) return -1;
    if (i < chunk.size() && chunk[i] == u'/') return -1;
    // A quote before the name: the chunk is the rest of a value that held ">".
    if (findFast(chunk.substr(0, i), u'"', 0) != npos) return -1;
    return static_cast<int>(i);
}

int UTParse::isEndOfTag(std::u16string_view chunk) const {
    if (findFast(chunk, u'<', 0) == npos) return -1;
    const std::size_t slash = findLastFast(chunk, u'/');
    if (slash == npos) return -1;
    std::size_t i = slash + 1;
    while (i < chunk.size() && isBlank(chunk[i])) ++i;
    // Quotes on both sides: the "/" lies inside an attribute value.
    if (findFast(chunk.substr(0, i), u'"', 0) != npos && findFast(chunk, u'"', i) != npos)
        return -1;
    return findFast(chunk, u'>', i) != npos ? static_cast<int>(i) : -1;
}

std::optional<std::u16string> UTParse::getTagName(std::u16string_view chunk, int pos) const {
    const std::optional<TagName> parts = getTagNameParts(chunk, pos);
    if (!parts) return std::nullopt;
    std::u16string name(parts->text);
    if (parts->marked) name.push_back(u'/');
    return name;
}

std::optional<UTParse::TagName> UTParse::getTagNameParts(std::u16string_view chunk,
                                                          int pos) const {
    if (pos < 0 || pos > len(chunk)) return std::nullopt;
    const std::size_t from = static_cast<std::size_t>(pos);
    std::size_t stop = findNameEnd(chunk, from, true);
    if (stop == npos) stop = chunk.size();
    if (stop > from) return TagName{chunk.substr(from, stop - from), false};
    // Empty name, as in the end test of a self-closing tag whose position
    // points at the closing ">": the name after "<", marked with "/".
    const std::size_t lt = findFast(chunk, u'<', 0);
    if (lt == npos) return std::nullopt;
    const std::size_t end = findNameEnd(chunk, lt + 1, false);
    if (end == npos) return std::nullopt;
    return TagName{chunk.substr(lt + 1, end - lt - 1), true};
}

void UTParse::sortDocument(std::u16string_view doc, ChunkList& readData) const {
    const std::size_t n = doc.size();
    // Room for a chunk per 16 characters, more than map documents need
    // (their tags and coordinate lists are longer), without a pass that
    // counts them: the list is then never moved while it fills, and what
    // stays unused is never touched. A denser document makes the list grow
    // as usual. (A closer bound would waste address space, which a 32-bit
    // program has little of.)
    readData.reserve(readData.size() + n / 16 + 16);
    std::size_t p = 0;
    while (p < n) {
        const std::size_t g = findFast(doc, u'>', p);
        if (g == npos) break;  // text after the last ">" is dropped

        // Leading white space: line breaks and spaces are skipped; a TAB only
        // before another TAB or a "<", so a TAB before text stays in the chunk.
        std::size_t s = p;
        for (std::size_t i = p; i <= g; ++i) {
            const char16_t c = doc[i];
            if (c == u'\r' || c == u'\n' || c == u' ') {
                s = i + 1;
            } else if (c == u'\t') {
                const char16_t next = i + 1 < n ? doc[i + 1] : u'\0';
                if (next == u'\t')
                    s = i + 2;
                else if (next == u'<')
                    s = i + 1;
            } else {
                break;
            }
        }

        // Text before an end tag becomes a chunk of its own.
        const std::u16string_view span = doc.substr(0, g + 1);
        const std::size_t q = findFast(span, u'<', s);
        bool split = false;
        if (q != npos && q > s) {
            const std::size_t slash = findFast(span, u'/', q + 1);
            split = slash != npos && findFast(span.substr(0, slash), u'"', q + 1) == npos;
        }
        if (split) {
            readData.push_back(doc.substr(s, q - s));
            readData.push_back(doc.substr(q, g - q + 1));
        } else {
            readData.push_back(doc.substr(s, g - s + 1));
        }
        p = g + 1;
    }
}

void UTParse::getParameter(ParseParamHandler& handler, std::span<char16_t> chunk, int from,
                           int to) const {
    to = getEndPosTrimedAMP(chunk, from, to);
    const std::u16string_view a(chunk.data(), chunk.size());
    int p = std::max(from, 0);
    to = std::min(to, len(a) - 1);
    while (p <= to) {
        const int space = find(a, u' ', p, to);
        if (space < 0) return;
        const int eq = find(a, u'=', space + 1, to);
        if (eq < 0) return;

        // The name is the last word between the space and the "=".
        int nameFirst = space + 1;
        int nameLast = eq - 1;
        while (nameFirst <= nameLast && isBlank(a[static_cast<std::size_t>(nameFirst)])) ++nameFirst;
        while (nameLast >= nameFirst && isBlank(a[static_cast<std::size_t>(nameLast)])) --nameLast;
        const int inner = lastIndexOf(a, u' ', nameFirst, nameLast);
        if (inner >= 0) nameFirst = inner + 1;

        const int open = find(a, u'"', eq + 1, to);
        if (open < 0) return;
        const int close = find(a, u'"', open + 1, to);
        if (close < 0) return;
        int valueFirst = open + 1;
        int valueLast = close - 1;
        while (valueFirst <= valueLast && isBlank(a[static_cast<std::size_t>(valueFirst)])) ++valueFirst;
        while (valueLast >= valueFirst && isBlank(a[static_cast<std::size_t>(valueLast)])) --valueLast;

        if (nameFirst <= nameLast && valueFirst <= valueLast)
            handler.foundParameter(a, nameFirst, nameLast, valueFirst, valueLast);
        p = close + 1;
    }
}

int UTParse::getEndPosTrimedAMP(std::span<char16_t> chunk, int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(chunk.size()) - 1);
    if (from > to) return to;
    // One pass with a read and a write position: each "&amp;" inside the
    // range leaves its "&", the rest of the range closes up behind it.
    const std::u16string_view amp = u"&amp;";
    std::size_t w = static_cast<std::size_t>(from);
    std::size_t r = w;
    const std::size_t last = static_cast<std::size_t>(to);
    // Most tags hold no "&" at all: nothing moves then.
    const std::u16string_view text(chunk.data(), last + 1);
    const std::size_t first = findFast(text, u'&', w);
    if (first == npos) return to;
    w = r = first;
    while (r <= last) {
        const char16_t c = chunk[r];
        chunk[w++] = c;
        if (c == u'&' && last - r >= amp.size() - 1 && text.substr(r, amp.size()) == amp)
            r += amp.size();
        else
            ++r;
    }
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(w),
              chunk.begin() + static_cast<std::ptrdiff_t>(last) + 1, u'\0');
    return static_cast<int>(w) - 1;
}

std::optional<std::u16string> UTParse::removeXMLKeyword(std::u16string_view a, int from,
                                                        int to) const {
    // The copy is built in one pass. Searching again from the kept "&" means
    // that "amp;" following it is dropped as often as it repeats.
    from = std::max(from, 0);
    std::u16string out;
    out.reserve(a.size());
    bool found = false;
    std::size_t r = 0;
    while (r < a.size()) {
        const std::size_t at = out.size();  // index of this character in the copy
        const char16_t c = a[r++];
        out.push_back(c);
        if (c != u'&' || static_cast<int>(at) < from || static_cast<int>(at) > to) continue;
        while (a.substr(r, 4) == u"amp;") {
            r += 4;
            found = true;
        }
    }
    if (!found) return std::nullopt;
    return out;
}

double UTParse::getTimeLagAsSec(std::chrono::system_clock::time_point t1,
                                std::chrono::system_clock::time_point t2) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return static_cast<double>(duration_cast<milliseconds>(t2 - t1).count()) / 1000.0;
}

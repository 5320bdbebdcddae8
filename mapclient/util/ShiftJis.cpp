#include "util/ShiftJis.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "util/MapException.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace mcutil {
namespace {

// One windows-31j converter per thread: an ICU converter keeps conversion
// state and must not be shared between threads.
class Converter {
public:
    Converter() {
        UErrorCode status = U_ZERO_ERROR;
        m_cnv = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status)) throw MapException("the windows-31j converter is not available");
        // Characters without a Shift_JIS form become "?".
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(m_cnv, "?", 1, &status);
    }
    ~Converter() { ucnv_close(m_cnv); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    UConverter* get() {
        ucnv_reset(m_cnv);
        return m_cnv;
    }

private:
    UConverter* m_cnv = nullptr;
};

Converter& converter() {
    thread_local Converter cnv;
    return cnv;
}

}  // namespace

namespace {

bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Converts one run of bytes that starts and ends on a character boundary and
// appends the result at out[written], growing out when needed.
void decodeRun(UConverter* cnv, std::string_view run, std::u16string& out, size_t& written) {
    const char* source = run.data();
    const char* const sourceEnd = run.data() + run.size();
    for (;;) {
        if (out.size() - written < run.size() + 1) out.resize(written + 2 * run.size() + 16);
        UChar* const begin = reinterpret_cast<UChar*>(out.data());
        UChar* target = begin + written;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(cnv, &target, begin + out.size(), &source, sourceEnd, nullptr, true, &status);
        written = static_cast<size_t>(target - begin);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) throw MapException("Shift_JIS decoding failed");
        return;
    }
}

void encodeRun(UConverter* cnv, std::u16string_view run, std::string& out, size_t& written) {
    const UChar* source = reinterpret_cast<const UChar*>(run.data());
    const UChar* const sourceEnd = source + run.size();
    for (;;) {
        if (out.size() - written < 2 * run.size() + 1) out.resize(written + 4 * run.size() + 16);
        char* target = out.data() + written;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(cnv, &target, out.data() + out.size(), &source, sourceEnd, nullptr, true, &status);
        written = static_cast<size_t>(target - out.data());
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) throw MapException("Shift_JIS encoding failed");
        return;
    }
}

// Decoding table of every one- and two-byte code that windows-31j defines,
// filled once from ICU's converter, so that decoding a document costs a table
// look-up per character. 0 marks a code that ICU must handle (undefined or
// malformed), which then goes through the converter as one character.
struct DecodeTable {
    std::array<char16_t, 256> single{};
    std::array<char16_t, 65536> pair{};

    DecodeTable() {
        // Every code goes through the converter in one call, one after the
        // other; the offsets of the output tell where each unit came from. A
        // code counts as decoded cleanly when it gave exactly one unit, from
        // its first byte, and the next unit comes from the next code's first
        // byte: the converter then read exactly the code's bytes as one
        // character, as it does when given the code alone. One that is not
        // decoded cleanly is converted again alone, so the table is the one
        // that converting each code by itself gives.
        constexpr int kLeads = 31 + 29;    // 0x81 to 0x9F, 0xE0 to 0xFC
        constexpr int kTrails = 63 + 125;  // 0x40 to 0x7E, 0x80 to 0xFC
        constexpr int kSingles = 0x80 - kLeads;
        constexpr int kPairs = kLeads * kTrails;
        std::string codes;
        codes.reserve(kSingles + 2 * kPairs);
        std::vector<unsigned> indices;  // table index of each code, in order
        indices.reserve(kSingles + kPairs);
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (isLeadByte(static_cast<unsigned char>(b))) continue;
            indices.push_back(static_cast<unsigned>(b));
            codes += static_cast<char>(b);
        }
        const size_t singles = indices.size();
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrailByte(static_cast<unsigned char>(trail))) continue;
                indices.push_back(static_cast<unsigned>(lead << 8 | trail));
                codes += static_cast<char>(lead);
                codes += static_cast<char>(trail);
            }
        }

        Converter cnv;
        // No byte gives more than one unit; the rest is room the converter
        // may ask for.
        std::vector<UChar> units(codes.size() + 16);
        std::vector<int32_t> offsets(units.size());
        UChar* target = units.data();
        const char* source = codes.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(cnv.get(), &target, units.data() + units.size(), &source, codes.data() + codes.size(),
                       offsets.data(), true, &status);
        const size_t produced = U_SUCCESS(status) ? static_cast<size_t>(target - units.data()) : 0;

        const auto accept = [](char16_t c) { return c != u'\uFFFD' && c != u'\x1A' ? c : u'\0'; };
        size_t u = 0;  // first unit not yet passed
        int at = 0;    // offset of the code in codes
        for (size_t k = 0; k < indices.size(); ++k) {
            const int length = k < singles ? 1 : 2;
            while (u < produced && offsets[u] < at) ++u;
            const int next = u + 1 < produced ? offsets[u + 1] : static_cast<int>(codes.size());
            char16_t c;
            if (u < produced && offsets[u] == at && next == at + length) {
                c = accept(static_cast<char16_t>(units[u]));
            } else {
                const std::string_view code = std::string_view(codes).substr(static_cast<size_t>(at),
                                                                             static_cast<size_t>(length));
                std::u16string out(4, u'\0');
                size_t written = 0;
                decodeRun(cnv.get(), code, out, written);
                c = written == 1 ? accept(out[0]) : u'\0';
            }
            if (k < singles)
                single[indices[k]] = c;
            else
                pair[indices[k]] = c;
            at += length;
        }
    }
};

const DecodeTable& decodeTable() {
    static const DecodeTable table;
    return table;
}

}  // namespace

namespace {

// ASCII bytes and characters map to themselves and are copied directly: this
// is most of a map document, and it keeps the control codes 0x1A, 0x1C and
// 0x7F as Windows maps them (ICU's table swaps them).

struct Progress {
    size_t read = 0;     // bytes taken
    size_t written = 0;  // units given
};

// The most units one character gives (one, unless the converter says more).
constexpr size_t kMaxUnits = 4;

// Decodes the character at src[i], which is not ASCII, into units (count of
// them); returns its length in bytes. A lead byte is read as one only when
// its trail byte lies below n.
size_t decodeOne(const DecodeTable& table, const unsigned char* src, size_t i, size_t n, char16_t* units,
                 size_t& count) {
    const unsigned char b = src[i];
    const bool lead = isLeadByte(b) && i + 1 < n;
    const char16_t c = lead ? table.pair[static_cast<size_t>(b << 8 | src[i + 1])] : table.single[b];
    if (c != 0) {
        units[0] = c;
        count = 1;
        return lead ? 2 : 1;
    }
    // Undefined or malformed: the converter decides, on this one character
    // (a lead byte with its following byte, which is never itself a lead
    // byte when it is not a valid trail byte). An ASCII byte that can't
    // follow the lead byte is left to the ASCII copy, which keeps the
    // control codes as they are; the converter gets the lead byte alone.
    const size_t len = lead && (src[i + 1] >= 0x80 || isTrailByte(src[i + 1])) ? 2 : 1;
    std::u16string out(kMaxUnits, u'\0');
    count = 0;
    decodeRun(converter().get(), std::string_view(reinterpret_cast<const char*>(src + i), len), out, count);
    if (count > kMaxUnits) throw MapException("Shift_JIS decoding failed");
    std::copy_n(out.data(), count, units);
    return len;
}

// Decodes whole characters from src[0, n) into dst[0, room) until the bytes
// end or the next character does not fit.
Progress decodeSome(const DecodeTable& table, const unsigned char* src, size_t n, char16_t* dst, size_t room) {
    size_t i = 0;
    size_t w = 0;
    while (i < n && w < room) {
        const size_t limit = std::min(room - w, n - i);
        size_t k = 0;
        while (k < limit && src[i + k] < 0x80) {
            dst[w + k] = src[i + k];
            ++k;
        }
        w += k;
        i += k;
        if (i == n || w == room) break;
        char16_t units[kMaxUnits];
        size_t count = 0;
        const size_t len = decodeOne(table, src, i, n, units, count);
        if (room - w < count) break;
        std::copy_n(units, count, dst + w);
        w += count;
        i += len;
    }
    return {i, w};
}

}  // namespace

void decodeShiftJis(std::string_view bytes, std::u16string& out) {
    const DecodeTable& table = decodeTable();
    out.clear();
    // No byte gives more than one unit, so the reserved room is enough.
    out.reserve(bytes.size());
    // The text is decoded into a small block that stays in the cache and
    // appended from there: the result's storage is then written once, not
    // cleared first and written again.
    char16_t block[4096];
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        const Progress p = decodeSome(table, src + i, bytes.size() - i, block, std::size(block));
        out.append(block, p.written);
        i += p.read;
    }
}

std::u16string decodeShiftJis(std::string_view bytes) {
    std::u16string out;
    decodeShiftJis(bytes, out);
    return out;
}

std::string encodeShiftJis(std::u16string_view text) {
    std::string out(text.size(), '\0');
    size_t written = 0;
    UConverter* cnv = nullptr;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (text[i] < 0x80) {
            if (written == out.size()) out.resize(out.size() + n - i);
            out[written++] = static_cast<char>(text[i]);
            ++i;
            continue;
        }
        // Surrogates are above the ASCII range, so a pair stays in one run.
        size_t j = i;
        while (j < n && text[j] >= 0x80) ++j;
        if (!cnv) cnv = converter().get();
        encodeRun(cnv, text.substr(i, j - i), out, written);
        i = j;
    }
    out.resize(written);
    return out;
}

}  // namespace mcutil

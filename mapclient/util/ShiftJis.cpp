#include "util/ShiftJis.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "platform/large_memory.h"
#include "util/MapException.h"

#include <algorithm>
#include <array>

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
        Converter cnv;
        const auto lookup = [&](std::string_view code) -> char16_t {
            std::u16string out(4, u'\0');
            size_t written = 0;
            decodeRun(cnv.get(), code, out, written);
            // A real character, not one of the substitutes.
            if (written != 1 || out[0] == u'\uFFFD' || out[0] == u'\x1A') return 0;
            return out[0];
        };
        for (int b = 0x80; b <= 0xFF; ++b) {
            if (isLeadByte(static_cast<unsigned char>(b))) continue;
            single[static_cast<size_t>(b)] = lookup(std::string(1, static_cast<char>(b)));
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrailByte(static_cast<unsigned char>(trail))) continue;
                const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                pair[static_cast<size_t>(lead << 8 | trail)] = lookup(std::string_view(code, 2));
            }
        }
    }
};

const DecodeTable& decodeTable() {
    static const DecodeTable table;
    return table;
}

}  // namespace

// ASCII bytes and characters map to themselves and are copied directly: this
// is most of a map document, and it keeps the control codes 0x1A, 0x1C and
// 0x7F as Windows maps them (ICU's table swaps them).

void decodeShiftJis(std::string_view bytes, std::u16string& out) {
    const DecodeTable& table = decodeTable();
    // No byte gives more than one unit (the converter's substitutes included),
    // so the reserved room is enough, with a few units to spare for the
    // converter, which asks for some room beyond. The text is decoded into a
    // small block that stays in the cache and appended from there: the
    // result's storage is then written once, not cleared first and written
    // again.
    out.clear();
    out.reserve(bytes.size() + 32);
    platform::adviseLargeBlock(out.data(), out.capacity() * sizeof(char16_t));
    constexpr size_t kBlock = 4096;
    char16_t block[kBlock];
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        size_t filled = 0;
        while (i < n && filled < kBlock) {
            const size_t room = std::min(kBlock - filled, n - i);
            size_t k = 0;
            while (k < room && src[i + k] < 0x80) {
                block[filled + k] = src[i + k];
                ++k;
            }
            filled += k;
            i += k;
            if (i == n || filled == kBlock) break;
            const unsigned char b = src[i];
            const bool lead = isLeadByte(b) && i + 1 < n;
            const char16_t c = lead ? table.pair[static_cast<size_t>(b << 8 | src[i + 1])] : table.single[b];
            if (c == 0) break;
            block[filled++] = c;
            i += lead ? 2 : 1;
        }
        out.append(block, filled);
        if (i == n || filled == kBlock) continue;
        // Undefined or malformed: the converter decides, on this one character
        // (a lead byte with its following byte, which is never itself a lead
        // byte when it is not a valid trail byte).
        const bool lead = isLeadByte(src[i]) && i + 1 < n;
        const size_t len = lead ? 2 : 1;
        size_t written = out.size();
        decodeRun(converter().get(), bytes.substr(i, len), out, written);
        out.resize(written);
        i += len;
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

#include "util/ShiftJis.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "util/MapException.h"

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

std::u16string decodeShiftJis(std::string_view bytes) {
    std::u16string out;
    if (bytes.empty()) return out;
    // Every Shift_JIS byte gives at most one UTF-16 unit; the loop only grows
    // the buffer should a substitute ever need more.
    out.resize(bytes.size() + 1);
    UConverter* cnv = converter().get();
    const char* source = bytes.data();
    const char* const sourceEnd = bytes.data() + bytes.size();
    size_t written = 0;
    for (;;) {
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
        break;
    }
    out.resize(written);
    return out;
}

std::string encodeShiftJis(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    // A UTF-16 unit gives at most two bytes; a surrogate pair gives one "?".
    out.resize(text.size() * 2 + 1);
    UConverter* cnv = converter().get();
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    const UChar* const sourceEnd = source + text.size();
    size_t written = 0;
    for (;;) {
        char* target = out.data() + written;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(cnv, &target, out.data() + out.size(), &source, sourceEnd, nullptr, true,
                         &status);
        written = static_cast<size_t>(target - out.data());
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) throw MapException("Shift_JIS encoding failed");
        break;
    }
    out.resize(written);
    return out;
}

}  // namespace mcutil

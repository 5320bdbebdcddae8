#include "platform/code_page.h"

namespace platform {

unsigned ansiCodePage() { return 65001; }

std::size_t characterLength(std::string_view text, std::size_t at) { return detail::utf8CharacterLength(text, at); }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Only ASCII letters fold. A byte of a longer UTF-8 character is 0x80 or
    // above, so folding byte by byte never touches one.
    if (a.size() != b.size()) return false;
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace platform

#include "platform/code_page.h"

#include <windows.h>

#include <optional>

namespace platform {

namespace {

// The text in UTF-16; nothing when it holds bytes that are no character of the
// code page.
std::optional<std::wstring> wide(std::string_view text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), length) != length)
        return std::nullopt;
    return out;
}

}  // namespace

unsigned ansiCodePage() { return ::GetACP(); }

std::size_t characterLength(std::string_view text, std::size_t at) {
    if (::GetACP() == CP_UTF8) return detail::utf8CharacterLength(text, at);
    // A lead byte of a double-byte code page and its trail byte.
    return at + 1 < text.size() && ::IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[at])) ? 2 : 1;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const std::optional<std::wstring> x = wide(a);
    const std::optional<std::wstring> y = wide(b);
    // Bytes that are no text of the code page are only equal to themselves.
    if (!x || !y) return a == b;
    // Ordinal comparison with upper-cased characters, as the file system
    // compares names; no linguistic rules.
    return ::CompareStringOrdinal(x->data(), static_cast<int>(x->size()), y->data(), static_cast<int>(y->size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace platform

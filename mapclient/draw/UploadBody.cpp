/*
 * Joins the address and the pieces of the request string in UTF-16 and encodes the whole once at
 * the end.
 */
#include "draw/UploadBody.h"

#include <string>

#include "util/ShiftJis.h"

QByteArray makeUploadBody(std::u16string_view url, std::u16string_view requestString) {
    std::u16string body(url);
    std::size_t from = 0;
    while (true) {
        const std::size_t amp = requestString.find(u'&', from);
        // An empty piece still gets its separator: "a&&b" becomes "a&\r&\rb\r" after the address.
        std::u16string_view piece =
            requestString.substr(from, amp == std::u16string_view::npos ? amp : amp - from);
        if (!piece.empty() && piece.front() == u'?') piece.remove_prefix(1);
        body += piece;
        if (amp == std::u16string_view::npos) break;
        body += u"&\r";
        from = amp + 1;
    }
    body += u'\r';
    const std::string bytes = mcutil::encodeShiftJis(body);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

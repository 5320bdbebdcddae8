/*
 * Reads and writes key=value text by way of UTF-16, so that escapes and blanks are handled per
 * code unit. Reading decodes the bytes, joins continued lines, cuts each line into key and value,
 * and only then resolves the escapes. Writing goes the other way and escapes whatever the reader
 * would take for syntax. The functions share no state, and a broken escape anywhere discards the
 * whole result.
 */
#include "app/PropertiesFile.h"

#include <QString>
#include <QStringDecoder>

#include <cstdio>
#include <unordered_map>

namespace PropertiesFile {

namespace {

std::u16string decodeBytes(std::string_view bytes) {
    // Stateless, because the whole file is decoded in one call and no later call could complete a
    // sequence cut off at the end.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text.toStdU16String();
}

std::string toUtf8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f'; }

// Splits the text into logical lines: natural lines joined where a line ends
// in an odd number of backslashes, leading blanks of each part dropped,
// blank and comment lines left out.
std::vector<std::u16string> logicalLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string current;
    bool continuing = false;
    std::size_t i = 0;
    // The bound includes text.size(), so an empty last line is also seen; it closes a continued
    // line. At the end of the text next becomes size + 1, which ends the loop.
    while (i <= text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        std::u16string_view line(text.data() + i, end - i);
        std::size_t next = end;
        if (next < text.size()) next += (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ? 2 : 1;
        else next = text.size() + 1;

        std::size_t start = 0;
        while (start < line.size() && isBlank(line[start])) ++start;
        line.remove_prefix(start);
        // A continued part is never a comment: "a=b\" followed by "#c" gives "a=b#c".
        if (!continuing && (line.empty() || line[0] == u'#' || line[0] == u'!')) {
            i = next;
            continue;
        }
        std::size_t backslashes = 0;
        while (backslashes < line.size() && line[line.size() - 1 - backslashes] == u'\\') ++backslashes;
        // Pairs are escaped backslashes and only an odd one is left over as the continuation mark:
        // three mean one backslash and a continuation, two mean one backslash and the end of the
        // line.
        if (backslashes % 2 == 1) {
            current.append(line.substr(0, line.size() - 1));
            continuing = true;
        } else {
            current.append(line);
            lines.push_back(std::move(current));
            current.clear();
            continuing = false;
        }
        i = next;
    }
    // Reached when the text ends right after a continuation mark, with no line end behind it; what
    // was gathered still counts as a line.
    if (continuing) lines.push_back(std::move(current));
    return lines;
}

// Resolves the escapes of one key or value; nothing for a broken \u escape.
std::optional<std::u16string> unescape(std::u16string_view raw) {
    std::u16string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char16_t c = raw[i];
        // A backslash with nothing behind it stands for itself.
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        c = raw[++i];
        switch (c) {
            case u't': out += u'\t'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u'f': out += u'\f'; break;
            case u'u': {
                if (i + 4 >= raw.size()) return std::nullopt;
                char16_t code = 0;
                for (int k = 1; k <= 4; ++k) {
                    const char16_t h = raw[i + k];
                    code = static_cast<char16_t>(code * 16);
                    if (h >= u'0' && h <= u'9') code = static_cast<char16_t>(code + (h - u'0'));
                    else if (h >= u'a' && h <= u'f') code = static_cast<char16_t>(code + (h - u'a' + 10));
                    else if (h >= u'A' && h <= u'F') code = static_cast<char16_t>(code + (h - u'A' + 10));
                    else return std::nullopt;
                }
                // One escape is one UTF-16 unit. A character beyond the basic plane is written as
                // two escapes, whose halves meet again in out.
                out += code;
                i += 4;
                break;
            }
            default: out += c;
        }
    }
    return out;
}

void appendUnicodeEscape(std::string& out, char16_t c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
    out += hex;
}

// Comments keep their text; only characters outside printable ASCII are escaped.
void escapeCommentInto(std::string& out, const std::u16string& text) {
    for (const char16_t c : text) {
        if (c < 0x20 || c > 0x7e) appendUnicodeEscape(out, c);
        else out += static_cast<char>(c);
    }
}

void escapeInto(std::string& out, const std::u16string& text, bool isKey) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case u'\t': out += "\\t"; continue;
            case u'\n': out += "\\n"; continue;
            case u'\r': out += "\\r"; continue;
            case u'\f': out += "\\f"; continue;
            case u'\\': case u'=': case u':': case u'#': case u'!': out += '\\'; out += static_cast<char>(c); continue;
            case u' ':
                // A blank ends a key, and leading blanks of a value are skipped on reading.
                if (isKey || i == 0) out += '\\';
                out += ' ';
                continue;
            default: break;
        }
        if (c < 0x20 || c > 0x7e) appendUnicodeEscape(out, c);
        else out += static_cast<char>(c);
    }
}

}  // namespace

std::optional<Entries> parse(std::string_view bytes) {
    Entries entries;
    std::unordered_map<std::string, std::size_t> indexOf;  // key -> position in entries
    for (const std::u16string& line : logicalLines(decodeBytes(bytes))) {
        // The key runs to the first unescaped "=", ":" or blank.
        std::size_t keyEnd = 0;
        // Tracks whether the previous backslash covers this character: in "a\=b=c" the first "="
        // belongs to the key, which is "a=b" with the value "c".
        bool escaped = false;
        for (; keyEnd < line.size(); ++keyEnd) {
            const char16_t c = line[keyEnd];
            if (escaped) escaped = false;
            else if (c == u'\\') escaped = true;
            else if (c == u'=' || c == u':' || isBlank(c)) break;
        }
        std::size_t valueStart = keyEnd;
        while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;
        // One separator at most is taken, so "a = =b" has the value "=b". A line with a key alone
        // has an empty value.
        if (valueStart < line.size() && (line[valueStart] == u'=' || line[valueStart] == u':')) ++valueStart;
        while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;

        // The escapes are resolved after the cut; done earlier, an escaped "=" would look like the
        // separator.
        auto key = unescape(std::u16string_view(line).substr(0, keyEnd));
        auto value = unescape(std::u16string_view(line).substr(valueStart));
        if (!key || !value) return std::nullopt;
        std::string utf8Key = toUtf8(*key);
        // The position is the one a new pair is about to get. A repeated key keeps its first place
        // in the order and changes only its value.
        const auto [known, added] = indexOf.try_emplace(utf8Key, entries.size());
        if (added) entries.emplace_back(std::move(utf8Key), toUtf8(*value));
        else entries[known->second].second = toUtf8(*value);
    }
    return entries;
}

std::string write(const std::vector<std::string>& comments, const Entries& entries) {
    std::string out;
    for (const std::string& comment : comments) {
        out += '#';
        escapeCommentInto(out, QString::fromStdString(comment).toStdU16String());
        out += '\n';
    }
    for (const auto& [key, value] : entries) {
        escapeInto(out, QString::fromStdString(key).toStdU16String(), true);
        out += '=';
        escapeInto(out, QString::fromStdString(value).toStdU16String(), false);
        out += '\n';
    }
    return out;
}

}  // namespace PropertiesFile

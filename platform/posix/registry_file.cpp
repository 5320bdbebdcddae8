/*
 * Keeps registry values in a text file with one value per line: key path, name, type and data,
 * separated by tabs. Loading turns the lines into entries. Storing loads the whole file, changes
 * or appends one entry, formats the entries again and replaces the file's contents. Key, name and
 * string data are percent-escaped, so that tabs and line breaks inside them can't split a field or
 * a line. Nothing is cached between calls, so the next load sees a change made to the file.
 */
#include "platform/registry_file.h"
#include "platform/folders.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>

#include "platform/files.h"
#include "platform/registry.h"

namespace platform {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes control bytes, DEL and the percent sign as % and two hex digits: a tab becomes %09 and %
// becomes %25. Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
std::string escapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative without this conversion and
        // would pass the test for control bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text. For %4 the size is 2 and i + 2 is 2, so the field
        // is rejected.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string hexBytes(std::string_view data) {
    std::string out;
    out.reserve(data.size() * 2);
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }
    return out;
}

std::optional<std::string> parseHexBytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// Reads the lowest byte first, whatever the machine's byte order: 01 02 00 00 gives 513. The data
// must hold at least 4 bytes, which parseLine and storeRegistryValue ensure.
std::uint32_t dwordOf(std::string_view data) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return value;
}

std::string dwordBytes(std::uint32_t value) {
    std::string out(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string formatLine(const RegistryEntry& entry) {
    std::string line = escapeField(entry.key) + '\t' + escapeField(entry.name) + '\t' +
                       registryTypeName(entry.type) + '\t';
    if (entry.type == kRegSz)
        line += escapeField(entry.data);
    else if (entry.type == kRegDword)
        line += std::to_string(dwordOf(entry.data));
    else
        line += hexBytes(entry.data);
    return line + '\n';
}

std::optional<RegistryEntry> parseLine(std::string_view line) {
    std::string_view fields[4];
    for (int f = 0; f < 3; ++f) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        fields[f] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    // Tabs inside a field are written as %09, so a fourth raw tab means a damaged line.
    if (line.find('\t') != std::string_view::npos) return std::nullopt;
    fields[3] = line;

    RegistryEntry entry;
    auto key = unescapeField(fields[0]);
    auto name = unescapeField(fields[1]);
    const auto type = parseRegistryTypeName(fields[2]);
    if (!key || key->empty() || !name || !type) return std::nullopt;
    entry.key = std::move(*key);
    entry.name = std::move(*name);
    entry.type = *type;
    std::optional<std::string> data;
    if (entry.type == kRegSz) {
        data = unescapeField(fields[3]);
    } else if (entry.type == kRegDword) {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), value);
        // from_chars stops at the first non-digit without an error, so the end check is what turns
        // away 12x. A number beyond 32 bits sets the error instead.
        if (error == std::errc() && end == fields[3].data() + fields[3].size() && !fields[3].empty())
            data = dwordBytes(value);
    } else {
        data = parseHexBytes(fields[3]);
    }
    if (!data) return std::nullopt;
    entry.data = std::move(*data);
    return entry;
}

}  // namespace

// PALM_REGISTRY_FILE replaces the default path; an empty value counts as unset.
std::string registryFilePath() {
    if (const char* path = std::getenv("PALM_REGISTRY_FILE"); path && *path) return path;
    return userConfigFolder() + "/registry";
}

// Types other than the three named ones are given as decimal numbers, so 7 means type 7. The whole
// text must be a number that fits 32 bits.
std::optional<std::uint32_t> parseRegistryTypeName(std::string_view text) {
    if (text == "sz") return kRegSz;
    if (text == "dword") return kRegDword;
    if (text == "binary") return kRegBinary;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A file that doesn't exist is an empty registry, which lets the first store start from nothing.
// After an error, entries may still hold the lines read before it, so check the status first.
Status loadRegistryFile(const std::string& path, std::vector<RegistryEntry>& entries) {
    entries.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!std::filesystem::exists(path)) return Status::Ok();
        return Status::Error("can't read the registry file " + path + ": " + std::strerror(errno));
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Comments and blank lines count too, so the number in the message matches the one an
        // editor shows.
        ++number;
        // A carriage return inside a field is written as %0D, so a raw one here belongs to a CRLF
        // line ending.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto entry = parseLine(line);
        if (!entry)
            return Status::Error("the registry file " + path + " is damaged at line " + std::to_string(number));
        entries.push_back(std::move(*entry));
    }
    if (in.bad()) return Status::Error("can't read the registry file " + path);
    return Status::Ok();
}

// The result points into entries and is valid until that vector changes. If a value appears twice,
// the first one wins.
const RegistryEntry* findRegistryEntry(const std::vector<RegistryEntry>& entries, std::string_view key,
                                       std::string_view name) {
    for (const RegistryEntry& entry : entries)
        if (equalIgnoringCase(entry.key, key) && equalIgnoringCase(entry.name, name)) return &entry;
    return nullptr;
}

Status storeRegistryValue(const std::string& path, const RegistryEntry& entry) {
    if (entry.key.empty()) return Status::Error("a registry value needs a key");
    if (entry.type == kRegDword && entry.data.size() != 4)
        return Status::Error("a double-word registry value holds 4 bytes");
    std::vector<RegistryEntry> entries;
    // Stopping here leaves a damaged file as it is; going on would replace it with just the
    // entries read so far.
    if (Status loaded = loadRegistryFile(path, entries); !loaded.ok()) return loaded;

    RegistryEntry stored = entry;
    // One closing NUL is dropped because readRegistryValue adds one. A second NUL before it is
    // kept and written as %00.
    if (stored.type == kRegSz && !stored.data.empty() && stored.data.back() == '\0') stored.data.pop_back();
    bool replaced = false;
    for (RegistryEntry& existing : entries) {
        // The spelling of the key and name already in the file stays; the type and data are
        // replaced.
        if (equalIgnoringCase(existing.key, stored.key) && equalIgnoringCase(existing.name, stored.name)) {
            existing.type = stored.type;
            existing.data = stored.data;
            replaced = true;
            break;
        }
    }
    if (!replaced) entries.push_back(stored);

    // The text is built anew, so other comments and blank lines of the old file are not carried
    // over.
    std::string text = "# Registry values: key path, value name, type, data (separated by tabs)\n";
    for (const RegistryEntry& e : entries) text += formatLine(e);

    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return Status::Error("can't create the folder " + folder.string() + ": " + error.message());
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    return replaceFileContents(path, std::span<const unsigned char>(bytes, text.size()));
}

}  // namespace platform

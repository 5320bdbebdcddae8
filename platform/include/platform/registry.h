#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

// Value types, numbered as the Windows registry numbers them.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// The data of one registry value, as raw bytes. String data ends in its
// terminating NUL, as Windows hands it out.
struct RegistryValue {
    std::uint32_t type = 0;
    std::string data;
};

// One value as a listing gives it: the path of its key (keys joined by "\"),
// its name, its type and its data. A string's data is without its NUL.
struct RegistryEntry {
    std::string key;
    std::string name;
    std::uint32_t type = 0;
    std::string data;
};

// Reads the value `name` of the key reached by opening `keys` one level at a
// time below HKEY_CURRENT_USER. Returns nothing when a key or the value is
// missing, the store can't be read, or the data needs more than `capacity`
// bytes. On Windows this is the registry itself; elsewhere the registry file
// (platform/registry_file.h) at registryFilePath().
std::optional<RegistryValue> readRegistryValue(std::span<const std::string> keys, const std::string& name,
                                               std::size_t capacity);

// Creates or opens each key of `keys` in turn below HKEY_CURRENT_USER and sets
// the value `name` to `data` with the given type. For kRegSz a trailing NUL in
// `data` is optional.
Status writeRegistryValue(std::span<const std::string> keys, const std::string& name, std::uint32_t type,
                          std::string_view data);

// Every value of the key reached through `keys` and of all keys below it (all
// of HKEY_CURRENT_USER when `keys` is empty), each key's values before its
// subkeys. Fails with a message when the key doesn't exist or the store can't
// be read.
Status listRegistryValues(std::span<const std::string> keys, std::vector<RegistryEntry>& entries);

// "sz", "dword", "binary", or the decimal number of another type.
inline std::string registryTypeName(std::uint32_t type) {
    switch (type) {
        case kRegSz: return "sz";
        case kRegDword: return "dword";
        case kRegBinary: return "binary";
        default: return std::to_string(type);
    }
}

// The data as a user reads it: a string's text, a double word's decimal
// number, otherwise hexadecimal bytes.
inline std::string registryDataText(const RegistryEntry& entry) {
    if (entry.type == kRegSz) return entry.data;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(entry.data[i]); };
    if (entry.type == kRegDword && entry.data.size() == 4)
        return std::to_string(static_cast<std::uint32_t>(byte(0)) | static_cast<std::uint32_t>(byte(1)) << 8 |
                              static_cast<std::uint32_t>(byte(2)) << 16 | static_cast<std::uint32_t>(byte(3)) << 24);
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < entry.data.size(); ++i) {
        text += kDigits[byte(i) >> 4];
        text += kDigits[byte(i) & 0x0F];
    }
    return text;
}

}  // namespace platform

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace platform

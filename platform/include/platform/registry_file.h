#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/status.h"

namespace platform {

// The registry of systems that have none: one text file, a value per line,
// four fields separated by tabs: key path (keys joined by "\"), value name,
// type ("sz", "dword", "binary" or the type's number) and data (the text of a
// string, the decimal number of a double word, hexadecimal bytes otherwise).
// Bytes below 0x20, 0x7F and "%" are written as "%" and two hexadecimal digits.
// Lines that begin with "#" are comments. Key paths and value names compare
// without regard to ASCII letter case, as in the Windows registry. An entry's
// string data is held without its terminating NUL.

// The store the programs use: the file named by the environment variable
// PALM_REGISTRY_FILE, else "palm-suite/registry" in the user's config folder
// ($XDG_CONFIG_HOME, else $HOME/.config). Read anew at every call.
std::string registryFilePath();

// Reads every value of the store at `path` into `entries`, in file order. A
// missing file is an empty store. A line that can't be parsed fails the whole
// load with a message that names the file and the line.
Status loadRegistryFile(const std::string& path, std::vector<RegistryEntry>& entries);

// Looks a value up among loaded entries. Returns nullptr when it is missing.
const RegistryEntry* findRegistryEntry(const std::vector<RegistryEntry>& entries, std::string_view key,
                                       std::string_view name);

// Sets one value (replacing a value of the same key and name in place, else
// adding it at the end) and rewrites the store through a temporary file and a
// rename, creating its folder if needed. A store that can't be parsed is left
// untouched and reported. A double word must be 4 bytes.
Status storeRegistryValue(const std::string& path, const RegistryEntry& entry);

// The type of a type name of the file: "sz", "dword", "binary" or a number.
std::optional<std::uint32_t> parseRegistryTypeName(std::string_view text);

}  // namespace platform

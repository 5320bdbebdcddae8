// The registry of systems without one: values live in the registry file
// (platform/registry_file.h), under the same key paths, names and types.
#include "platform/registry.h"

#include <vector>

#include "platform/registry_file.h"

namespace platform {

namespace {

std::string joinKeys(std::span<const std::string> keys) {
    std::string path;
    for (const std::string& key : keys) {
        if (!path.empty()) path += '\\';
        path += key;
    }
    return path;
}

}  // namespace

std::optional<RegistryValue> readRegistryValue(std::span<const std::string> keys, const std::string& name,
                                               std::size_t capacity) {
    std::vector<RegistryEntry> entries;
    if (!loadRegistryFile(registryFilePath(), entries).ok()) return std::nullopt;
    const RegistryEntry* entry = findRegistryEntry(entries, joinKeys(keys), name);
    if (!entry) return std::nullopt;
    RegistryValue value{entry->type, entry->data};
    if (value.type == kRegSz) value.data += '\0';
    if (value.data.size() > capacity) return std::nullopt;
    return value;
}

Status writeRegistryValue(std::span<const std::string> keys, const std::string& name, std::uint32_t type,
                          std::string_view data) {
    if (keys.empty()) return Status::Error("a registry value needs a key");
    return storeRegistryValue(registryFilePath(), RegistryEntry{joinKeys(keys), name, type, std::string(data)});
}

}  // namespace platform

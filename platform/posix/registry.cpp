// The registry of systems without one: values live in the registry file
// (platform/registry_file.h), under the same key paths, names and types.
#include "platform/registry.h"

#include <vector>

#include "platform/registry_file.h"

namespace platform {

namespace {

// Joins the parts with backslashes, so Software and Palm give Software\Palm. No parts give an
// empty path, which isWithin treats as the root.
std::string joinKeys(std::span<const std::string> keys) {
    std::string path;
    for (const std::string& key : keys) {
        if (!path.empty()) path += '\\';
        path += key;
    }
    return path;
}

// Folds ASCII letters alone, whatever the locale; other bytes must match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Whether `key` is `top` or a key below it.
bool isWithin(std::string_view key, std::string_view top) {
    if (top.empty()) return true;
    if (key.size() == top.size()) return equalIgnoringCase(key, top);
    // The separator check keeps Apple from counting as a key below App: at index 3 it has an l,
    // not a backslash.
    return key.size() > top.size() && key[top.size()] == '\\' && equalIgnoringCase(key.substr(0, top.size()), top);
}

}  // namespace

// An unreadable file, an unknown value and a value larger than capacity give the same nullopt, so
// the caller can't tell them apart.
std::optional<RegistryValue> readRegistryValue(std::span<const std::string> keys, const std::string& name,
                                               std::size_t capacity) {
    std::vector<RegistryEntry> entries;
    if (!loadRegistryFile(registryFilePath(), entries).ok()) return std::nullopt;
    const RegistryEntry* entry = findRegistryEntry(entries, joinKeys(keys), name);
    if (!entry) return std::nullopt;
    RegistryValue value{entry->type, entry->data};
    // The file holds strings without their closing NUL. It is put back before the size check, so
    // abc needs a capacity of 4.
    if (value.type == kRegSz) value.data += '\0';
    if (value.data.size() > capacity) return std::nullopt;
    return value;
}

Status writeRegistryValue(std::span<const std::string> keys, const std::string& name, std::uint32_t type,
                          std::string_view data) {
    if (keys.empty()) return Status::Error("a registry value needs a key");
    return storeRegistryValue(registryFilePath(), RegistryEntry{joinKeys(keys), name, type, std::string(data)});
}

Status listRegistryValues(std::span<const std::string> keys, std::vector<RegistryEntry>& entries) {
    entries.clear();
    std::vector<RegistryEntry> all;
    if (Status loaded = loadRegistryFile(registryFilePath(), all); !loaded.ok()) return loaded;
    const std::string top = joinKeys(keys);
    // Matches keep the file's order, and their string data comes without the NUL that
    // readRegistryValue adds.
    for (RegistryEntry& entry : all)
        if (isWithin(entry.key, top)) entries.push_back(std::move(entry));
    // A key exists in the file only through the values it holds.
    if (!top.empty() && entries.empty()) return Status::Error("there is no registry key " + top);
    return Status::Ok();
}

}  // namespace platform

// The registry below HKEY_CURRENT_USER, walked one key level at a time.
#include "platform/registry.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

// Keys opened on the way down, closed again in reverse order.
class KeyChain {
public:
    KeyChain() = default;
    // A copy would close the same handles a second time.
    KeyChain(const KeyChain&) = delete;
    KeyChain& operator=(const KeyChain&) = delete;
    // Runs on every way out of the functions below, so a failed open halfway down still closes the
    // keys opened before it.
    ~KeyChain() {
        for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) ::RegCloseKey(*it);
    }

    // With nothing pushed yet this is the predefined root, which is not in m_keys and so is not
    // closed by the destructor.
    HKEY current() const { return m_keys.empty() ? HKEY_CURRENT_USER : m_keys.back(); }
    // Takes ownership of the key: the destructor closes it.
    void push(HKEY key) { m_keys.push_back(key); }

private:
    std::vector<HKEY> m_keys;
};

std::string errorText(LONG error) {
    char buffer[512] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : text;
}

// Appends the values of `key`, then those of its subkeys, depth first.
void listKey(HKEY key, const std::string& path, std::vector<RegistryEntry>& entries) {
    std::string name(16384, '\0');  // the longest value name the registry allows, and its NUL
    for (DWORD i = 0;; ++i) {
        // Set again in each round, as the call overwrites it with the length of the name it found.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        DWORD size = 0;
        // This call passes no data buffer and only learns the size; the one below fetches the
        // bytes.
        LONG result = ::RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type, nullptr, &size);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) continue;
        std::vector<BYTE> data(size);
        nameLength = static_cast<DWORD>(name.size());
        result = ::RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (result != ERROR_SUCCESS) continue;  // changed meanwhile
        // Here size is what the second call delivered, which can be less than the buffer if the
        // value shrank in between.
        std::string bytes(reinterpret_cast<const char*>(data.data()), size);
        // Only REG_SZ loses its terminating NUL, and only one: "ab" stored as 3 bytes becomes 2.
        // Other types keep their bytes as stored.
        if (type == REG_SZ && !bytes.empty() && bytes.back() == '\0') bytes.pop_back();
        entries.push_back({path, std::string(name.data(), nameLength), type, std::move(bytes)});
    }
    char subkey[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof subkey;
        const LONG result = ::RegEnumKeyExA(key, i, subkey, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) break;
        HKEY child = nullptr;
        // A subkey that can't be opened is left out with all below it; its siblings are still
        // listed.
        if (::RegOpenKeyExA(key, subkey, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        const std::string childName(subkey, length);
        // Below path "A" the child "B" becomes "A\B"; an empty path adds no leading backslash.
        listKey(child, path.empty() ? childName : path + "\\" + childName, entries);
        ::RegCloseKey(child);
    }
}

}  // namespace

// Opens the keys one below the other, then reads the value in a single call. With a capacity of
// 16, a value of 20 bytes gives nullopt, just as a missing key or value does. The bytes come back
// as stored, so a string keeps its NUL.
std::optional<RegistryValue> readRegistryValue(std::span<const std::string> keys, const std::string& name,
                                               std::size_t capacity) {
    KeyChain chain;
    for (const std::string& key : keys) {
        HKEY next = nullptr;
        if (::RegOpenKeyExA(chain.current(), key.c_str(), 0, KEY_READ, &next) != ERROR_SUCCESS) return std::nullopt;
        chain.push(next);
    }
    std::vector<BYTE> buffer(capacity);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(capacity);
    if (::RegQueryValueExA(chain.current(), name.c_str(), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return RegistryValue{type, std::string(reinterpret_cast<const char*>(buffer.data()), size)};
}

Status writeRegistryValue(std::span<const std::string> keys, const std::string& name, std::uint32_t type,
                          std::string_view data) {
    // Without a key the value would land directly in HKEY_CURRENT_USER.
    if (keys.empty()) return Status::Error("a registry value needs a key");
    KeyChain chain;
    for (const std::string& key : keys) {
        HKEY next = nullptr;
        char emptyClass[] = "";
        // Opens an existing key or creates a missing one. Levels created before a later failure
        // stay in the registry.
        const LONG result = ::RegCreateKeyExA(chain.current(), key.c_str(), 0, emptyClass, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, &next, nullptr);
        if (result != ERROR_SUCCESS) return Status::Error("can't open the registry key " + key + ": " + errorText(result));
        chain.push(next);
    }
    std::string bytes(data);
    // The stored size of a string includes its NUL: "ab" is written as 3 bytes and an empty string
    // as 1, while data that already ends in NUL gets no second one.
    if (type == kRegSz && (bytes.empty() || bytes.back() != '\0')) bytes += '\0';
    const LONG result = ::RegSetValueExA(chain.current(), name.c_str(), 0, type,
                                         reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (result != ERROR_SUCCESS) return Status::Error("can't set the registry value " + name + ": " + errorText(result));
    return Status::Ok();
}

// Clears `entries` first, so it is empty after a failure. The listed paths start with the given
// keys; without keys the walk starts at HKEY_CURRENT_USER itself.
Status listRegistryValues(std::span<const std::string> keys, std::vector<RegistryEntry>& entries) {
    entries.clear();
    KeyChain chain;
    std::string path;
    for (const std::string& key : keys) {
        if (!path.empty()) path += '\\';
        path += key;
        HKEY next = nullptr;
        const LONG result = ::RegOpenKeyExA(chain.current(), key.c_str(), 0, KEY_READ, &next);
        // At this point path ends with the key that failed, so the message shows how far the walk
        // came.
        if (result != ERROR_SUCCESS) return Status::Error("there is no registry key " + path + ": " + errorText(result));
        chain.push(next);
    }
    listKey(chain.current(), path, entries);
    return Status::Ok();
}

}  // namespace platform

#include "palm_registry.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_file.h"

namespace palm_registry {

namespace {

constexpr const char* kUsage =
    "usage: palm-registry list\n"
    "       palm-registry get PATH\n"
    "       palm-registry set PATH sz TEXT\n"
    "       palm-registry set PATH dword NUMBER\n"
    "PATH is a key path ending in the value name, e.g. \"Software\\U.S. Robotics\\Pilot Desktop\\Core\\Path\".\n"
    "The values are kept in the file named by PALM_REGISTRY_FILE (else the user's config folder).\n";

int usage(std::FILE* err) {
    std::fputs(kUsage, err);
    return kExitUsage;
}

// Splits "key\...\key\name" at its last backslash.
bool splitPath(std::string_view path, std::string& key, std::string& name) {
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size()) return false;
    key = std::string(path.substr(0, slash));
    name = std::string(path.substr(slash + 1));
    return true;
}

int failure(std::FILE* err, const std::string& message) {
    std::fprintf(err, "palm-registry: %s\n", message.c_str());
    return kExitFailure;
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) return usage(err);
    const std::string path = platform::registryFilePath();
    const std::string& command = args[0];

    if (command == "list" && args.size() == 1) {
        std::vector<platform::RegistryEntry> entries;
        if (platform::Status status = platform::loadRegistryFile(path, entries); !status.ok())
            return failure(err, status.message());
        for (const platform::RegistryEntry& entry : entries) {
            std::fprintf(out, "%s\\%s\t%s\t%s\n", entry.key.c_str(), entry.name.c_str(),
                         platform::registryTypeName(entry.type).c_str(), platform::registryDataText(entry).c_str());
        }
        return kExitOk;
    }

    std::string key;
    std::string name;
    if (command == "get" && args.size() == 2) {
        if (!splitPath(args[1], key, name)) return usage(err);
        std::vector<platform::RegistryEntry> entries;
        if (platform::Status status = platform::loadRegistryFile(path, entries); !status.ok())
            return failure(err, status.message());
        const platform::RegistryEntry* entry = platform::findRegistryEntry(entries, key, name);
        if (!entry) return failure(err, "no value " + args[1] + " in " + path);
        const std::string text = platform::registryDataText(*entry);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fputc('\n', out);
        return kExitOk;
    }

    if (command == "set" && args.size() == 4) {
        if (!splitPath(args[1], key, name)) return usage(err);
        platform::RegistryEntry entry{key, name, 0, {}};
        if (args[2] == "sz") {
            entry.type = platform::kRegSz;
            entry.data = args[3];
        } else if (args[2] == "dword") {
            const std::string& text = args[3];
            std::uint32_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error != std::errc() || end != text.data() + text.size())
                return failure(err, "not a number from 0 to 4294967295: " + text);
            entry.type = platform::kRegDword;
            for (int i = 0; i < 4; ++i) entry.data += static_cast<char>((value >> (8 * i)) & 0xFF);
        } else {
            return usage(err);
        }
        if (platform::Status status = platform::storeRegistryValue(path, entry); !status.ok())
            return failure(err, status.message());
        return kExitOk;
    }
    return usage(err);
}

}  // namespace palm_registry

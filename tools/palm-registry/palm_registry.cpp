/*
 * Turns a command line into one listing, one lookup or one write through the platform layer's
 * registry functions. The command word picks the branch in run; get and set then split their path
 * into keys and a value name. A set passes both parts down, while a get lists the entries of the
 * key and picks its value from them. Results go to out, complaints to err, and the helpers that
 * print a complaint also return its exit code, so a branch ends with one return.
 */
#include "palm_registry.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace palm_registry {

namespace {

// Shared by usage, which sends it to err, and by --help, which sends it to out with kHelpTail
// behind it.
constexpr const char* kUsage =
    "usage: palm-registry list\n"
    "       palm-registry get PATH\n"
    "       palm-registry set PATH sz TEXT\n"
    "       palm-registry set PATH dword NUMBER\n"
    "PATH is a key path ending in the value name, e.g. \"Software\\U.S. Robotics\\Pilot Desktop\\Core\\Path\".\n"
    "Values live below HKEY_CURRENT_USER; on systems without a registry, in the file\n"
    "named by PALM_REGISTRY_FILE (else palm-suite/registry in the user's config folder).\n";

constexpr const char* kHelpTail =
    "\n"
    "      --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a missing value or a store that can't be read or\n"
    "written, 2 a wrong command line.\n";

int usage(std::FILE* err) {
    std::fputs(kUsage, err);
    return kExitUsage;
}

// Splits "key\...\key\name" into its keys and the value name behind the last
// backslash. Every part must be non-empty.
bool splitPath(std::string_view path, std::vector<std::string>& keys, std::string& name) {
    // After a false return keys may hold the parts read so far, so neither result is to be used
    // then.
    keys.clear();
    std::size_t start = 0;
    // For A\B\C the loop stores A and B and leaves start behind the second backslash, so the rest,
    // C, becomes the name.
    for (std::size_t slash; (slash = path.find('\\', start)) != std::string_view::npos; start = slash + 1) {
        // A backslash at start closes an empty part: the path begins with one, or has two in a
        // row.
        if (slash == start) return false;
        keys.emplace_back(path.substr(start, slash - start));
    }
    name = std::string(path.substr(start));
    return !keys.empty() && !name.empty();
}

// Compares byte by byte. The casts are needed because tolower accepts only EOF and unsigned char
// values, and a plain char above 0x7F can be negative.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int failure(std::FILE* err, const std::string& message) {
    std::fprintf(err, "palm-registry: %s\n", message.c_str());
    return kExitFailure;
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // With argc 0 there is no program name to skip, and both ends of the range are argv, which
    // gives an empty list.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) return usage(err);
    const std::string& command = args[0];
    if (command == "--help") {
        std::fputs(kUsage, out);
        std::fputs(kHelpTail, out);
        return kExitOk;
    }
    if (command == "--version") {
        std::fputs("palm-registry " SUITE_VERSION "\n", out);
        return kExitOk;
    }

    if (command == "list" && args.size() == 1) {
        std::vector<platform::RegistryEntry> entries;
        if (platform::Status status = platform::listRegistryValues({}, entries); !status.ok())
            return failure(err, status.message());
        for (const platform::RegistryEntry& entry : entries) {
            std::fprintf(out, "%s\\%s\t%s\t%s\n", entry.key.c_str(), entry.name.c_str(),
                         platform::registryTypeName(entry.type).c_str(), platform::registryDataText(entry).c_str());
        }
        return kExitOk;
    }

    std::vector<std::string> keys;
    std::string name;
    if (command == "get" && args.size() == 2) {
        if (!splitPath(args[1], keys, name)) return usage(err);
        // Listed rather than read, so that a missing key and a damaged store
        // are told apart from a missing value.
        std::vector<platform::RegistryEntry> entries;
        if (platform::Status status = platform::listRegistryValues(keys, entries); !status.ok())
            return failure(err, status.message());
        // splitPath has accepted the path, so it holds a backslash and rfind finds one.
        const std::string key = args[1].substr(0, args[1].rfind('\\'));
        for (const platform::RegistryEntry& entry : entries) {
            // The key is compared as well as the name, so Path in a key below does not answer for
            // Path in this one.
            if (!equalIgnoringCase(entry.key, key) || !equalIgnoringCase(entry.name, name)) continue;
            const std::string text = platform::registryDataText(entry);
            std::fwrite(text.data(), 1, text.size(), out);
            std::fputc('\n', out);
            return kExitOk;
        }
        return failure(err, "no value " + args[1]);
    }

    if (command == "set" && args.size() == 4) {
        if (!splitPath(args[1], keys, name)) return usage(err);
        std::uint32_t type = 0;
        std::string data;
        if (args[2] == "sz") {
            type = platform::kRegSz;
            data = args[3];
        } else if (args[2] == "dword") {
            const std::string& text = args[3];
            std::uint32_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars takes no sign or space for an unsigned type and reports overflow, so -1
            // and 4294967296 fail by error; 12x stops at the x and fails by end. A bad number
            // counts as a failure, exit code 1, without the usage text.
            if (text.empty() || error != std::errc() || end != text.data() + text.size())
                return failure(err, "not a number from 0 to 4294967295: " + text);
            type = platform::kRegDword;
            // The lowest byte goes first whatever the machine's byte order: 258 is 0x102 and
            // becomes 02 01 00 00.
            for (int i = 0; i < 4; ++i) data += static_cast<char>((value >> (8 * i)) & 0xFF);
        } else {
            return usage(err);
        }
        if (platform::Status status = platform::writeRegistryValue(keys, name, type, data); !status.ok())
            return failure(err, status.message());
        return kExitOk;
    }
    // Unknown commands land here, and so do known ones with a wrong number of arguments, since
    // each branch tests the count too.
    return usage(err);
}

}  // namespace palm_registry

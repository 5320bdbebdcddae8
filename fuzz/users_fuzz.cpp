// Feeds arbitrary bytes to the installer's reading of "users.dat": the first
// line is a user folder's name, the rest the file. The name found for the
// folder is the folder's name or a run of the file's bytes, within the user
// name's width; raising that user's install flag writes exactly one value,
// "Install" and a 16-bit number, when the name stands in the file as a
// length-prefixed string, and nothing otherwise.
#include "palm_users.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/registry.h"
#include "platform/registry_file.h"

using fuzzsupport::check;
using fuzzsupport::workPath;

namespace {

// Whether `name` stands in `file` as a length-prefixed string at offset 5 or
// later, where a user's number can stand in front of it.
bool standsPrefixed(std::string_view file, std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    for (std::size_t j = 5; j + name.size() <= file.size(); ++j)
        if (static_cast<unsigned char>(file[j - 1]) == name.size() && file.substr(j, name.size()) == name) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directories(workPath("Palm"));
    ::setenv("PALM_REGISTRY_FILE", workPath("registry").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzzsupport::text(data, size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) return 0;
    const std::string folder(input.substr(0, lineEnd));
    const std::string_view users = input.substr(lineEnd + 1);
    fuzzsupport::writeFile(workPath("Palm") / "users.dat", users);

    installer::InstallerState state;
    state.PalmFolder = workPath("Palm").string();
    const std::string name = installer::UserNameForFolder(state, folder);
    check(name.size() <= installer::kMaxUserName && (!name.empty() || folder.empty()));
    check(std::string_view(folder).starts_with(name) || users.find(name) != std::string_view::npos);

    std::filesystem::remove(workPath("registry"));
    installer::MarkUserForInstall(state, name);
    std::vector<platform::RegistryEntry> entries;
    check(platform::loadRegistryFile(workPath("registry").string(), entries).ok());
    check(entries.size() == (standsPrefixed(users, name) ? 1U : 0U));
    for (const platform::RegistryEntry& entry : entries) {
        check(entry.key == installer::kHotSyncKey && entry.type == platform::kRegDword &&
              entry.data == std::string("\x01\x00\x00\x00", 4) && entry.name.starts_with("Install"));
        const int number = std::atoi(entry.name.c_str() + 7);
        check(number >= INT16_MIN && number <= INT16_MAX && entry.name == "Install" + std::to_string(number));
    }
    return 0;
}

/*
 * Builds the temporary set-up the tests run against and reads back what the installer did to it.
 * The constructor creates the folders and then redirects PALM_REGISTRY_FILE and the current
 * folder; the destructor puts both back and deletes the folder. Both settings belong to the whole
 * process, so sandboxes that overlap must end in the reverse order of their creation. The free
 * functions produce the package and number formats byte by byte, independently of the installer's
 * own code, so that tests can compare whole files.
 */
#include "sandbox.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "palm_users.h"
#include "platform/registry_file.h"

namespace installer::testing {

namespace fs = std::filesystem;

namespace {

// Writes the lowest `bytes` bytes, lowest first, and drops the rest: 0x1234 with 2 bytes gives 34
// 12. `bytes` may be 4 at most, as a larger shift is undefined for a 32-bit value.
std::string littleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

}  // namespace

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For "lib.prc" with the content "library", the content size is 7 and the name size 8, with the
// NUL. The entry's size is 7 + 8 + 6 = 21, where 6 stands for the two size fields of 4 and 2
// bytes; it leaves out itself and "ETag". The whole entry takes 29 bytes.
std::string entryBytes(const std::string& name, const std::string& content) {
    const auto size = static_cast<std::uint32_t>(content.size());
    const auto nameSize = static_cast<std::uint32_t>(name.size() + 1);
    return content + littleEndian(size, 4) + name + '\0' + littleEndian(nameSize, 2) +
           littleEndian(size + nameSize + 6, 4) + "ETag";
}

Sandbox::Sandbox() {
    std::random_device random;
    m_root = fs::temp_directory_path() /
             ("palm-installer-flow-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(palmFolder());
    // Copied into a string before `setenv`, which may invalidate the pointer that `getenv`
    // returned. An unset variable leaves the optional empty, which the destructor tells apart from
    // one set to "".
    if (const char* previous = std::getenv("PALM_REGISTRY_FILE")) m_previousRegistry = previous;
    ::setenv("PALM_REGISTRY_FILE", registryFile().c_str(), 1);
    m_previousFolder = fs::current_path();
    fs::current_path(m_root);
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    // Leaves the folder before it is deleted. The `error_code` forms keep a failure here from
    // throwing out of the destructor.
    fs::current_path(m_previousFolder, ignored);
    if (m_previousRegistry) ::setenv("PALM_REGISTRY_FILE", m_previousRegistry->c_str(), 1);
    else ::unsetenv("PALM_REGISTRY_FILE");
    fs::remove_all(m_root, ignored);
}

void Sandbox::registerPalmFolder() const {
    platform::RegistryEntry path{"Software\\U.S. Robotics\\Pilot Desktop\\Core", "Path", platform::kRegSz,
                                 palmFolder().string()};
    platform::storeRegistryValue(registryFile(), path);
}

// Number 1, "Alice Smith" and "AliceS" give 01 00 01 00 0B, the name, 06 and the folder's name.
// Each length is a single byte, so neither name may be longer than 255 bytes. Records pile up in
// `m_usersRecords`, and the file is written anew with all of them on each call.
void Sandbox::addUser(const std::string& folder, const std::string& displayName, std::int16_t number) {
    fs::create_directories(palmFolder() / folder / "Install");
    // The number stands five bytes in front of the name, a zero byte and the
    // name's length directly in front of it, the folder's name behind it.
    m_usersRecords += littleEndian(static_cast<std::uint16_t>(number), 2) + '\x01' + '\0' +
                      static_cast<char>(displayName.size()) + displayName + static_cast<char>(folder.size()) +
                      folder;
    writeUsersDat();
}

void Sandbox::writeUsersDat() const {
    // The length 8 is needed because the literal contains zero bytes; without it the string would
    // end after the first byte.
    writeFile(palmFolder() / "users.dat", std::string("\x01\x00\x02\x00\x00\x00\x00\x00", 8) + m_usersRecords);
}

std::vector<std::string> Sandbox::installedFiles(const std::string& folder) const {
    std::vector<std::string> names;
    // Throws if the folder doesn't exist, so `addUser` must have been called for it.
    for (const fs::directory_entry& entry : fs::directory_iterator(palmFolder() / folder / "Install"))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives no value if the registry can't be loaded, or if the flag is absent, has another type or
// isn't 4 bytes long.
std::optional<std::uint32_t> Sandbox::installFlag(std::int16_t number) const {
    std::vector<platform::RegistryEntry> entries;
    if (!platform::loadRegistryFile(registryFile(), entries).ok()) return std::nullopt;
    const platform::RegistryEntry* flag =
        platform::findRegistryEntry(entries, kHotSyncKey, "Install" + std::to_string(number));
    if (!flag || flag->type != platform::kRegDword || flag->data.size() != 4) return std::nullopt;
    std::uint32_t value = 0;
    // Goes from the highest byte down: 02 01 00 00 becomes 0x0102, which is 258. The cast to
    // `unsigned char` keeps bytes from 0x80 up from being sign-extended.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(flag->data[static_cast<std::size_t>(i)]);
    return value;
}

// Goes by the name's prefix alone, whatever the key or type of the entry; a registry that can't be
// loaded counts as 0.
std::size_t Sandbox::installFlagCount() const {
    std::vector<platform::RegistryEntry> entries;
    if (!platform::loadRegistryFile(registryFile(), entries).ok()) return 0;
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) {
        return e.name.rfind("Install", 0) == 0;
    }));
}

// Always the same 1000 bytes, so tests can call it again for the expected content. The pattern
// starts with 11, 48, 85 and runs through all 256 byte values, zero included.
std::string Sandbox::bareExecutable() {
    std::string bytes = "MZ";
    for (int i = 0; i < 998; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

std::string Sandbox::writePackage(const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& entries) const {
    std::string bytes = bareExecutable();
    for (const auto& [entryName, content] : entries) bytes += entryBytes(entryName, content);
    const fs::path path = m_root / name;
    writeFile(path, bytes);
    return path.string();
}

}  // namespace installer::testing

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace installer::testing {

// A throw-away Palm Desktop set-up: a temporary folder that holds a Palm
// Desktop folder with user folders and "users.dat", a file registry named by
// PALM_REGISTRY_FILE, and installer packages. It is also the current folder
// while it exists. Everything is undone when it goes.
class Sandbox {
public:
    Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    ~Sandbox();

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path palmFolder() const { return m_root / "Palm Desktop"; }
    std::string registryFile() const { return (m_root / "registry").string(); }

    // Stores the Palm Desktop folder in the registry, where the installer
    // looks for it first.
    void registerPalmFolder() const;

    // A user folder with its install folder "Install", and the user's record
    // (number, display name, folder name) in "users.dat".
    void addUser(const std::string& folder, const std::string& displayName, std::int16_t number);

    // The names of the files in the user folder's install folder, sorted.
    std::vector<std::string> installedFiles(const std::string& folder) const;

    // The value of the install flag "Install<number>" in the file registry.
    std::optional<std::uint32_t> installFlag(std::int16_t number) const;
    // How many install flags the registry holds.
    std::size_t installFlagCount() const;

    // A bare executable: bytes that stand for the installer's own program.
    static std::string bareExecutable();

    // Writes `name` under the root with the bare executable followed by the
    // given entries (name, content), and returns its path.
    std::string writePackage(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& entries) const;

private:
    void writeUsersDat() const;

    std::filesystem::path m_root;
    std::filesystem::path m_previousFolder;
    std::optional<std::string> m_previousRegistry;
    std::string m_usersRecords;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// The bytes of one package entry: content, its size, its name with a NUL, the
// name's size, the entry's size and "ETag", numbers little-endian.
std::string entryBytes(const std::string& name, const std::string& content);

}  // namespace installer::testing

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install_config.h"

namespace installer {

class InstallReporter;

// Widths of the installer's fixed fields, in bytes without a terminating NUL.
inline constexpr std::size_t kMaxUsers = 25;
inline constexpr std::size_t kMaxUserName = 49;
inline constexpr std::size_t kMaxTargetName = 99;
inline constexpr std::size_t kPalmFolderCapacity = 512;   // registry read buffer
inline constexpr std::size_t kConduitValueCapacity = 40;  // "Module" and "Directory"

// Registry values of Palm Desktop and its HotSync Manager, below
// HKEY_CURRENT_USER; the last component is the value name.
inline constexpr std::string_view kPalmPathValue = "Software\\U.S. Robotics\\Pilot Desktop\\Core\\Path";
inline constexpr std::string_view kPalmPathValue2 = "Software\\3Com\\Palm Desktop\\Core\\Path";
inline constexpr std::string_view kHotSyncKey = "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager";
inline constexpr std::string_view kConduitKey1 =
    "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\InstallConduit1";
inline constexpr std::string_view kConduitKey2 =
    "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\InstallConduit2";

struct PalmUser {
    std::string UserName;       // at most kMaxUserName bytes
    std::string InstallFolder;  // the full path of the user's install folder
};

// The installer's state for the whole run.
struct InstallerState {
    std::string PalmFolder;
    std::string InstallDirName;
    std::vector<PalmUser> UserTable;         // at most kMaxUsers
    std::vector<std::string> TargetUsers;    // at most kMaxUsers names of kMaxTargetName bytes
    FileTable Files;
    // The running installer's own file, whose package holds the files to
    // install; empty when its path can't be had.
    std::optional<std::string> OwnExecutable;

    // Adds a target user (the name cut to kMaxTargetName). Returns false,
    // adding nothing, when kMaxUsers names are there already.
    bool addTargetUser(std::string name);
};

// Reads the registry value at `path` ("key\...\key\value name") into at most
// `capacity` bytes: the raw data, of whatever type. Nothing when a key or the
// value is missing or the data doesn't fit.
std::optional<std::string> ReadRegistryValue(std::string_view path, std::size_t capacity);

// Sets the registry value at `path`, creating its keys as needed.
bool WriteRegistryValue(std::string_view path, std::string_view data, std::uint32_t type);

// Finds the Palm Desktop folder, the name of the install folders and the
// users (the folders under the Palm Desktop folder that hold an install
// folder, at most kMaxUsers), showing each user found in the status line.
void FindPalmUsers(InstallerState& state, InstallReporter& reporter);

// The user's name for a user folder: from "users.dat" in the Palm Desktop
// folder when it names that folder, else the folder's name; cut to
// kMaxUserName.
std::string UserNameForFolder(const InstallerState& state, const std::string& folderName);

// Where the source file goes in the user's install folder: its name with
// every character but ASCII letters and digits made "_", and the extension
// ".prc" or ".pdb".
std::string BuildDestinationPath(const PalmUser& user, std::string_view sourceName, bool isPrc);

// Copies one file of the table into the user's install folder: from the
// installer's package, else from the file of that name. Trims the entry's
// SourceName of trailing line ends, blanks and tabs in place. A failure is
// shown ("Installation Aborted") and returned as false.
bool InstallFile(InstallerState& state, const PalmUser& user, FileTableEntry& entry, InstallReporter& reporter);

// Raises the install flag of the user that "users.dat" names `userName`.
// Does nothing when the file or the name isn't there.
void MarkUserForInstall(const InstallerState& state, const std::string& userName);

// The copy step for every target user. Returns false when the installation
// must stop (a copy failed, or no target user was found).
bool InstallForUsers(InstallerState& state, InstallReporter& reporter);

}  // namespace installer

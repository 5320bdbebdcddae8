/*
 * Finds the Palm users on this computer and copies the selected files into their install folders.
 * FindPalmUsers has to run first: it takes the Palm folder and the install folder's name from the
 * registry and fills the user table in InstallerState. InstallForUsers then matches the target
 * names against that table, calls InstallFile for each selected file and has MarkUserForInstall
 * write a registry value for the user. Both the user names and the number in that value's name
 * come from searching users.dat for length-prefixed strings.
 */
#include "palm_users.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "archive.h"
#include "install_reporter.h"
#include "platform/code_page.h"
#include "platform/folders.h"
#include "platform/registry.h"

namespace installer {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kConduitModulePrefix = "inscn";
constexpr const char* kDefaultInstallDirName = "Install";
constexpr const char* kUsersFile = "users.dat";

std::string cut(std::string text, std::size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

// The text of string data: up to its first NUL.
std::string cString(const std::string& data) { return data.substr(0, data.find('\0')); }

// Splits at each backslash: "A\B\Name" gives the keys A and B and the name "Name". A path without
// a backslash has no key and is refused; one that ends in a backslash gives an empty name.
bool splitValuePath(std::string_view path, std::vector<std::string>& keys, std::string& name) {
    keys.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('\\', start);
        if (slash == std::string_view::npos) break;
        keys.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    name = std::string(path.substr(start));
    return !keys.empty();
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder + platform::pathSeparator() + name;
}

// The whole of a file, read in blocks (never sized from anything but what is
// actually read). Nothing when it can't be opened or read.
std::optional<std::string> readWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::string data;
    char block[16 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) data.append(block, got);
    // Must be asked before the file is closed. A read of zero bytes ends the loop both at the end
    // of the file and on an error, and only this tells them apart.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return data;
}

// Whether the length-prefixed string `text` stands at `at` in `data`: the
// length byte at at - 1, then the bytes themselves (compared exactly).
bool prefixedStringAt(const std::string& data, std::size_t at, std::string_view text) {
    // The bounds are tested first, so neither the length byte nor the comparison reaches outside
    // the data. A text longer than 255 bytes can't match, as one byte can't hold its length.
    return at >= 1 && at + text.size() <= data.size() &&
           static_cast<unsigned char>(data[at - 1]) == text.size() &&
           std::memcmp(data.data() + at, text.data(), text.size()) == 0;
}

std::optional<std::string> readRegistryString(std::string_view path, std::size_t capacity) {
    std::optional<std::string> data = ReadRegistryValue(path, capacity);
    if (!data) return std::nullopt;
    return cString(*data);
}

}  // namespace

// Names beyond the limit are refused, while a name that is too long is shortened and still added.
bool InstallerState::addTargetUser(std::string name) {
    if (TargetUsers.size() >= kMaxUsers) return false;
    TargetUsers.push_back(cut(std::move(name), kMaxTargetName));
    return true;
}

// Returns the data as stored, NULs included; readRegistryString is the variant that ends it at the
// first NUL.
std::optional<std::string> ReadRegistryValue(std::string_view path, std::size_t capacity) {
    std::vector<std::string> keys;
    std::string name;
    if (!splitValuePath(path, keys, name)) return std::nullopt;
    std::optional<platform::RegistryValue> value = platform::readRegistryValue(keys, name, capacity);
    if (!value) return std::nullopt;
    return std::move(value->data);
}

bool WriteRegistryValue(std::string_view path, std::string_view data, std::uint32_t type) {
    std::vector<std::string> keys;
    std::string name;
    if (!splitValuePath(path, keys, name)) return false;
    return platform::writeRegistryValue(keys, name, type, data).ok();
}

// Each subfolder of the Palm folder that contains the install folder counts as a user. The table
// is emptied first, so it stays empty when no Palm folder is found or the folder can't be listed.
void FindPalmUsers(InstallerState& state, InstallReporter& reporter) {
    state.UserTable.clear();
    std::optional<std::string> palmFolder = readRegistryString(kPalmPathValue, kPalmFolderCapacity);
    if (!palmFolder) palmFolder = readRegistryString(kPalmPathValue2, kPalmFolderCapacity);
    if (!palmFolder) {
        reporter.showMessage("Cannot locate a path to the Palm folder", "Registry Error");
        return;
    }
    // Has to be set before the loop over the folders, because UserNameForFolder looks for
    // users.dat in it.
    state.PalmFolder = *palmFolder;

    state.InstallDirName = kDefaultInstallDirName;
    for (const std::string_view conduit : {kConduitKey1, kConduitKey2}) {
        const std::string key(conduit);
        const std::optional<std::string> module = readRegistryString(key + "\\Module", kConduitValueCapacity);
        // The comparison heeds letter case. A key whose module fits but which has no directory
        // value is passed over too, and the default name stays if neither key supplies one.
        if (!module || !module->starts_with(kConduitModulePrefix)) continue;
        if (std::optional<std::string> directory = readRegistryString(key + "\\Directory", kConduitValueCapacity)) {
            state.InstallDirName = *directory;
            break;
        }
    }

    const std::optional<std::vector<platform::FolderEntry>> entries = platform::listFolder(state.PalmFolder);
    if (!entries) return;
    for (const platform::FolderEntry& entry : *entries) {
        if (state.UserTable.size() >= kMaxUsers) break;
        if (!entry.isFolder) continue;
        const std::string installFolder = joinPath(joinPath(state.PalmFolder, entry.name), state.InstallDirName);
        if (!platform::pathExists(installFolder)) continue;
        PalmUser user{UserNameForFolder(state, entry.name), installFolder};
        // Comes before the push, which moves the name out of the local user.
        reporter.showStatus("Found user '" + user.UserName + "'");
        state.UserTable.push_back(std::move(user));
        reporter.pause(200ms);
    }
}

// Falls back to the folder's own name whenever users.dat can't be read or gives no name for the
// folder.
std::string UserNameForFolder(const InstallerState& state, const std::string& folderName) {
    const std::string fallback = cut(folderName, kMaxUserName);
    const std::size_t n = folderName.size();
    const std::optional<std::string> data = readWholeFile(joinPath(state.PalmFolder, kUsersFile));
    // Keeps the subtraction in the loop below from wrapping around and leaves at least six bytes
    // in front of the folder's name for the user's record.
    if (!data || n == 0 || n > 255 || data->size() < n + 6) return fallback;

    // The last place in the file where the folder's name stands as a
    // length-prefixed string; the user's name is the string in front of it.
    std::size_t found = 0;
    // Starts at the last offset where the name still fits: with 40 bytes of data and a 6-byte
    // name, from 34 down to 6. Because no match lies below 6, zero can stand for "not found".
    for (std::size_t i = data->size() - n; i >= 6; --i) {
        if (prefixedStringAt(*data, i, folderName)) {
            found = i;
            break;
        }
    }
    if (found == 0) return fallback;
    // For a folder name at 16, its length byte is at 15 and a user name "Ann" fills 12 to 14. The
    // search back from 14 meets the zero byte at 10, the name's length byte is at 11, and so first
    // is 12 and three bytes are taken.
    const std::size_t last = found - 2;  // the user's name ends in front of the folder's length byte
    std::size_t zero = last;
    while (zero > 0 && (*data)[zero] != '\0') --zero;
    const std::size_t first = zero + 2;  // behind the zero byte and the name's length byte
    // True when the byte right in front of the folder's length byte is itself zero, which leaves
    // no name between them.
    if (first > last) return fallback;
    return cut(data->substr(first, last - first + 1), kMaxUserName);
}

// Rebuilds the file name from its base and a fixed extension: "my-app.v2.prc" loses only its last
// extension and becomes "my_app_v2.prc".
std::string BuildDestinationPath(const PalmUser& user, std::string_view sourceName, bool isPrc) {
    std::string_view base = fileNamePart(sourceName);
    if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
    if (!base.empty() && base.front() == '"') base.remove_prefix(1);
    if (!base.empty() && base.back() == '"') base.remove_suffix(1);
    if (base.empty()) return user.InstallFolder;
    // One "_" for each character that is not an ASCII letter or digit, a
    // character of several bytes included (whose second byte may look ASCII).
    std::string name;
    for (std::size_t at = 0; at < base.size();) {
        // Stepping by whole characters keeps the second byte of a double-byte character from being
        // taken for a letter of its own.
        const std::size_t length = platform::characterLength(base, at);
        const auto byte = static_cast<unsigned char>(base[at]);
        const bool asciiAlnum = length == 1 && ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                                                (byte >= 'a' && byte <= 'z'));
        name += asciiAlnum ? base[at] : '_';
        at += length;
    }
    return joinPath(user.InstallFolder, name + (isPrc ? ".prc" : ".pdb"));
}

// Looks for the source inside the installer's own executable first and then as a file on disk.
// Returns false only after the user has been shown the error.
bool InstallFile(InstallerState& state, const PalmUser& user, FileTableEntry& entry, InstallReporter& reporter) {
    // A reference, so the trimmed name stays in the file table for the next user. Line ends go
    // first, since blanks in front of them, as in "a.prc \r\n", are reached only then.
    std::string& source = entry.SourceName;
    while (!source.empty() && (source.back() == '\r' || source.back() == '\n')) source.pop_back();
    while (!source.empty() && (source.back() == ' ' || source.back() == '\t')) source.pop_back();

    const std::string_view fileName = fileNamePart(source);
    const std::size_t dot = fileName.rfind('.');
    const bool isPrc = dot != std::string_view::npos && platform::equalIgnoringCase(fileName.substr(dot), ".prc");
    const std::string destination = BuildDestinationPath(user, source, isPrc);
    reporter.setCopyText("Copying '" + source + "' to user '" + user.UserName + "'\n\n(" + destination + ")...");

    bool copied = state.OwnExecutable && ExtractArchiveEntry(*state.OwnExecutable, source, destination);
    // Reached also when the program has no package or extraction failed.
    if (!copied) {
        if (std::FILE* file = std::fopen(source.c_str(), "rb")) {
            copied = platform::replaceFileFromStream(destination, file, std::nullopt).ok();
            std::fclose(file);
        }
    }
    if (!copied) {
        reporter.showMessage("File Copy Error\n\nAn error occurred copying file " + source + " to " + destination,
                             "Installation Aborted");
        return false;
    }
    reporter.pause(1000ms);
    return true;
}

// Searches forwards for the first place where the user's name stands with its length byte, and
// writes nothing if there is none.
void MarkUserForInstall(const InstallerState& state, const std::string& userName) {
    const std::optional<std::string> data = readWholeFile(joinPath(state.PalmFolder, kUsersFile));
    if (!data || userName.empty() || userName.size() > 255) return;
    // Starts at 5 because the number is read from five and four bytes in front of the name.
    for (std::size_t j = 5; j + userName.size() <= data->size(); ++j) {
        if (!prefixedStringAt(*data, j, userName)) continue;
        const auto low = static_cast<unsigned char>((*data)[j - 5]);
        const auto high = static_cast<unsigned char>((*data)[j - 4]);
        // The two bytes are a signed little-endian number: 39 30 gives 12345 and the value
        // "Install12345", while FF FF gives "Install-1".
        const auto number = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
        // The explicit length is needed: without it the string would end at the first NUL and hold
        // one byte instead of the four of a DWORD.
        const std::string one("\x01\x00\x00\x00", 4);
        WriteRegistryValue(std::string(kHotSyncKey) + "\\Install" + std::to_string(number), one, platform::kRegDword);
        return;
    }
}

// Works through the targets in order and stops at the first file that can't be copied, leaving
// later files and users undone. Returns true only if at least one target was known and no copy
// failed.
bool InstallForUsers(InstallerState& state, InstallReporter& reporter) {
    bool stop = false;
    std::size_t counted = 0;
    for (const std::string& target : state.TargetUsers) {
        // Points into the user table, which must not change while this user's files are copied.
        const PalmUser* user = nullptr;
        for (const PalmUser& candidate : state.UserTable) {
            if (platform::equalIgnoringCase(candidate.UserName, target)) {
                user = &candidate;
                break;
            }
        }
        // An unknown name is skipped without a message; only when no name at all matches is the
        // user told, below.
        if (!user) continue;
        ++counted;
        for (FileTableEntry& entry : state.Files.entries) {
            // Steps for unselected entries as well, so a full run takes one step per table entry
            // for each matched user.
            reporter.stepProgress();
            reporter.pumpMessages();
            if (entry.Selected && !InstallFile(state, *user, entry, reporter)) {
                stop = true;
                break;
            }
        }
        // Runs before the stop is acted on, so a user whose copying was broken off is marked too.
        MarkUserForInstall(state, user->UserName);
        if (stop) break;
    }
    if (counted == 0) {
        reporter.showMessage("No valid users selected", "Install Error");
        stop = true;
    }
    return !stop;
}

}  // namespace installer

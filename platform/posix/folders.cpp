/*
 * Answers questions about folders and paths through POSIX calls and names the user's configuration
 * folder. Existence and type are judged with stat, which follows links: a dangling link is listed
 * as a non-folder, while pathExists reports it as absent.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string describe(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

char pathSeparator() { return '/'; }

// XDG_CONFIG_HOME wins over HOME, and an empty variable counts as unset. Without either the result
// is relative to the working directory. The folder is not created here.
std::string userConfigFolder() {
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    else
        folder = ".config";
    return folder + "/palm-suite";
}

// nullopt means the folder could not be opened; an empty folder gives an empty vector. Entries
// keep the order of readdir, which is not sorted.
std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<FolderEntry> entries;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        // A link to a folder counts as a folder, as a junction does on Windows.
        struct stat st {};
        const bool isFolder = ::stat((folder + '/' + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({name, isFolder});
    }
    ::closedir(dir);
    return entries;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}


Status setFileLength(const std::string& path, std::uint64_t length) {
    if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0)
        return Status::Error(describe("can't set the length of", path, errno));
    return Status::Ok();
}

}  // namespace platform

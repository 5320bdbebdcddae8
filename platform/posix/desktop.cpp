/*
 * Finds the user's desktop folder and hands files to the desktop's default application. The folder
 * comes from the HOME variable and the user-dirs.dirs setting; if the folder chosen there, or
 * $HOME/Desktop without a setting, doesn't exist, the home folder stands in. Opening starts
 * xdg-open as a child process and leaves a detached thread to collect its exit status, so the
 * returned Status covers the start and not what the opener does afterwards.
 */
#include "platform/desktop.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void dropTrailingSlashes(std::string& path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
}

// The folder of XDG_DESKTOP_DIR in user-dirs.dirs: a line of the form
// XDG_DESKTOP_DIR="$HOME/Desktop" or XDG_DESKTOP_DIR="/absolute/path".
std::string configuredDesktop(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const std::size_t end = line.find('"', key.size());
        if (end == std::string::npos) continue;
        std::string value = line.substr(key.size(), end - key.size());
        // The character after $HOME is checked so that $HOMES/x isn't taken for a path in the home
        // folder. With home /home/ann, $HOME/Desktop keeps its tail from index 5 and becomes
        // /home/ann/Desktop.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        found = value;  // the last assignment wins, as in a shell
    }
    return found;
}

}  // namespace

std::string desktopFolder() {
    std::string home = environment("HOME");
    dropTrailingSlashes(home);
    // A HOME that is unset, empty or made of slashes alone is empty by now, and the caller gets an
    // empty string.
    if (home.empty()) return "";
    std::string desktop = configuredDesktop(home);
    if (desktop.empty()) desktop = home + "/Desktop";
    dropTrailingSlashes(desktop);
    return isFolder(desktop) ? desktop : home;
}

Status shellOpen(std::uintptr_t /*ownerWindow*/, const std::string& file) {
    if (file.empty()) return Status::Error("no file to open");
    // An absolute path never starts with "-", so the opener can't take it for an option.
    std::string path = file;
    if (path[0] != '/') {
        std::vector<char> cwd(4096);
        if (!::getcwd(cwd.data(), cwd.size()))
            return Status::Error(std::string("can't open ") + file + ": " + std::strerror(errno));
        path = std::string(cwd.data()) + "/" + path;
    }
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks the program up in PATH and returns the error number itself, so errno is
    // not consulted here.
    const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return Status::Error("can't start xdg-open for " + file + ": " + std::strerror(error));
    // Reap the opener when it ends, without making the caller wait for it.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Status::Ok();
}

}  // namespace platform

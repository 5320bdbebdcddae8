/*
 * Lists folders, tests paths and sets file lengths through Win32 calls, without state kept between
 * calls. A folder that can't be listed gives nullopt, while a failed length change gives a Status
 * with the system's reason.
 */
#include "platform/folders.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "error_text.h"

namespace platform {

using detail::lastErrorText;

char pathSeparator() { return '\\'; }

std::string userConfigFolder() {
    const char* appData = std::getenv("APPDATA");
    // An unset or empty APPDATA falls back to the current folder, giving ".\palm-suite".
    return std::string(appData && *appData ? appData : ".") + "\\palm-suite";
}

std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    WIN32_FIND_DATAA data{};
    const std::string pattern = folder + "\\*";
    HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<FolderEntry> entries;
    do {
        const std::string name = data.cFileName;
        // In a do-while loop, continue still evaluates the condition, so the next entry is
        // fetched.
        if (name == "." || name == "..") continue;
        entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    return entries;
}

bool pathExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }


Status setFileLength(const std::string& path, std::uint64_t length) {
    // Opened for writing only and without sharing, so nobody reads a half-cut file.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Status::Error("can't open " + path + ": " + lastErrorText());
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(length);
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer has to be moved
    // first.
    const bool done = ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    // Read before CloseHandle, which may replace the thread's last error.
    const std::string text = done ? std::string() : lastErrorText();
    ::CloseHandle(file);
    if (!done) return Status::Error("can't set the length of " + path + ": " + text);
    return Status::Ok();
}

}  // namespace platform

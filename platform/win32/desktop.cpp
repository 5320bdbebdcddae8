/*
 * Reads the user's desktop folder from the registry and hands files to the Windows shell to open.
 * The two functions share no state: the first gives an empty string on failure, the second an
 * error Status.
 */
#include "platform/desktop.h"

#include <windows.h>

#include <shellapi.h>

#include <vector>

namespace platform {

std::string desktopFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    std::string folder;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, "Desktop", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The first query only learned the size; the extra zero byte keeps the text terminated
        // even if the stored value has no NUL.
        std::vector<char> data(size + 1, '\0');
        if (RegQueryValueExA(key, "Desktop", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                             &size) == ERROR_SUCCESS)
            folder.assign(data.data());  // up to the terminating NUL
    }
    RegCloseKey(key);
    return folder;
}

Status shellOpen(std::uintptr_t ownerWindow, const std::string& file) {
    const HINSTANCE result =
        ShellExecuteA(reinterpret_cast<HWND>(ownerWindow), "open", file.c_str(), "", "", SW_HIDE);
    // ShellExecute returns a number in the form of a handle; only values above 32 mean success.
    if (reinterpret_cast<INT_PTR>(result) <= 32)
        return Status::Error("the desktop can't open " + file);
    return Status::Ok();
}

}  // namespace platform

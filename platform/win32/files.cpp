#include "platform/files.h"

#include <windows.h>

#include <filesystem>
#include <algorithm>

namespace platform {

namespace {

std::string lastErrorText() {
    const DWORD error = ::GetLastError();
    char buffer[512] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace

std::FILE* openReadWrite(const std::string& path) {
    // Windows itself refuses write access to a file with the read-only attribute.
    return std::fopen(path.c_str(), "r+b");
}

Status replaceFileContents(const std::string& target, std::span<const unsigned char> data) {
    std::string folder = std::filesystem::path(target).parent_path().string();
    if (folder.empty()) folder = ".";

    char tempPath[MAX_PATH + 1] = {};
    if (::GetTempFileNameA(folder.c_str(), "prc", 0, tempPath) == 0)
        return Status::Error("can't create a file beside " + target + ": " + lastErrorText());

    HANDLE file = ::CreateFileA(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const std::string text = lastErrorText();
        ::DeleteFileA(tempPath);
        return Status::Error("can't create a file beside " + target + ": " + text);
    }
    auto fail = [&](const std::string& what) {
        const std::string text = lastErrorText();
        ::CloseHandle(file);
        ::DeleteFileA(tempPath);
        return Status::Error(what + " " + target + ": " + text);
    };

    std::size_t written = 0;
    while (written < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 20));
        DWORD n = 0;
        if (!::WriteFile(file, data.data() + written, chunk, &n, nullptr) || n == 0)
            return fail("can't write");
        written += n;
    }
    if (!::FlushFileBuffers(file)) return fail("can't write");
    ::CloseHandle(file);
    if (!::MoveFileExA(tempPath, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string text = lastErrorText();
        ::DeleteFileA(tempPath);
        return Status::Error("can't replace " + target + ": " + text);
    }
    return Status::Ok();
}

}  // namespace platform

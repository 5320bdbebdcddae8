#include "platform/folders.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

std::string lastErrorText() {
    const DWORD error = ::GetLastError();
    char buffer[512] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                     buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace

char pathSeparator() { return '\\'; }

std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    WIN32_FIND_DATAA data{};
    const std::string pattern = folder + "\\*";
    HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<FolderEntry> entries;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    return entries;
}

bool pathExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Status replaceFileFromStream(const std::string& target, std::FILE* source, std::optional<std::uint64_t> count) {
    const DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Status::Error("can't write " + target + ": it is a folder");
    std::string folder = ".";
    if (const std::size_t slash = target.find_last_of("\\/"); slash != std::string::npos)
        folder = target.substr(0, slash + 1);

    char tempPath[MAX_PATH + 1] = {};
    if (::GetTempFileNameA(folder.c_str(), "ins", 0, tempPath) == 0)
        return Status::Error("can't create a file beside " + target + ": " + lastErrorText());
    HANDLE file = ::CreateFileA(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const std::string text = lastErrorText();
        ::DeleteFileA(tempPath);
        return Status::Error("can't create a file beside " + target + ": " + text);
    }
    auto fail = [&](const std::string& text) {
        ::CloseHandle(file);
        ::DeleteFileA(tempPath);
        return Status::Error(text);
    };

    std::vector<char> block(64 * 1024);
    std::uint64_t remaining = count.value_or(0);
    while (!count || remaining > 0) {
        std::size_t want = block.size();
        if (count && remaining < want) want = static_cast<std::size_t>(remaining);
        const std::size_t got = std::fread(block.data(), 1, want, source);
        if (got == 0) {
            if (std::ferror(source)) return fail("can't read the source of " + target);
            if (count) return fail("the source of " + target + " ends early");
            break;
        }
        DWORD written = 0;
        if (!::WriteFile(file, block.data(), static_cast<DWORD>(got), &written, nullptr) || written != got)
            return fail("can't write " + target + ": " + lastErrorText());
        if (count) remaining -= got;
    }
    if (!::FlushFileBuffers(file)) return fail("can't write " + target + ": " + lastErrorText());
    ::CloseHandle(file);
    if (!::MoveFileExA(tempPath, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string text = lastErrorText();
        ::DeleteFileA(tempPath);
        return Status::Error("can't replace " + target + ": " + text);
    }
    return Status::Ok();
}

Status setFileLength(const std::string& path, std::uint64_t length) {
    // Opened for writing only and without sharing, so nobody reads a half-cut file.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Status::Error("can't open " + path + ": " + lastErrorText());
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(length);
    const bool done = ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    const std::string text = done ? std::string() : lastErrorText();
    ::CloseHandle(file);
    if (!done) return Status::Error("can't set the length of " + path + ": " + text);
    return Status::Ok();
}

}  // namespace platform

// The system calls of file replacement on Windows: a handle without access
// rights to look at what stands at a path, GetTempFileName for the new file,
// FlushFileBuffers and MoveFileEx to put it in place.
#include "replace_file.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "error_text.h"

namespace platform::detail {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

Status lastReason() { return Status::Error(lastErrorText()); }

// Attributes of the old file that the new one takes over.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

Status followLinks(const std::string& path, std::string& resolved, PathKind& kind) {
    resolved = path;
    // No access rights asked: this looks at the file (or folder, or device)
    // and follows links to it, whoever may write it.
    HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Status::Error(errorText(error));
        kind = PathKind::Missing;
        return Status::Ok();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = ::GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        kind = PathKind::Other;
    } else if (!::GetFileInformationByHandle(h, &info)) {
        const Status s = lastReason();
        ::CloseHandle(h);
        return s;
    } else {
        kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
    }
    if (kind == PathKind::File) {
        // The path of the file itself, after any link: the new file goes
        // beside it. Asked of every file, as links of the host system under
        // Wine carry no reparse point.
        char buffer[MAX_PATH * 4] = {};
        const DWORD n = ::GetFinalPathNameByHandleA(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0 || n >= sizeof buffer) {
            const Status s = lastReason();
            ::CloseHandle(h);
            return s;
        }
        std::string final(buffer, n);
        if (final.rfind("\\\\?\\", 0) == 0 && final.size() > 5 && final[5] == ':') final.erase(0, 4);
        resolved = final;
    }
    ::CloseHandle(h);
    return Status::Ok();
}

Status checkWritable(const std::string& path) {
    // Windows refuses to open a read-only file for writing, but Wine run by
    // the superuser opens it; the attribute is looked at first so that both
    // refuse it alike.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastReason();
    if (attributes & FILE_ATTRIBUTE_READONLY) return Status::Error(errorText(ERROR_ACCESS_DENIED));
    // Opening for writing tests the file's access rules and gives the
    // system's reason.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastReason();
    ::CloseHandle(h);
    return Status::Ok();
}

NewFile::~NewFile() { discard(); }

void NewFile::discard() {
    if (m_handle != -1) ::CloseHandle(handleOf(m_handle));
    if (!m_path.empty()) ::DeleteFileA(m_path.c_str());
    m_handle = -1;
    m_path.clear();
}

// The file's access follows its folder's, so both kinds of FileAccess are
// served alike.
// The old file's attributes are taken over when the new one is moved.
Status NewFile::create(const std::string& target, const std::string& shownName, bool, FileAccess) {
    discard();
    m_target = target;
    m_shownName = shownName;
    std::string folder = std::filesystem::path(target).parent_path().string();
    if (folder.empty()) folder = ".";

    char tempPath[MAX_PATH + 1] = {};
    if (::GetTempFileNameA(folder.c_str(), "new", 0, tempPath) == 0)
        return Status::Error("can't create a file beside " + shownName + ": " + lastErrorText());
    m_path = tempPath;
    HANDLE h = ::CreateFileA(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const std::string text = lastErrorText();
        discard();
        return Status::Error("can't create a file beside " + shownName + ": " + text);
    }
    m_handle = reinterpret_cast<std::intptr_t>(h);
    return Status::Ok();
}

Status NewFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 20));
        DWORD n = 0;
        if (!::WriteFile(handleOf(m_handle), bytes + written, chunk, &n, nullptr) || n == 0) {
            const std::string text = lastErrorText();
            discard();
            return Status::Error("can't write " + m_shownName + ": " + text);
        }
        written += n;
    }
    return Status::Ok();
}

Status NewFile::moveOver(FileDurability durability) {
    const bool flushed = durability == FileDurability::Flushed;
    if (flushed && !::FlushFileBuffers(handleOf(m_handle))) {
        const std::string text = lastErrorText();
        discard();
        return Status::Error("can't write " + m_shownName + ": " + text);
    }
    ::CloseHandle(handleOf(m_handle));
    m_handle = -1;
    // Given once the file is closed: CreateFile does not apply attributes
    // to the existing file that GetTempFileName made (not under Wine).
    const DWORD old = ::GetFileAttributesA(m_target.c_str());
    const DWORD kept = old == INVALID_FILE_ATTRIBUTES ? 0 : old & kKeptAttributes;
    if (kept != 0 && !::SetFileAttributesA(m_path.c_str(), kept)) {
        const std::string text = lastErrorText();
        discard();
        return Status::Error("can't write " + m_shownName + ": " + text);
    }
    const DWORD move = MOVEFILE_REPLACE_EXISTING | (flushed ? MOVEFILE_WRITE_THROUGH : 0);
    if (!::MoveFileExA(m_path.c_str(), m_target.c_str(), move)) {
        const std::string text = lastErrorText();
        discard();
        return Status::Error("can't write " + m_shownName + ": " + text);
    }
    m_path.clear();
    return Status::Ok();
}

}  // namespace platform::detail

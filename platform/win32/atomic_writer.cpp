/*
 * Replaces a file by filling a temporary one in the same folder and moving it over the target. The
 * calls run open(), write() as often as needed, then commit(). A failing step goes through fail(),
 * which deletes the temporary file and reports the system's reason, so the writer must be opened
 * again before further use.
 */
#include "atomic_writer.h"

#include <algorithm>
#include <filesystem>

namespace platform::detail {

// Must run before other system calls, which may overwrite the error code. Without a system text
// the result is like "error 5".
std::string lastErrorText() {
    const DWORD error = ::GetLastError();
    char buffer[512] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                     buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : text;
}

AtomicWriter::~AtomicWriter() { discard(); }

// Closes before deleting, because the file is opened without sharing. Resetting both members makes
// repeated calls harmless.
void AtomicWriter::discard() {
    if (m_file != INVALID_HANDLE_VALUE) ::CloseHandle(m_file);
    if (!m_temp.empty()) ::DeleteFileA(m_temp.c_str());
    m_file = INVALID_HANDLE_VALUE;
    m_temp.clear();
}

Status AtomicWriter::fail(const std::string& what) {
    // Taken before discard(), whose calls can change the last error.
    const std::string text = lastErrorText();
    discard();
    return Status::Error(what + " " + m_target + ": " + text);
}

Status AtomicWriter::open(const std::string& target, FileAccess) {
    discard();
    m_target = target;
    std::string folder = std::filesystem::path(target).parent_path().string();
    if (folder.empty()) folder = ".";

    char tempPath[MAX_PATH + 1] = {};
    // The 0 makes Windows pick an unused name and create the file, so m_temp is set at once for
    // cleanup.
    if (::GetTempFileNameA(folder.c_str(), "new", 0, tempPath) == 0) return fail("can't create a file beside");
    m_temp = tempPath;
    m_file = ::CreateFileA(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) return fail("can't create a file beside");
    return Status::Ok();
}

Status AtomicWriter::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < size) {
        // Keeps the count within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 20));
        DWORD n = 0;
        if (!::WriteFile(m_file, bytes + written, chunk, &n, nullptr) || n == 0) return fail("can't write");
        written += n;
    }
    return Status::Ok();
}

Status AtomicWriter::commit(FileDurability durability) {
    const bool flushed = durability == FileDurability::Flushed;
    if (flushed && !::FlushFileBuffers(m_file)) return fail("can't write");
    ::CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    const DWORD move = MOVEFILE_REPLACE_EXISTING | (flushed ? MOVEFILE_WRITE_THROUGH : 0);
    if (!::MoveFileExA(m_temp.c_str(), m_target.c_str(), move)) return fail("can't replace");
    m_temp.clear();
    return Status::Ok();
}

}  // namespace platform::detail

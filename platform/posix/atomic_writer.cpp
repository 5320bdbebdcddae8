#include "atomic_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {

namespace {

mode_t newFileMode() {
    // umask can only be read by setting it; set it back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

AtomicWriter::~AtomicWriter() { discard(); }

void AtomicWriter::discard() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_fd = -1;
    m_temp.clear();
}

Status AtomicWriter::fail(const std::string& what, int error) {
    discard();
    return Status::Error(what + " " + m_target + ": " + std::strerror(error));
}

Status AtomicWriter::open(const std::string& target, FileAccess access) {
    namespace fs = std::filesystem;
    discard();
    m_target = target;
    const fs::path targetPath(target);
    fs::path folder = targetPath.parent_path();
    if (folder.empty()) folder = ".";

    // A hidden name in the target's folder, so that the rename stays on one file system.
    std::string tempName(".");
    tempName += targetPath.filename().string();
    tempName += ".XXXXXX";
    const std::string pattern = (folder / tempName).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Status::Error("can't create a file beside " + target + ": " + std::strerror(errno));
    m_fd = fd;
    m_temp = name.data();

    // mkstemp makes the file private; an ordinary file keeps the target's
    // permissions, or gets those of a new file.
    mode_t mode = 0600;
    if (access == FileAccess::Usual) {
        struct stat st {};
        mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
    }
    if (::fchmod(m_fd, mode) != 0) return fail("can't set the permissions of", errno);
    return Status::Ok();
}

Status AtomicWriter::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(m_fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("can't write", errno);
        }
        written += static_cast<std::size_t>(n);
    }
    return Status::Ok();
}

Status AtomicWriter::commit(FileDurability durability) {
    if (durability == FileDurability::Flushed && ::fsync(m_fd) != 0) return fail("can't write", errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return fail("can't write", errno);
    if (durability == FileDurability::Written) {
        switch (exchangeWithFile()) {
            case Exchange::Done:
                m_temp.clear();
                return Status::Ok();
            case Exchange::Broken:
                m_temp.clear();
                return Status::Error("can't replace " + m_target + ": it changed while it was replaced");
            case Exchange::NotDone:
                break;
        }
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return fail("can't replace", errno);
    m_temp.clear();
    return Status::Ok();
}

AtomicWriter::Exchange AtomicWriter::exchangeWithFile() {
#ifdef RENAME_EXCHANGE
    struct stat st {};
    if (::lstat(m_target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Exchange::NotDone;
    if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) != 0) {
        return Exchange::NotDone;
    }
    if (::unlink(m_temp.c_str()) == 0) return Exchange::Done;
    // What took the target's place since the look above (a folder, say)
    // can't be removed: it goes back, and the rename reports the failure.
    if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) == 0) {
        return Exchange::NotDone;
    }
    return Exchange::Broken;
#else
    return Exchange::NotDone;
#endif
}

}  // namespace platform::detail

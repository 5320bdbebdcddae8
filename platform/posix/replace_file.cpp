// The system calls of file replacement on POSIX systems: lstat and readlink to
// follow links, mkstemp for the new file, fsync and rename to put it in place.
#include "replace_file.h"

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

Status reason(int error) { return Status::Error(std::strerror(error)); }

mode_t newFileMode() {
    // umask can only be read by setting it; set it back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Makes the folder's entries durable, so that the rename survives a failing
// system. File systems that can't sync a folder have nothing to sync.
void syncFolder(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

Status followLinks(const std::string& path, std::string& resolved, PathKind& kind) {
    namespace fs = std::filesystem;
    // As many links as the kernel follows before it gives up with ELOOP.
    constexpr int kMaxLinks = 40;
    resolved = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(resolved.c_str(), &st) != 0) {
            if (errno != ENOENT) return reason(errno);
            kind = PathKind::Missing;
            return Status::Ok();
        }
        if (!S_ISLNK(st.st_mode)) {
            kind = S_ISREG(st.st_mode) ? PathKind::File : S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
            return Status::Ok();
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(resolved.c_str(), buffer.data(), buffer.size());
        if (n < 0) return reason(errno);
        if (static_cast<std::size_t>(n) == buffer.size()) return reason(ENAMETOOLONG);
        const fs::path link(std::string(buffer.data(), static_cast<std::size_t>(n)));
        resolved = (link.is_absolute() ? link : fs::path(resolved).parent_path() / link).string();
    }
    return reason(ELOOP);
}

Status checkWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return reason(errno);
    // A file without any write permission is read-only for everyone, the
    // superuser included (whom access() would let through), as Windows treats
    // a file with the read-only attribute.
    if ((st.st_mode & 0222) == 0) return reason(EACCES);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return reason(errno);
    return Status::Ok();
}

NewFile::~NewFile() { discard(); }

void NewFile::discard() {
    if (m_handle >= 0) ::close(fd(m_handle));
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_handle = -1;
    m_path.clear();
}

Status NewFile::create(const std::string& target, const std::string& shownName, bool replacing, FileAccess access) {
    namespace fs = std::filesystem;
    discard();
    m_target = target;
    m_shownName = shownName;
    const fs::path targetPath(target);
    fs::path folder = targetPath.parent_path();
    if (folder.empty()) folder = ".";

    // A hidden name in the target's folder, so that the rename stays on one file system.
    const std::string pattern = (folder / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int file = ::mkstemp(name.data());
    if (file < 0) return Status::Error("can't create a file beside " + shownName + ": " + std::strerror(errno));
    m_handle = file;
    m_path = name.data();

    // mkstemp makes the file private; an ordinary file keeps the old file's
    // owner (where the caller may give it away) and permissions, or gets
    // those of a new file.
    mode_t mode = 0600;
    if (access == FileAccess::Usual) {
        mode = newFileMode();
        struct stat old {};
        if (replacing && ::stat(target.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
            struct stat now {};
            if (::fstat(file, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
                // Fails for an ordinary user; the file is then the writer's,
                // as any file saved anew.
                [[maybe_unused]] const int given = ::fchown(file, old.st_uid, old.st_gid);
            }
        }
    }
    if (::fchmod(file, mode) != 0) {
        const int error = errno;
        discard();
        return Status::Error("can't set the permissions of " + shownName + ": " + std::strerror(error));
    }
    return Status::Ok();
}

Status NewFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd(m_handle), bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            discard();
            return Status::Error("can't write " + m_shownName + ": " + std::strerror(error));
        }
        written += static_cast<std::size_t>(n);
    }
    return Status::Ok();
}

Status NewFile::moveOver(FileDurability durability) {
    const bool flushed = durability == FileDurability::Flushed;
    int error = 0;
    if (flushed && ::fsync(fd(m_handle)) != 0) error = errno;
    if (::close(fd(m_handle)) != 0 && error == 0) error = errno;
    m_handle = -1;
    if (error == 0 && ::rename(m_path.c_str(), m_target.c_str()) != 0) error = errno;
    if (error != 0) {
        discard();
        return Status::Error("can't write " + m_shownName + ": " + std::strerror(error));
    }
    m_path.clear();
    if (flushed) syncFolder(m_target);
    return Status::Ok();
}

}  // namespace platform::detail

#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string describe(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

mode_t newFileMode() {
    // umask can only be read by setting it; set it back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::FILE* openReadWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(path.c_str(), "r+b");
}

Status replaceFileContents(const std::string& target, std::span<const unsigned char> data) {
    namespace fs = std::filesystem;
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
    if (fd < 0) return Status::Error(describe("can't create a file beside", target, errno));
    const std::string tempPath(name.data());

    auto fail = [&](const std::string& what) {
        const int error = errno;
        ::close(fd);
        ::unlink(tempPath.c_str());
        return Status::Error(describe(what, target, error));
    };

    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
    if (::fchmod(fd, mode) != 0) return fail("can't set the permissions of");

    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("can't write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("can't write");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        return Status::Error(describe("can't write", target, error));
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        return Status::Error(describe("can't replace", target, error));
    }
    return Status::Ok();
}

}  // namespace platform

#include "platform/folders.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string describe(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

char pathSeparator() { return '/'; }

std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<FolderEntry> entries;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        // A link to a folder counts as a folder, as a junction does on Windows.
        struct stat st {};
        const bool isFolder = ::stat((folder + '/' + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({name, isFolder});
    }
    ::closedir(dir);
    return entries;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

Status replaceFileFromStream(const std::string& target, std::FILE* source, std::optional<std::uint64_t> count) {
    std::string folder = ".";
    std::string base = target;
    if (const std::size_t slash = target.rfind('/'); slash != std::string::npos) {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        base = target.substr(slash + 1);
    }
    struct stat targetStat {};
    if (::stat(target.c_str(), &targetStat) == 0 && S_ISDIR(targetStat.st_mode))
        return Status::Error("can't write " + target + ": it is a folder");

    std::string pattern = folder + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Status::Error(describe("can't create a file beside", target, errno));
    const std::string tempPath(name.data());

    auto fail = [&](const std::string& text) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return Status::Error(text);
    };

    // mkstemp makes the file private; give it the usual mode of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return fail(describe("can't set the permissions of", target, errno));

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
        std::size_t written = 0;
        while (written < got) {
            const ssize_t n = ::write(fd, block.data() + written, got - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(describe("can't write", target, errno));
            }
            written += static_cast<std::size_t>(n);
        }
        if (count) remaining -= got;
    }
    if (::fsync(fd) != 0) return fail(describe("can't write", target, errno));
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

Status setFileLength(const std::string& path, std::uint64_t length) {
    if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0)
        return Status::Error(describe("can't set the length of", path, errno));
    return Status::Ok();
}

}  // namespace platform

#include "platform/files.h"

#include <cerrno>

#include <sys/stat.h>

#include "atomic_writer.h"

namespace platform {

std::FILE* openReadWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(path.c_str(), "r+b");
}

Status replaceFileContents(const std::string& target, std::span<const unsigned char> data, FileAccess access,
                           FileDurability durability) {
    detail::AtomicWriter writer;
    if (Status s = writer.open(target, access); !s.ok()) return s;
    if (Status s = writer.write(data.data(), data.size()); !s.ok()) return s;
    return writer.commit(durability);
}

}  // namespace platform

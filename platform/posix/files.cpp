/*
 * Opens an existing file for reading and writing, refusing regular files without write bits even
 * for root.
 */
#include "platform/files.h"

#include <cerrno>

#include <sys/stat.h>

namespace platform {

std::FILE* openReadWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(path.c_str(), "r+b");
}

}  // namespace platform

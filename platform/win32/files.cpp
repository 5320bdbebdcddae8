#include "platform/files.h"

#include <windows.h>

#include <cerrno>

namespace platform {

std::FILE* openReadWrite(const std::string& path) {
    // Windows itself refuses write access to a file with the read-only
    // attribute; Wine run by the superuser does not, so it is checked here.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(path.c_str(), "r+b");
}

}  // namespace platform

#include "platform/files.h"

namespace platform {

std::FILE* openReadWrite(const std::string& path) {
    // Windows itself refuses write access to a file with the read-only attribute.
    return std::fopen(path.c_str(), "r+b");
}

}  // namespace platform

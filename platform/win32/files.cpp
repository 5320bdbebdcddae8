#include "platform/files.h"

#include "atomic_writer.h"

namespace platform {

std::FILE* openReadWrite(const std::string& path) {
    // Windows itself refuses write access to a file with the read-only attribute.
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

#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "platform/status.h"

namespace platform {

// Opens an existing file for reading and writing in binary mode, or returns
// nullptr. A file marked read-only is refused for every user, the superuser
// included, as Windows refuses a file with the read-only attribute. The caller
// owns the stream and closes it.
std::FILE* openReadWrite(const std::string& path);

// Who may read a file that replaceFileContents writes.
enum class FileAccess {
    // An existing file keeps its permissions; a new one gets those of any new
    // file of the process (its file mode mask applies).
    Usual,
    // Only the owner may read or write it (on Windows the folder's access rules
    // decide, as for every file).
    OwnerOnly,
};

// When replaceFileContents renames the new file over the old one.
enum class FileDurability {
    // Once the new content is on the disk: even after the system fails,
    // the file holds its old content or the whole new one. For files that
    // hold the only copy of what they say.
    Flushed,
    // As soon as the new content is written: the system stores it in its own
    // time. A failing program still never leaves a part of it; a failing
    // system may. For files that can be made again, such as a rendered
    // picture, where waiting for the disk would cost more than making them.
    Written,
};

// Writes `data` to a new temporary file in the folder of `target`, flushes it
// to disk (unless `durability` says otherwise) and renames it over `target`, so
// that `target` holds either its old content or the whole new one, never a
// part. On failure the temporary file is removed and `target` is left as it
// was.
Status replaceFileContents(const std::string& target, std::span<const unsigned char> data,
                           FileAccess access = FileAccess::Usual,
                           FileDurability durability = FileDurability::Flushed);

}  // namespace platform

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

// Writes `data` to a new temporary file in the folder of `target`, flushes it
// to disk and renames it over `target`, so that `target` holds either its old
// content or the whole new one, never a part. A new file is readable and
// writable by its owner (within the process's file mode mask); an existing
// file keeps its permissions. On failure the temporary file is removed and
// `target` is left as it was.
Status replaceFileContents(const std::string& target, std::span<const unsigned char> data);

}  // namespace platform

#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// The character that separates folders in the paths this system builds.
char pathSeparator();

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

// The entries of `folder` without "." and "..", in the order the file system
// gives them. Returns nothing when the folder can't be read.
std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder);

// The per-user folder where the suite keeps its settings and keys (it may not
// exist yet): %APPDATA%\palm-suite on Windows; elsewhere palm-suite in
// $XDG_CONFIG_HOME, else in ~/.config.
std::string userConfigFolder();

// Whether a file or folder of that name exists.
bool pathExists(const std::string& path);

// Copies bytes from `source`, starting at its current position, into a new
// temporary file in the folder of `target`, then renames that over `target`.
// Copies `count` bytes, or up to the end of `source` when `count` is empty,
// in blocks. On any failure (read error, a source shorter than `count`, write
// error, `target` a folder) the temporary file is removed and `target` is left
// as it was. The caller keeps owning `source`.
Status replaceFileFromStream(const std::string& target, std::FILE* source, std::optional<std::uint64_t> count);

// Cuts or extends an existing file to `length` bytes.
Status setFileLength(const std::string& path, std::uint64_t length);

}  // namespace platform

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/status.h"

namespace platform::detail {

// The one way the suite replaces a file: the new content goes into a new file
// beside the target, which is then renamed over it, so that readers find the
// old content or the whole new one and a failure never leaves a part. The
// checks and messages are the same on every system (replace_file.cpp); the
// system calls below are implemented once per system.

// What stands at a path.
enum class PathKind {
    Missing,
    File,    // a regular file
    Folder,
    Other,   // a device, a pipe, a socket
};

// Follows symbolic links from `path` to what they name. On success `resolved`
// is the path at the end of the links (`path` itself when it is no link) and
// `kind` what stands there; a link to nothing ends at a Missing path. The
// error's message is the system's reason alone.
Status followLinks(const std::string& path, std::string& resolved, PathKind& kind);

// Whether the caller may open the existing file at `path` for writing. The
// error's message is the system's reason alone.
Status checkWritable(const std::string& path);

// The new file beside a target, until it is moved over the target. Destroyed
// before that, it removes itself. Messages name the target as `shownName`.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the file in the folder of `target`. It gets the permissions (on
    // Windows the hidden, system and archive attributes) of the file at
    // `target` when `replacing`, else those of any new file of the process;
    // with FileAccess::OwnerOnly only its owner's.
    Status create(const std::string& target, const std::string& shownName, bool replacing, FileAccess access);
    Status write(const void* data, std::size_t size);
    // Flushes the file to disk when `durability` asks for it, closes it and
    // renames it over `target`.
    Status moveOver(FileDurability durability);

private:
    void discard();

    std::string m_target;
    std::string m_shownName;
    std::string m_path;
    std::intptr_t m_handle = -1;
};

// Checks `target` and writes a new file in its place: `fill` writes the
// content into the new file. Only a regular file is replaced, or a link
// followed to the file it names; a folder, a device, a pipe and a file the
// caller may not open for writing are refused and left as they are.
Status replaceFile(const std::string& target, FileAccess access, FileDurability durability,
                   const std::function<Status(NewFile&)>& fill);

}  // namespace platform::detail

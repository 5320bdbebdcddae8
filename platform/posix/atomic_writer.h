#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"
#include "platform/status.h"

namespace platform::detail {

// A new file written beside its target and renamed over it by commit(), so
// that the target holds either its old content or the whole new one. A writer
// destroyed without a successful commit() removes its temporary file. Not
// copyable; one thread at a time.
class AtomicWriter {
public:
    AtomicWriter() = default;
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Creates the temporary file in the folder of `target`.
    Status open(const std::string& target, FileAccess access);
    Status write(const void* data, std::size_t size);
    // Flushes the file to disk (when durability asks for it) and renames it
    // over the target.
    Status commit(FileDurability durability = FileDurability::Flushed);

private:
    // Puts the new file in the place of an existing regular file by
    // exchanging the two names and removes the old one from the temporary
    // name. Readers find the old file or the new one there, as with a
    // rename; but ext4 writes a new file to disk at once when a rename
    // replaces an old one, which an exchange spares. NotDone where it can't
    // be (no file there, no exchange on this system or file system): the
    // caller renames. Broken where the two names could not be put back
    // after something else took the target's place.
    enum class Exchange { Done, NotDone, Broken };
    Exchange exchangeWithFile();
    Status fail(const std::string& what, int error);
    void discard();

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};

}  // namespace platform::detail

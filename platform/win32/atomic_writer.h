#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/files.h"
#include "platform/status.h"

namespace platform::detail {

// The text of GetLastError(), without its trailing line end and full stop.
std::string lastErrorText();

// A new file written beside its target and moved over it by commit(), so
// that the target holds either its old content or the whole new one. A writer
// destroyed without a successful commit() deletes its temporary file. Not
// copyable; one thread at a time.
class AtomicWriter {
public:
    AtomicWriter() = default;
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Creates the temporary file in the folder of `target`. The file's access
    // follows its folder's, so both kinds of FileAccess are served alike.
    Status open(const std::string& target, FileAccess access);
    Status write(const void* data, std::size_t size);
    // Flushes the file to disk (when durability asks for it) and moves it
    // over the target.
    Status commit(FileDurability durability = FileDurability::Flushed);

private:
    Status fail(const std::string& what);
    void discard();

    std::string m_target;
    std::string m_temp;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

}  // namespace platform::detail

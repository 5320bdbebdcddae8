// Block copy from a stream into a file that replaces its target as a whole;
// the same on every system on top of that system's AtomicWriter.
#include <filesystem>
#include <vector>

#include "atomic_writer.h"
#include "platform/folders.h"

namespace platform {

Status replaceFileFromStream(const std::string& target, std::FILE* source, std::optional<std::uint64_t> count) {
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored))
        return Status::Error("can't write " + target + ": it is a folder");

    detail::AtomicWriter writer;
    if (Status s = writer.open(target, FileAccess::Usual); !s.ok()) return s;

    std::vector<char> block(64 * 1024);
    std::uint64_t remaining = count.value_or(0);
    while (!count || remaining > 0) {
        std::size_t want = block.size();
        if (count && remaining < want) want = static_cast<std::size_t>(remaining);
        const std::size_t got = std::fread(block.data(), 1, want, source);
        if (got == 0) {
            if (std::ferror(source)) return Status::Error("can't read the source of " + target);
            if (count) return Status::Error("the source of " + target + " ends early");
            break;
        }
        if (Status s = writer.write(block.data(), got); !s.ok()) return s;
        if (count) remaining -= got;
    }
    return writer.commit();
}

}  // namespace platform

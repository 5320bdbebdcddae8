// Replacing a file as a whole: what may be replaced, the messages, and the two
// entry points on top of the system's NewFile.
#include "replace_file.h"

#include <vector>

#include "platform/folders.h"

namespace platform::detail {

// The new content goes into a `NewFile` first, and `moveOver` puts it in the target's place only
// after `fill` has succeeded. A failure at any earlier step returns before that. Messages name
// `target` as the caller gave it, not the resolved path.
Status replaceFile(const std::string& target, FileAccess access, FileDurability durability,
                   const std::function<Status(NewFile&)>& fill) {
    std::string resolved;
    PathKind kind = PathKind::Missing;
    // Links are resolved first so that the file a link points to is replaced and not the link
    // itself.
    if (Status s = followLinks(target, resolved, kind); !s.ok())
        return Status::Error("can't write " + target + ": " + s.message());
    switch (kind) {
        case PathKind::Folder:
            return Status::Error("can't write " + target + ": it is a folder");
        case PathKind::Other:
            return Status::Error("can't write " + target + ": it is not a regular file");
        case PathKind::File:
            // Renaming needs only the folder's permission; the file's own
            // is what opening it for writing would ask, and it must hold.
            if (Status s = checkWritable(resolved); !s.ok())
                return Status::Error("can't write " + target + ": " + s.message());
            break;
        // A target that doesn't exist yet is fine: it is simply created, and there is no
        // permission of its own to check.
        case PathKind::Missing:
            break;
    }

    NewFile file;
    if (Status s = file.create(resolved, target, kind == PathKind::File, access); !s.ok()) return s;
    if (Status s = fill(file); !s.ok()) return s;
    return file.moveOver(durability);
}

}  // namespace platform::detail

namespace platform {

Status replaceFileContents(const std::string& target, std::span<const unsigned char> data, FileAccess access,
                           FileDurability durability) {
    // Capturing by reference is fine, as `replaceFile` calls the function before it returns.
    return detail::replaceFile(target, access, durability,
                               [&](detail::NewFile& file) { return file.write(data.data(), data.size()); });
}

// With a `count`, exactly that many bytes are copied from the stream's current position, and a
// source that ends sooner is an error. Without one, everything up to the end is copied. A count of
// 0 reads nothing and gives an empty file.
Status replaceFileFromStream(const std::string& target, std::FILE* source, std::optional<std::uint64_t> count) {
    return detail::replaceFile(target, FileAccess::Usual, FileDurability::Flushed, [&](detail::NewFile& file) {
        std::vector<char> block(64 * 1024);
        std::uint64_t remaining = count.value_or(0);
        while (!count || remaining > 0) {
            std::size_t want = block.size();
            // Never asks for more than is left, so the bytes behind the counted part stay unread
            // in the stream. For a count of 100000 the requests are 65536 and then 34464 bytes.
            if (count && remaining < want) want = static_cast<std::size_t>(remaining);
            const std::size_t got = std::fread(block.data(), 1, want, source);
            // A short read is still written; only a read of 0 bytes ends the loop. `ferror` is
            // asked first, as a read error and the end of the file both give 0.
            if (got == 0) {
                if (std::ferror(source)) return Status::Error("can't read the source of " + target);
                if (count) return Status::Error("the source of " + target + " ends early");
                break;
            }
            if (Status s = file.write(block.data(), got); !s.ok()) return s;
            if (count) remaining -= got;
        }
        return Status::Ok();
    });
}

}  // namespace platform

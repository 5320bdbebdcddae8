#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace installer {

class InstallReporter;

// Files appended behind an executable's last byte. Each entry is its content,
// then a trailer: content size (4 bytes), the file name and a NUL, the name
// size with its NUL (2 bytes), the entry size (4 bytes) and the marker "ETag";
// numbers little-endian. Entries are found from the file's end backwards.

inline constexpr std::string_view kArchiveMarker = "ETag";
// Longest stored name with its NUL that the reader accepts.
inline constexpr std::size_t kMaxEntryNameSize = 260;

// An entry found by FindArchiveEntry: owns the open archive file, positioned
// at the entry's first content byte. Read at most size() bytes from it.
class ArchiveEntry {
public:
    ArchiveEntry(std::FILE* file, long contentOffset, std::uint32_t size) noexcept
        : m_file(file), m_contentOffset(contentOffset), m_size(size) {}
    ArchiveEntry(ArchiveEntry&& other) noexcept;
    ArchiveEntry& operator=(ArchiveEntry&& other) noexcept;
    ArchiveEntry(const ArchiveEntry&) = delete;
    ArchiveEntry& operator=(const ArchiveEntry&) = delete;
    ~ArchiveEntry();

    std::FILE* file() const { return m_file; }
    long contentOffset() const { return m_contentOffset; }
    std::uint32_t size() const { return m_size; }

    // Hands the file over to the caller, who then closes it.
    std::FILE* release() noexcept;

private:
    std::FILE* m_file;
    long m_contentOffset;
    std::uint32_t m_size;
};

// Looks for the entry named `name` (letter case ignored) in the archive at
// `archivePath`; of several, the one nearest the file's end. Returns nothing
// when the file can't be opened, has no entries, or its trailers are damaged.
// Never reads outside the file.
std::optional<ArchiveEntry> FindArchiveEntry(const std::string& archivePath, std::string_view name);

// Writes the content of the entry `name` to `destinationPath` through a
// temporary file that replaces the destination only when the whole entry is
// written. Returns false, leaving the destination as it was, when the entry
// isn't found or can't be written.
bool ExtractArchiveEntry(const std::string& archivePath, std::string_view name,
                         const std::string& destinationPath);

// Appends the file at `inputPath` as a new entry named after its file name
// (without folders or drive) behind everything `executablePath` holds.
// Failures are shown through `reporter` (caption "Append Error") and leave the
// executable as it was. Returns whether the entry was appended.
bool AppendArchiveEntry(const std::string& executablePath, const std::string& inputPath,
                        InstallReporter& reporter);

// Cuts every entry off the file, leaving the bare executable. A file without
// entries, or whose trailers are damaged, is left as it is. Reports nothing.
void StripArchive(const std::string& path);

// The part of `path` behind its last "\", "/" or drive colon.
std::string_view fileNamePart(std::string_view path);

}  // namespace installer

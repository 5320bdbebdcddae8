#include "archive.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "install_reporter.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace installer {

namespace {

// Bytes of a trailer behind the name: name size (2), entry size (4), marker (4).
constexpr long kNameTail = 10;
// Bytes of a trailer besides the name: content size (4) and the tail.
constexpr long kTrailerFixed = 14;
constexpr std::size_t kBlockSize = 64 * 1024;

class File {
public:
    explicit File(std::FILE* file) : m_file(file) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (m_file) std::fclose(m_file);
    }
    std::FILE* get() const { return m_file; }
    std::FILE* release() { return std::exchange(m_file, nullptr); }
    explicit operator bool() const { return m_file != nullptr; }

private:
    std::FILE* m_file;
};

long fileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    return std::ftell(file);
}

bool readAt(std::FILE* file, long offset, void* buffer, std::size_t count) {
    if (offset < 0) return false;
    if (std::fseek(file, offset, SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, count, file) == count;
}

bool markerAt(std::FILE* file, long offset) {
    char bytes[4];
    return readAt(file, offset, bytes, sizeof bytes) && std::memcmp(bytes, kArchiveMarker.data(), 4) == 0;
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One trailer of the chain, read from the offset `end` just behind its marker.
struct Trailer {
    std::string name;        // up to the stored name's NUL
    std::uint32_t size = 0;  // ContentSize
    long contentOffset = 0;  // may be negative when the trailer is damaged
};

// Reads the trailer that ends at `end`. Returns nothing when its name size is
// outside 1..kMaxEntryNameSize or any of its fields would lie outside the file.
std::optional<Trailer> readTrailer(std::FILE* file, long end) {
    unsigned char sizeBytes[2];
    if (end < kTrailerFixed || !readAt(file, end - kNameTail, sizeBytes, 2)) return std::nullopt;
    const auto nameSize = static_cast<std::int16_t>(static_cast<std::uint16_t>(sizeBytes[0] | sizeBytes[1] << 8));
    if (nameSize < 1 || static_cast<std::size_t>(nameSize) > kMaxEntryNameSize) return std::nullopt;
    if (end - kTrailerFixed - nameSize < 0) return std::nullopt;

    std::array<char, kMaxEntryNameSize> name{};
    unsigned char contentSize[4];
    if (!readAt(file, end - kNameTail - nameSize, name.data(), static_cast<std::size_t>(nameSize)) ||
        !readAt(file, end - kTrailerFixed - nameSize, contentSize, 4))
        return std::nullopt;

    Trailer trailer;
    const char* nameBegin = name.data();
    const char* nameEnd = std::find(nameBegin, nameBegin + nameSize, '\0');
    trailer.name.assign(nameBegin, static_cast<std::size_t>(nameEnd - nameBegin));
    trailer.size = littleEndian32(contentSize);
    const long long content =
        static_cast<long long>(end) - kTrailerFixed - nameSize - static_cast<long long>(trailer.size);
    trailer.contentOffset = content < 0 ? -1 : static_cast<long>(content);
    return trailer;
}

enum class Walk { Continue, Stop };

// Walks the chain from the file's end towards its start, calling `visit` for
// each trailer until it returns Stop. Returns false when the chain is damaged
// (a trailer unreadable, or an entry reaching before the file's start) before
// `visit` stopped or the chain's first entry was reached; `firstContent` then
// stays as it was, else it is the offset of the first entry's content.
template <typename Visit>
bool walkArchive(std::FILE* file, long length, Visit visit, long& firstContent) {
    if (length < 4 || !markerAt(file, length - 4)) return false;
    long end = length;
    for (;;) {
        const std::optional<Trailer> trailer = readTrailer(file, end);
        if (!trailer) return false;
        if (visit(*trailer) == Walk::Stop) return true;
        if (trailer->contentOffset < 0) return false;
        // The four bytes in front of the content: another entry's marker, or
        // the executable's own last bytes (or nothing at the file's start).
        if (trailer->contentOffset < 4 || !markerAt(file, trailer->contentOffset - 4)) {
            firstContent = trailer->contentOffset;
            return true;
        }
        end = trailer->contentOffset;
    }
}

}  // namespace

ArchiveEntry::ArchiveEntry(ArchiveEntry&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)), m_contentOffset(other.m_contentOffset), m_size(other.m_size) {}

ArchiveEntry& ArchiveEntry::operator=(ArchiveEntry&& other) noexcept {
    if (this != &other) {
        if (m_file) std::fclose(m_file);
        m_file = std::exchange(other.m_file, nullptr);
        m_contentOffset = other.m_contentOffset;
        m_size = other.m_size;
    }
    return *this;
}

ArchiveEntry::~ArchiveEntry() {
    if (m_file) std::fclose(m_file);
}

std::FILE* ArchiveEntry::release() noexcept { return std::exchange(m_file, nullptr); }

std::string_view fileNamePart(std::string_view path) {
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) start = 2;
    // By character: in a double-byte code page 0x5C may be the second byte of one.
    if (const std::size_t slash = platform::findLastCharacterOf(path, "\\/");
        slash != std::string_view::npos && slash + 1 > start)
        start = slash + 1;
    return path.substr(start);
}

std::optional<ArchiveEntry> FindArchiveEntry(const std::string& archivePath, std::string_view name) {
    File file(std::fopen(archivePath.c_str(), "rb"));
    if (!file) return std::nullopt;
    const long length = fileLength(file.get());
    std::optional<Trailer> found;
    long firstContent = 0;
    walkArchive(
        file.get(), length,
        [&](const Trailer& trailer) {
            if (platform::equalIgnoringCase(trailer.name, name) && trailer.size > 0 &&
                static_cast<unsigned long>(trailer.size) < static_cast<unsigned long>(length) &&
                trailer.contentOffset >= 0) {
                found = trailer;
                return Walk::Stop;
            }
            return Walk::Continue;
        },
        firstContent);
    if (!found || std::fseek(file.get(), found->contentOffset, SEEK_SET) != 0) return std::nullopt;
    return ArchiveEntry(file.release(), found->contentOffset, found->size);
}

bool ExtractArchiveEntry(const std::string& archivePath, std::string_view name, const std::string& destinationPath) {
    std::optional<ArchiveEntry> entry = FindArchiveEntry(archivePath, name);
    if (!entry) return false;
    return platform::replaceFileFromStream(destinationPath, entry->file(), entry->size()).ok();
}

bool AppendArchiveEntry(const std::string& executablePath, const std::string& inputPath, InstallReporter& reporter) {
    constexpr const char* kCaption = "Append Error";
    File input(std::fopen(inputPath.c_str(), "rb"));
    const long inputLength = input ? fileLength(input.get()) : -1;
    // The content size field holds 32 bits.
    if (inputLength < 0 || static_cast<unsigned long long>(inputLength) > UINT32_MAX ||
        std::fseek(input.get(), 0, SEEK_SET) != 0) {
        reporter.showMessage("Cannot open input file for read", kCaption);
        return false;
    }
    const std::string_view name = fileNamePart(inputPath);

    File executable(platform::openReadWrite(executablePath));
    const long oldLength = executable ? fileLength(executable.get()) : -1;
    if (oldLength < 0) {
        reporter.showMessage("Cannot open executable file for write", kCaption);
        return false;
    }

    const auto size = static_cast<std::uint32_t>(inputLength);
    bool ok = true;
    std::vector<unsigned char> block(kBlockSize);
    for (std::uint32_t remaining = size; ok && remaining > 0;) {
        const std::size_t want = remaining < block.size() ? remaining : block.size();
        const std::size_t got = std::fread(block.data(), 1, want, input.get());
        ok = got == want && std::fwrite(block.data(), 1, got, executable.get()) == got;
        remaining -= static_cast<std::uint32_t>(got);
    }
    if (ok) {
        const auto nameSize = static_cast<std::uint32_t>(name.size() + 1);
        std::string trailer;
        trailer.reserve(name.size() + 15);
        putLittleEndian(trailer, size, 4);
        trailer += name;
        trailer += '\0';
        putLittleEndian(trailer, nameSize, 2);
        putLittleEndian(trailer, size + nameSize + 6, 4);
        trailer += kArchiveMarker;
        ok = std::fwrite(trailer.data(), 1, trailer.size(), executable.get()) == trailer.size();
    }
    ok = std::fflush(executable.get()) == 0 && ok;
    std::fclose(executable.release());
    if (!ok) {
        // Take a half-written entry off again, so that the package stays readable.
        (void)platform::setFileLength(executablePath, static_cast<std::uint64_t>(oldLength));
        reporter.showMessage("Cannot write to executable file", kCaption);
    }
    return ok;
}

void StripArchive(const std::string& path) {
    File file(platform::openReadWrite(path));
    if (!file) return;
    const long length = fileLength(file.get());
    long cut = length;
    const bool whole = walkArchive(
        file.get(), length, [](const Trailer&) { return Walk::Continue; }, cut);
    std::fclose(file.release());
    if (whole && cut >= 0 && cut < length) (void)platform::setFileLength(path, static_cast<std::uint64_t>(cut));
}

}  // namespace installer

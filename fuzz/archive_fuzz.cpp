// Feeds arbitrary bytes to the appended-archive code as an installer file:
// the trailer walk of the lookup, the extraction, the strip and the append.
// A found entry must lie inside the file and be extracted byte for byte; a
// strip leaves the file as it was or cuts it to a prefix that has no more
// entries; an entry appended behind whatever the file holds is found again.
#include "archive.h"
#include "install_reporter.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz_support.h"

using fuzzsupport::check;
using fuzzsupport::readFile;
using fuzzsupport::workPath;
using fuzzsupport::writeFile;

namespace {

class SilentReporter : public installer::InstallReporter {
public:
    void showStatus(const std::string&) override {}
    void setCopyText(const std::string&) override {}
    void stepProgress() override {}
    void showMessage(const std::string&, const std::string&) override { check(false); }
    void pumpMessages() override {}
    void pause(std::chrono::milliseconds) override {}
};

// The name the last trailer stores, read straight from the bytes, so that the
// lookup of an entry that is there is explored without guessing names.
std::string lastStoredName(std::string_view file) {
    if (file.size() < 14) return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
    const std::size_t nameSize = byte(file.size() - 10) | byte(file.size() - 9) << 8;
    if (nameSize == 0 || nameSize > installer::kMaxEntryNameSize || nameSize + 10 > file.size()) return {};
    const std::string_view name = file.substr(file.size() - 10 - nameSize, nameSize);
    return std::string(name.substr(0, name.find('\0')));
}

std::uint32_t littleEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The straightforward walk over the bytes in memory: the offset of the
// content of the entry named `name` nearest the end, or nothing. A trailer
// whose name size is outside 1..260 or that reaches before the file's start
// ends the walk.
std::optional<std::size_t> referenceLookUp(std::string_view file, std::string_view name) {
    const std::size_t length = file.size();
    if (length < 4 || file.substr(length - 4) != installer::kArchiveMarker) return std::nullopt;
    std::size_t p = length;
    for (;;) {
        if (p < 14) return std::nullopt;
        const std::size_t n = littleEndian(file.substr(p - 10, 2));
        if (n < 1 || n > installer::kMaxEntryNameSize || p < 14 + n) return std::nullopt;
        std::string_view stored = file.substr(p - 10 - n, n);
        stored = stored.substr(0, stored.find('\0'));
        const std::size_t s = littleEndian(file.substr(p - 14 - n, 4));
        if (s > p - 14 - n) return std::nullopt;
        const std::size_t content = p - 14 - n - s;
        if (sameIgnoringAsciiCase(stored, name) && s > 0 && s < length) return content;
        if (content < 4 || file.substr(content - 4, 4) != installer::kArchiveMarker) return std::nullopt;
        p = content;
    }
}

void lookUp(const std::string& archive, std::string_view file, const std::string& name) {
    std::optional<installer::ArchiveEntry> entry = installer::FindArchiveEntry(archive, name);
    if (!entry) {
        check(!installer::ExtractArchiveEntry(archive, name, workPath("extracted").string()));
        return;
    }
    const auto offset = static_cast<std::size_t>(entry->contentOffset());
    check(entry->contentOffset() >= 0 && entry->size() > 0 && offset + entry->size() <= file.size());
    const std::string_view content = file.substr(offset, entry->size());
    std::string read(entry->size(), '\0');
    check(std::fread(read.data(), 1, read.size(), entry->file()) == read.size() && read == content);

    const std::string extracted = workPath("extracted").string();
    check(installer::ExtractArchiveEntry(archive, name, extracted) && readFile(extracted) == content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file = fuzzsupport::text(data, size);
    const std::string archive = workPath("installer.exe").string();
    writeFile(archive, file);

    lookUp(archive, file, "install.ini");
    // An ASCII name matches the same entries whatever the names' code page.
    const std::optional<installer::ArchiveEntry> found = installer::FindArchiveEntry(archive, "Install.ini");
    const std::optional<std::size_t> expected = referenceLookUp(file, "Install.ini");
    check(found.has_value() == expected.has_value() &&
          (!found || static_cast<std::size_t>(found->contentOffset()) == *expected));
    if (const std::string name = lastStoredName(file); !name.empty()) lookUp(archive, file, name);

    installer::StripArchive(archive);
    const std::string stripped = readFile(archive);
    check(file.starts_with(stripped));
    if (stripped.size() < file.size()) check(!stripped.ends_with(installer::kArchiveMarker));

    const std::string probe = workPath("probe.bin").string();
    writeFile(probe, "probe");
    SilentReporter reporter;
    check(installer::AppendArchiveEntry(archive, probe, reporter));
    std::optional<installer::ArchiveEntry> appended = installer::FindArchiveEntry(archive, "PROBE.BIN");
    check(appended && appended->size() == 5 &&
          static_cast<std::size_t>(appended->contentOffset()) == stripped.size());
    return 0;
}

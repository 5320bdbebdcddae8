// Feeds arbitrary text to the install configuration reader the way the
// installer's steps read it: a line before each step, the licence block, the
// files section with its items and description, the user header, the readme
// block. The first byte chooses a plain text file or a package entry (bytes
// as they are, between two offsets that the second and third byte give, with
// more bytes behind it); the rest is the configuration. Lines keep to their
// limits, the table to its size, and an entry is never read past its end.
// The texts are decoded for the dialogs in the encoding the whole
// configuration is found to have, and each file goes to a plain name inside
// the user's install folder.
#include "config_text.h"
#include "install_config.h"
#include "palm_users.h"
#include "platform/folders.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz_support.h"

using fuzzsupport::check;
using namespace installer;

namespace {

struct Reading {
    ConfigStream& config;
    std::optional<std::uint64_t> end;
    ui::ConfigEncoding encoding;

    void decode(const std::string& bytes) const {
        const QString text = ui::decodeConfigText(bytes, encoding);
        check(static_cast<std::size_t>(text.size()) <= bytes.size());
    }

    void checkPosition() const { check(!end || config.tell() <= *end); }
    std::string stepLine() {
        std::string line = StepLine(&config);
        check(line.size() < kTextLineLimit);
        checkPosition();
        return line;
    }
    void textBlock() {
        decode(ReadTextBlock(config));
        checkPosition();
    }
};

// Where a file named by the configuration is copied: the install folder
// itself (an empty name, which the copy then fails on), or a name of ASCII
// letters, digits and "_" with the extension ".prc" or ".pdb" inside it.
void checkDestination(const std::string& sourceName) {
    const PalmUser user{"User", "/palm/User/Install"};
    for (const bool isPrc : {true, false}) {
        const std::string destination = BuildDestinationPath(user, sourceName, isPrc);
        if (destination == user.InstallFolder) continue;
        const std::string folder = user.InstallFolder + platform::pathSeparator();
        check(destination.starts_with(folder) && destination.ends_with(isPrc ? ".prc" : ".pdb"));
        const std::string_view name(destination.data() + folder.size(), destination.size() - folder.size() - 4);
        check(!name.empty());
        for (const char c : name)
            check(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    }
}

void readSteps(ConfigStream& config, std::optional<std::uint64_t> end) {
    const std::uint64_t start = config.tell();
    const ui::ConfigEncoding encoding = ui::detectConfigEncoding(config);
    check(config.tell() == start);
    Reading reading{config, end, encoding};
    std::string line = reading.stepLine();
    if (isHeader(line, kLicenseHeader)) {
        reading.textBlock();
        line = reading.stepLine();
    }
    if (isHeader(line, kFilesHeader)) {
        FileTable files;
        const FilesDialogContent content = ReadFileItems(config, files);
        reading.checkPosition();
        reading.decode(content.description);
        for (const FileItemView& item : content.items) reading.decode(item.caption);
        check(files.entries.size() <= kMaxFiles);
        for (std::size_t k = 0; k < files.entries.size(); ++k) {
            check(files.entries[k].SourceName.size() < kFileNameLineLimit);
            checkDestination(files.entries[k].SourceName);
            check(files.entries[k].Selected == (content.items[k].field == ItemField::Text ||
                                                (content.items[k].field == ItemField::Hidden)));
        }
        for (std::size_t k = files.entries.size(); k < kMaxFiles; ++k)
            check(content.items[k].field == ItemField::Hidden);
        applyCheckBoxes(files, {true, false, true, false, true, false});
        line = reading.stepLine();
    }
    if (isHeader(line, kUserHeader)) line = reading.stepLine();
    if (isHeader(line, kReadmeHeader)) reading.textBlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool package = data[0] & 1;
    const std::string bytes(fuzzsupport::text(data + 3, size - 3));
    std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    check(file != nullptr);
    if (package) {
        // An entry somewhere inside the file, other bytes before and behind it.
        const std::uint64_t start = data[1] % (bytes.size() + 1);
        const std::uint64_t end = start + (bytes.size() - start) * data[2] / 255;
        check(std::fseek(file, static_cast<long>(start), SEEK_SET) == 0);
        ConfigStream config(file, start, end, false);
        readSteps(config, end);
    } else {
        ConfigStream config(file, 0, std::nullopt, true);
        readSteps(config, std::nullopt);
    }
    return 0;
}

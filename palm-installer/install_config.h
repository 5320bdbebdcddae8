#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

inline constexpr std::size_t kMaxFiles = 6;
inline constexpr std::size_t kMaxSourceName = 254;

// Line limits of ReadConfigLine, counting a terminating NUL as the reader
// always has: a line longer than limit - 1 bytes is split.
inline constexpr std::size_t kTextLineLimit = 1999;
inline constexpr std::size_t kFileNameLineLimit = 255;

// Section headers, recognised by a line's beginning without regard to case.
inline constexpr std::string_view kLicenseHeader = "LICENSE";
inline constexpr std::string_view kFilesHeader = "FILES";
inline constexpr std::string_view kUserHeader = "USER";
inline constexpr std::string_view kReadmeHeader = "README";

struct FileTableEntry {
    std::string SourceName;
    bool Selected = false;
};

// The files to install: at most kMaxFiles entries.
struct FileTable {
    std::vector<FileTableEntry> entries;

    // Adds a file (its name cut to kMaxSourceName bytes). Returns false, adding
    // nothing, when the table is full.
    bool add(std::string sourceName, bool selected);
};

// Where the configuration is read from: a package entry (bytes as they are,
// up to the entry's end, ConfigEnd) or a plain file read as text (a carriage
// return and line feed pair reads as one line feed, a byte 0x1A ends it).
// Owns its file; move-only.
class ConfigStream {
public:
    // Takes over `file`, positioned at `start`. `end` bounds a package entry.
    ConfigStream(std::FILE* file, std::uint64_t start, std::optional<std::uint64_t> end, bool text) noexcept;
    ConfigStream(ConfigStream&& other) noexcept;
    ConfigStream& operator=(ConfigStream&& other) noexcept;
    ConfigStream(const ConfigStream&) = delete;
    ConfigStream& operator=(const ConfigStream&) = delete;
    ~ConfigStream();

    // The bytes up to and including the next line feed, or the first limit - 1
    // bytes of a longer line (the rest comes with the next call); nothing at
    // the end of the input.
    std::optional<std::string> ReadConfigLine(std::size_t limit);

    // The reading position, for going back to it with seek().
    std::uint64_t tell() const { return m_position; }
    void seek(std::uint64_t position);

    // For a package entry, the offset behind its last byte; none for a file.
    std::optional<std::uint64_t> ConfigEnd() const { return m_end; }

private:
    int readByte();

    std::FILE* m_file;
    std::uint64_t m_position;
    std::optional<std::uint64_t> m_end;
    bool m_text;
};

// Opens the configuration `name`: the package entry of that name in
// `ownExecutable` when there is one, else the file of that name relative to
// the current folder. Nothing when neither exists.
std::optional<ConfigStream> OpenConfiguration(const std::string& name,
                                              const std::optional<std::string>& ownExecutable);

// Whether `line` begins with `header`, letter case ignored.
bool isHeader(std::string_view line, std::string_view header);

// The line read before each of the first four steps: the next line of the
// configuration, or empty without one or at its end.
std::string StepLine(ConfigStream* config);

// Reads a text block: every line up to a line holding only "." (consumed, not
// shown) or the end of the input. Returns the text to append to a text box:
// each line without its line end, followed by a carriage return and line feed.
std::string ReadTextBlock(ConfigStream& config);

// How one item position of the files dialog is shown.
enum class ItemField {
    Hidden,    // not used, or an item marked "!"
    CheckBox,  // items marked "+" (checked at first) and "-"
    Text,      // an item marked "*": the caption as plain text
};

struct FileItemView {
    ItemField field = ItemField::Hidden;
    bool checked = false;
    std::string caption;
};

// What the files dialog shows after ReadFileItems.
struct FilesDialogContent {
    std::array<FileItemView, kMaxFiles> items{};
    std::string description;  // text to append to the description box

    // Whether any item is shown; if none is, the dialog is not worth showing.
    bool showsAnyItem() const;
};

// Reads the items and the description of a FILES section. The file table is
// emptied first (files from the command line are dropped) and then holds the
// items read, at the positions of their dialog fields.
FilesDialogContent ReadFileItems(ConfigStream& config, FileTable& files);

// At Continue in the files dialog: every entry not yet selected takes the
// state of its check box.
void applyCheckBoxes(FileTable& files, const std::array<bool, kMaxFiles>& checked);

}  // namespace installer

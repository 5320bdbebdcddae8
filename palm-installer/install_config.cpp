/*
 * Reads the installer's configuration line by line and turns its FILES section into dialog content
 * and a file table. OpenConfiguration picks the source and hands its open file to a ConfigStream,
 * whose readByte hides the difference between a package entry and a text file. ReadConfigLine
 * builds lines from those bytes, and the other readers go through it, so they share one reading
 * position. ReadFileItems fills the table and the dialog items in step; applyCheckBoxes later
 * merges the user's choices by the same index.
 */
#include "install_config.h"

#include <cctype>
#include <utility>

#include "archive.h"

namespace installer {

namespace {

constexpr int kEndOfText = 0x1A;

void trimLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
}

// Accepts a carriage return behind the dot because a package entry keeps its "\r\n", while a text
// file's pair arrives as "\n". A line such as ".abc" is ordinary text.
bool isDotLine(const std::string& line) {
    return line.size() >= 2 && line[0] == '.' && (line[1] == '\r' || line[1] == '\n');
}

}  // namespace

bool FileTable::add(std::string sourceName, bool selected) {
    if (entries.size() >= kMaxFiles) return false;
    if (sourceName.size() > kMaxSourceName) sourceName.resize(kMaxSourceName);
    entries.push_back({std::move(sourceName), selected});
    return true;
}

ConfigStream::ConfigStream(std::FILE* file, std::uint64_t start, std::optional<std::uint64_t> end, bool text) noexcept
    : m_file(file), m_position(start), m_end(end), m_text(text) {}

// The source is left without a file, so its destructor closes nothing and its reads report the end
// of input.
ConfigStream::ConfigStream(ConfigStream&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)),
      m_position(other.m_position),
      m_end(other.m_end),
      m_text(other.m_text) {}

ConfigStream& ConfigStream::operator=(ConfigStream&& other) noexcept {
    // Without this test, assigning a stream to itself would close the file it still needs.
    if (this != &other) {
        if (m_file) std::fclose(m_file);
        m_file = std::exchange(other.m_file, nullptr);
        m_position = other.m_position;
        m_end = other.m_end;
        m_text = other.m_text;
    }
    return *this;
}

ConfigStream::~ConfigStream() {
    if (m_file) std::fclose(m_file);
}

// Positions are offsets in the underlying file, for a package entry too, not offsets within the
// entry. A failed seek leaves the recorded position unchanged.
void ConfigStream::seek(std::uint64_t position) {
    if (std::fseek(m_file, static_cast<long>(position), SEEK_SET) == 0) m_position = position;
}

int ConfigStream::readByte() {
    // A configuration held in the package ends with its entry: the bytes
    // behind it belong to other files.
    if (!m_file || (m_end && m_position >= *m_end)) return EOF;
    const int c = std::fgetc(m_file);
    if (c == EOF) return EOF;
    if (m_text) {
        if (c == kEndOfText) {
            std::ungetc(c, m_file);  // stays the end for every later read
            return EOF;
        }
        if (c == '\r') {
            const int next = std::fgetc(m_file);
            if (next == '\n') {
                // Both bytes count, though one is returned, so that tell() stays a true file
                // offset: after "a\r\n" from offset 0 it is 3.
                m_position += 2;
                return '\n';
            }
            // A lone carriage return is passed on as it is, and the byte behind it is kept for the
            // next read.
            if (next != EOF) std::ungetc(next, m_file);
        }
    }
    ++m_position;
    return c;
}

std::optional<std::string> ConfigStream::ReadConfigLine(std::size_t limit) {
    std::string line;
    // With a limit of 5, "abcdef\n" comes back as "abcd" and then "ef\n".
    while (line.size() + 1 < limit) {
        const int c = readByte();
        if (c == EOF) break;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    // The line feed is kept in the line, so a blank line is "\n" and an empty string can only mean
    // that nothing was read. Callers may therefore look at the first byte without a check.
    if (line.empty()) return std::nullopt;
    return line;
}

std::optional<ConfigStream> OpenConfiguration(const std::string& name, const std::optional<std::string>& ownExecutable) {
    if (ownExecutable) {
        if (std::optional<ArchiveEntry> entry = FindArchiveEntry(*ownExecutable, name)) {
            const auto start = static_cast<std::uint64_t>(entry->contentOffset());
            // An entry of 50 bytes at offset 1000 ends at 1050, the first offset not read. The
            // file must be released from the entry, whose destructor would otherwise close it.
            const std::uint64_t end = start + entry->size();
            return ConfigStream(entry->release(), start, end, false);
        }
    }
    // Read in binary and translated here, so that every system reads a text
    // file as Windows does.
    if (std::FILE* file = std::fopen(name.c_str(), "rb")) return ConfigStream(file, 0, std::nullopt, true);
    return std::nullopt;
}

bool isHeader(std::string_view line, std::string_view header) {
    if (line.size() < header.size()) return false;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != std::toupper(static_cast<unsigned char>(header[i])))
            return false;
    return true;
}

// A blank line gives its line end, not an empty string, so it differs from the end of the input.
std::string StepLine(ConfigStream* config) {
    if (!config) return {};
    return config->ReadConfigLine(kTextLineLimit).value_or(std::string());
}

std::string ReadTextBlock(ConfigStream& config) {
    std::string text;
    while (std::optional<std::string> line = config.ReadConfigLine(kTextLineLimit)) {
        if (isDotLine(*line)) break;
        trimLineEnd(*line);
        text += *line;
        text += "\r\n";
    }
    return text;
}

bool FilesDialogContent::showsAnyItem() const {
    for (const FileItemView& item : items)
        if (item.field != ItemField::Hidden) return true;
    return false;
}

FilesDialogContent ReadFileItems(ConfigStream& config, FileTable& files) {
    files.entries.clear();
    FilesDialogContent content;
    for (std::size_t k = 0; k < kMaxFiles; ++k) {
        // Taken before the line is read, since a line without a marker has to be given back to
        // ReadTextBlock.
        const std::uint64_t position = config.tell();
        std::optional<std::string> line = config.ReadConfigLine(kTextLineLimit);
        if (!line) break;
        const char marker = (*line)[0];
        if (marker != '+' && marker != '-' && marker != '*' && marker != '!') {
            config.seek(position);  // read again as the description's first line
            break;
        }
        FileTableEntry entry;
        FileItemView& view = content.items[k];
        switch (marker) {
            case '*':
                // Items without a check box are selected here; "+" and "-" items stay unselected
                // until applyCheckBoxes runs.
                entry.Selected = true;
                view.field = ItemField::Text;
                break;
            case '!':
                entry.Selected = true;
                break;
            default:
                view.field = ItemField::CheckBox;
                view.checked = marker == '+';
                break;
        }
        if (marker != '!') {
            trimLineEnd(*line);
            view.caption = line->substr(1);
        }
        // The name is on the line behind the marker line and still carries its line end, which
        // InstallFile strips. At the end of the input the name is empty.
        entry.SourceName = config.ReadConfigLine(kFileNameLineLimit).value_or(std::string());
        files.entries.push_back(std::move(entry));
    }
    content.description = ReadTextBlock(config);
    return content;
}

// Only turns selections on: items marked "*" or "!" have no check box, so their value in the array
// is ignored.
void applyCheckBoxes(FileTable& files, const std::array<bool, kMaxFiles>& checked) {
    for (std::size_t k = 0; k < files.entries.size() && k < kMaxFiles; ++k)
        if (!files.entries[k].Selected) files.entries[k].Selected = checked[k];
}

}  // namespace installer

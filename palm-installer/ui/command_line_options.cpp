/*
 * Turns the raw command line into options, applies them to the installer's state and runs the
 * build commands on a console. Parsing only collects tokens and checks no limits; those are
 * applied when the options are copied into the state, where each excess is reported. The two build
 * commands go straight from the parsed options to the archive functions and don't touch the state.
 */
#include "command_line_options.h"

#include "archive.h"
#include "install_reporter.h"
#include "palm_users.h"

namespace installer {

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads one token from `line` at `pos` and moves `pos` behind it.
std::string readToken(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos < line.size() && line[pos] == '"') {
        // Blanks inside the quotes belong to the token, and `pos` ends behind the closing quote so
        // that a second token can follow.
        const std::size_t begin = pos + 1;
        const std::size_t close = line.find('"', begin);
        if (close == std::string_view::npos) {
            pos = line.size();
            return std::string(line.substr(begin));
        }
        pos = close + 1;
        return std::string(line.substr(begin, close - begin));
    }
    // Only blanks and tabs were skipped above, so a line break right behind an option yields an
    // empty token.
    const std::size_t begin = pos;
    while (pos < line.size() && !isWhiteSpace(line[pos])) ++pos;
    return std::string(line.substr(begin, pos - begin));
}

// The offsets just behind every occurrence of `option` in `line`, in order.
std::vector<std::size_t> optionPositions(std::string_view line, std::string_view option) {
    std::vector<std::size_t> positions;
    // The search goes on one character further and doesn't skip the option's token, so an option's
    // text inside another token is found as well.
    for (std::size_t at = line.find(option); at != std::string_view::npos;
         at = line.find(option, at + 1)) {
        positions.push_back(at + option.size());
    }
    return positions;
}

std::optional<std::string> firstToken(std::string_view line, std::string_view option) {
    const std::size_t at = line.find(option);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t pos = at + option.size();
    return readToken(line, pos);
}

}  // namespace

CommandLineOptions readCommandLine(std::string_view line) {
    CommandLineOptions options;
    options.configName = firstToken(line, " -s");
    // `pos` is a copy of the stored offset; that readToken moves it has no effect on the list.
    for (std::size_t pos : optionPositions(line, " -u")) options.users.push_back(readToken(line, pos));
    for (std::size_t pos : optionPositions(line, " -f")) options.files.push_back(readToken(line, pos));
    options.stripPath = firstToken(line, " -r");
    if (const std::size_t at = line.find(" -a"); at != std::string_view::npos) {
        std::size_t pos = at + 3;
        // Both tokens are read with the same `pos`, so the second starts where the first ended. At
        // the line's end the missing ones are empty.
        AppendCommand append;
        append.executablePath = readToken(line, pos);
        append.inputPath = readToken(line, pos);
        options.append = std::move(append);
    }
    return options;
}

void copyOptionsIntoState(const CommandLineOptions& options, InstallerState& state, std::string& configName,
                          std::ostream& diagnostics) {
    // Without "-s" the caller's name stays as it was.
    if (options.configName) configName = *options.configName;
    for (const std::string& user : options.users) {
        // Checked before adding, so the message comes once, at the first name that finds no room.
        if (state.TargetUsers.size() >= kMaxUsers) {
            diagnostics << "palm-installer: more than " << kMaxUsers << " \"-u\" options; only the first "
                        << kMaxUsers << " are used\n";
            break;
        }
        // Only reports the excess; the cutting itself happens in addTargetUser.
        if (user.size() > kMaxTargetName) {
            diagnostics << "palm-installer: the user name \"" << user << "\" is longer than " << kMaxTargetName
                        << " characters and is cut to them\n";
        }
        state.addTargetUser(user);
    }
    for (const std::string& file : options.files) {
        if (state.Files.entries.size() >= kMaxFiles) {
            diagnostics << "palm-installer: more than " << kMaxFiles << " \"-f\" options; only the first "
                        << kMaxFiles << " are used\n";
            break;
        }
        if (file.size() > kMaxSourceName) {
            diagnostics << "palm-installer: the file name \"" << file << "\" is longer than " << kMaxSourceName
                        << " characters and is cut to them\n";
        }
        state.Files.add(file, true);
    }
}

namespace {

// The build commands' reporter on a console: message boxes become lines.
class ConsoleReporter : public InstallReporter {
public:
    // Keeps a reference, so the stream must outlive the reporter.
    explicit ConsoleReporter(std::ostream& out) : m_out(out) {}
    void showStatus(const std::string&) override {}
    void setCopyText(const std::string&) override {}
    void stepProgress() override {}
    void showMessage(const std::string& text, const std::string& caption) override {
        m_out << "palm-installer: " << caption << ": " << text << '\n';
    }
    void pumpMessages() override {}

private:
    std::ostream& m_out;
};

}  // namespace

int runBuildCommandsOnConsole(const CommandLineOptions& options, std::ostream& messages) {
    if (options.stripPath) StripArchive(*options.stripPath);
    // A run that only strips ends here with exit code 0.
    if (!options.append) return 0;
    ConsoleReporter reporter(messages);
    return AppendArchiveEntry(options.append->executablePath, options.append->inputPath, reporter) ? 0 : 1;
}

}  // namespace installer

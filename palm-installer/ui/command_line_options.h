#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

struct InstallerState;

// The "-a" build command: append `inputPath` as an entry to `executablePath`.
struct AppendCommand {
    std::string executablePath;
    std::string inputPath;
};

// What the installer's command line asks for, before any of it is applied.
struct CommandLineOptions {
    std::optional<std::string> configName;  // " -s": the first one
    std::vector<std::string> users;         // " -u": every one, in order
    std::vector<std::string> files;         // " -f": every one, in order
    std::optional<std::string> stripPath;   // " -r": the first one
    std::optional<AppendCommand> append;    // " -a": the first one

    bool hasBuildCommand() const { return stripPath.has_value() || append.has_value(); }
};

// Reads the whole command line, program path included. Each option is the
// three characters blank, hyphen, lower-case letter, found wherever it stands
// (also inside a quoted path). Its tokens follow it: blanks and tabs are
// skipped; a token that begins with a double quote runs to the next double
// quote (or the line's end) without the quotes, any other token to the next
// white space.
CommandLineOptions readCommandLine(std::string_view line);

// Copies the "-s", "-u" and "-f" options into the installer's state: the
// configuration name, the target users and the file table (files selected).
// What doesn't fit the fixed tables (more than 25 users, more than six files)
// is dropped, and names longer than their fields are cut; each such case is
// told in a line on `diagnostics`.
void copyOptionsIntoState(const CommandLineOptions& options, InstallerState& state, std::string& configName,
                          std::ostream& diagnostics);

// Runs the build commands of `options` without any window, for a run without
// a display: "-r" strips, then "-a" appends. A failure of the append is told
// in one line "palm-installer: Append Error: <text>" on `messages`. Returns
// the exit code: 1 when the append failed, else 0.
int runBuildCommandsOnConsole(const CommandLineOptions& options, std::ostream& messages);

}  // namespace installer

// The installer's command line: the joined argument line of the platform
// layer, the options found in it, and their copy into the fixed tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line_options.h"
#include "palm_users.h"
#include "platform/command_line.h"

namespace installer {
namespace {

// Seven arguments go in. The path and the user name hold a blank and get quotes, a tab counts as
// white space too, and the empty argument becomes a pair of quotes so that it keeps its place in
// the line.
TEST(PlatformCommandLine, JoinsArgumentsAndQuotesThoseWithWhiteSpace) {
    const char* argv[] = {"/opt/my apps/palm-installer", "-u", "Alice Smith", "-f", "a.prc", "", "tab\there"};
    EXPECT_EQ(platform::commandLine(7, argv),
              "\"/opt/my apps/palm-installer\" -u \"Alice Smith\" -f a.prc \"\" \"tab\there\"");
}

// One line and everything readCommandLine is to find in it. An optional without a value means the
// option does not occur, which differs from an option that occurs with an empty token.
struct LineCase {
    const char* name;
    const char* line;
    std::optional<std::string> configName;
    std::vector<std::string> users;
    std::vector<std::string> files;
    std::optional<std::string> stripPath;
    std::optional<std::pair<std::string, std::string>> append;
};

// The cases pin down a search through the raw line, not a split into arguments. An option is a
// blank, a dash and its letter wherever they stand, even inside the unquoted program path, and its
// token may follow directly: "-fone.prc", a tab and "two.prc" give the file one.prc and nothing
// for the rest.
TEST(ReadCommandLine, FindsOptionsAndTheirTokens) {
    using P = std::pair<std::string, std::string>;
    const LineCase cases[] = {
        {"nothing", "installer.exe", {}, {}, {}, {}, {}},
        {"config name", "installer.exe -s setup.ini", "setup.ini", {}, {}, {}, {}},
        {"only the first -s counts", "installer.exe -s one.ini -s two.ini", "one.ini", {}, {}, {}, {}},
        {"every -u and -f in order", "inst -u Bob -f a.prc -u \"Mary Ann\" -f  \t b.pdb",
         {}, {"Bob", "Mary Ann"}, {"a.prc", "b.pdb"}, {}, {}},
        {"a token runs to white space", "inst -fone.prc\ttwo.prc", {}, {}, {"one.prc"}, {}, {}},
        {"a quote runs to the line's end when not closed", "inst -u \"Alice Smith", {}, {"Alice Smith"}, {}, {}, {}},
        {"quoted first token of -a with a second behind it", "inst -a \"C:\\my dir\\pkg.exe\" install.ini",
         {}, {}, {}, {}, P{"C:\\my dir\\pkg.exe", "install.ini"}},
        {"second -a token directly behind the quote", "inst -a \"pkg.exe\"data.prc", {}, {}, {}, {}, P{"pkg.exe", "data.prc"}},
        {"-a without its second token", "inst -a pkg.exe", {}, {}, {}, {}, P{"pkg.exe", ""}},
        {"strip and append both, in any order", "inst -a pkg.exe x.ini -r pkg.exe",
         {}, {}, {}, "pkg.exe", P{"pkg.exe", "x.ini"}},
        {"a blank and -f inside the program path", "C:\\Program Files\\my -finstaller\\inst.exe",
         {}, {}, {"installer\\inst.exe"}, {}, {}},
        {"options are case-sensitive and need the blank", "inst -U Bob -F x.prc\t-u Eve x-u", {}, {}, {}, {}, {}},
        {"an option at the line's end has an empty token", "inst -u", {}, {""}, {}, {}, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineOptions options = readCommandLine(c.line);
        EXPECT_EQ(options.configName, c.configName);
        EXPECT_EQ(options.users, c.users);
        EXPECT_EQ(options.files, c.files);
        EXPECT_EQ(options.stripPath, c.stripPath);
        // Both sides must agree on presence before the two paths are compared, since the lines
        // below read through both optionals.
        ASSERT_EQ(options.append.has_value(), c.append.has_value());
        if (options.append) {
            EXPECT_EQ(options.append->executablePath, c.append->first);
            EXPECT_EQ(options.append->inputPath, c.append->second);
        }
        // Either of -a and -r makes a build command; -s, -u and -f do not count.
        EXPECT_EQ(options.hasBuildCommand(), c.stripPath.has_value() || c.append.has_value());
    }
}

TEST(CopyOptionsIntoState, FillsTheTablesAndCutsWhatDoesNotFitWithALine) {
    // The first four characters are the program name "inst". They are cut off again by substr(4)
    // below, so that these options can follow the long names in one line.
    std::string line = "inst -s other.ini";
    for (int i = 0; i < 27; ++i) line += " -u user" + std::to_string(i);
    for (int i = 0; i < 7; ++i) line += " -f file" + std::to_string(i) + ".prc";
    // 120 characters are over the limit of 99 for a user and 300 over the 254 for a file, so both
    // names must come out cut.
    const std::string longUser(120, 'u');
    const std::string longFile(300, 'f');

    // Long names come first so that they are within the tables.
    const std::string input = "inst -u " + longUser + " -f " + longFile + line.substr(4);
    InstallerState state;
    std::string configName = "Install.ini";
    std::ostringstream diagnostics;
    copyOptionsIntoState(readCommandLine(input), state, configName, diagnostics);

    EXPECT_EQ(configName, "other.ini");
    ASSERT_EQ(state.TargetUsers.size(), kMaxUsers);
    EXPECT_EQ(state.TargetUsers[0], std::string(kMaxTargetName, 'u'));
    EXPECT_EQ(state.TargetUsers[1], "user0");
    // The long name holds place 0, so userN stands at N + 1: the 25 places end with user23, and
    // user24 to user26 are dropped. In the same way the six file places end with file4.prc.
    EXPECT_EQ(state.TargetUsers[24], "user23");
    ASSERT_EQ(state.Files.entries.size(), kMaxFiles);
    EXPECT_EQ(state.Files.entries[0].SourceName, std::string(kMaxSourceName, 'f'));
    EXPECT_EQ(state.Files.entries[5].SourceName, "file4.prc");
    for (const FileTableEntry& entry : state.Files.entries) EXPECT_TRUE(entry.Selected);

    const std::string told = diagnostics.str();
    EXPECT_NE(told.find("is longer than 99 characters and is cut"), std::string::npos) << told;
    EXPECT_NE(told.find("is longer than 254 characters and is cut"), std::string::npos) << told;
    EXPECT_NE(told.find("more than 25 \"-u\" options; only the first 25 are used"), std::string::npos) << told;
    EXPECT_NE(told.find("more than 6 \"-f\" options; only the first 6 are used"), std::string::npos) << told;
    // One line for each kind of loss, not for each lost option: three users and two files are
    // surplus here, yet they add one line apiece to the two about cut names.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 4) << told;
}

// The default configuration name is the caller's: a line without -s leaves the string as it was
// passed in.
TEST(CopyOptionsIntoState, LeavesTheDefaultsWithoutOptions) {
    InstallerState state;
    std::string configName = "Install.ini";
    std::ostringstream diagnostics;
    copyOptionsIntoState(readCommandLine("inst"), state, configName, diagnostics);
    EXPECT_EQ(configName, "Install.ini");
    EXPECT_TRUE(state.TargetUsers.empty());
    EXPECT_TRUE(state.Files.entries.empty());
    EXPECT_EQ(diagnostics.str(), "");
}

}  // namespace
}  // namespace installer

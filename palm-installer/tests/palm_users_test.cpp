/*
 * Checks how Palm Desktop users are found, how their folders get names, how files are copied into
 * their install folders, and how the registry marks a user for an install. The fixture builds a
 * real folder tree and a file-backed registry in a temporary folder, so the code under test runs
 * on actual files. A typical test puts the palm path into the registry, adds user folders and
 * "users.dat", scans them into an InstallerState and then installs from that state. A
 * RecordingReporter turns the calls it gets into text lines, which lets the tests compare order
 * and counts as well as the resulting files and flags.
 */
#include "palm_users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "archive.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "test_env.h"
#include "test_support.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testing::entryBytes;
using testing::le16;
using testing::readFile;
using testing::RecordingReporter;
using testing::TempFolder;
using testing::writeFile;

// The length is passed because a string built from the bare literal would end at the first zero
// byte. These are the four little-endian bytes of the number 1, the form in which a set install
// flag is read back.
const std::string kOne("\x01\x00\x00\x00", 4);

// How "users.dat" holds one user: the number five bytes in front of the
// name, a zero byte and the name's length, then the folder's name.
std::string userRecord(std::int16_t number, const std::string& name, const std::string& folder) {
    // Two number bytes, the filler, the zero byte and the length byte add up to the five bytes in
    // front of the name. userRecord(3, "Jane Jones", "JonesJ") gives 03 00 7F 00 0A, the name, 06,
    // the folder, 01 02. A negative number goes through its unsigned form, so -1 is written as FF
    // FF. Each length must fit one byte.
    return le16(static_cast<std::uint16_t>(number)) + "\x7f" + std::string(1, '\0') +
           static_cast<char>(name.size()) + name + static_cast<char>(folder.size()) + folder + "\x01\x02";
}

// The count of 8 keeps the three zero bytes at the end, which the literal alone would lose.
const std::string kUsersHeader = std::string("HSUD\x02\x00\x00\x00", 8);

// A Palm Desktop folder and a file registry in a temporary folder; the
// current folder is a work folder beside them, for loose files.
class PalmUsersTest : public ::testing::Test {
protected:
    // The old current folder has to be noted before the change, since TearDown returns to it. The
    // work folder must exist before it can become the current one.
    void SetUp() override {
        palm = temp.path() / "Palm Desktop";
        work = temp.path() / "work";
        fs::create_directories(palm);
        fs::create_directories(work);
        registry.emplace(temp.path().string());
        previousFolder = fs::current_path();
        fs::current_path(work);
    }
    // Runs before the members are destroyed. The process has to leave the work folder first,
    // because some systems refuse to remove a folder that is the current one, and the registry is
    // closed while its folder still exists.
    void TearDown() override {
        fs::current_path(previousFolder);
        registry.reset();
    }

    void setString(std::string_view path, const std::string& text) {
        // A failed ASSERT only leaves this helper; the calling test goes on, and the streamed path
        // tells which value was not written.
        ASSERT_TRUE(WriteRegistryValue(path, text, platform::kRegSz)) << path;
    }
    // Returns the install folder inside the user's folder, the place where copied files are
    // expected, and not the user's folder itself.
    fs::path addUserFolder(const std::string& folder, const std::string& installDir = "Install") {
        fs::create_directories(palm / folder / installDir);
        return palm / folder / installDir;
    }
    void writeUsers(const std::string& records) { writeFile(palm / "users.dat", kUsersHeader + records); }
    std::optional<std::string> installFlag(int number) {
        // The flag's value name is "Install" with the user's number in decimal, so user 3 is
        // looked up as "Install3". A flag that was never written comes back as nullopt.
        return ReadRegistryValue(std::string(kHotSyncKey) + "\\Install" + std::to_string(number), 4);
    }
    InstallerState scan(RecordingReporter& reporter) {
        InstallerState state;
        FindPalmUsers(state, reporter);
        return state;
    }
    // The reporter is dropped with its events, so the status lines and pauses of the scan don't
    // count in a test that later checks an install with its own reporter.
    InstallerState scan() {
        RecordingReporter reporter;
        return scan(reporter);
    }
    const PalmUser& userNamed(const InstallerState& state, const std::string& name) {
        const auto it = std::find_if(state.UserTable.begin(), state.UserTable.end(),
                                     [&](const PalmUser& u) { return u.UserName == name; });
        EXPECT_NE(it, state.UserTable.end()) << name;
        return *it;
    }
    static std::vector<std::string> sortedNames(const InstallerState& state) {
        // Folder iteration has no fixed order, so the names are sorted before they are compared.
        std::vector<std::string> names;
        for (const PalmUser& user : state.UserTable) names.push_back(user.UserName);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first and therefore destroyed last, after the registry that keeps its file in this
    // folder.
    TempFolder temp;
    // Optional so that a test can replace the registry with a new one between its cases.
    std::optional<suite_test::PrivateRegistry> registry;
    fs::path palm;
    fs::path work;
    fs::path previousFolder;
};

TEST_F(PalmUsersTest, UsersAreTheFoldersWithAnInstallFolderNamedFromUsersDat) {
    setString(kPalmPathValue, palm.string());
    // JonesJ gets a record in "users.dat" and appears under the name given there. SmithA has none
    // and appears under its folder name.
    const fs::path jones = addUserFolder("JonesJ");
    const fs::path smith = addUserFolder("SmithA");
    // Neither this folder, which lacks an "Install" entry, nor the plain file beside it may turn
    // up as a user.
    fs::create_directories(palm / "NoInstall" / "Other");
    writeFile(palm / "notes.txt", "a file is no user");
    fs::create_directories(palm / "FileInstall");
    writeFile(palm / "FileInstall" / "Install", "");  // something of that name is enough
    writeUsers(userRecord(3, "Jane Jones", "JonesJ"));

    RecordingReporter reporter;
    const InstallerState state = scan(reporter);
    EXPECT_EQ(state.PalmFolder, palm.string());
    EXPECT_EQ(state.InstallDirName, "Install");
    EXPECT_EQ(sortedNames(state), (std::vector<std::string>{"FileInstall", "Jane Jones", "SmithA"}));
    EXPECT_EQ(userNamed(state, "Jane Jones").InstallFolder, jones.string());
    EXPECT_EQ(userNamed(state, "SmithA").InstallFolder, smith.string());
    std::vector<std::string> found = reporter.only("status");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"status: Found user 'FileInstall'", "status: Found user 'Jane Jones'",
                                               "status: Found user 'SmithA'"}));
    EXPECT_EQ(reporter.only("pause"), std::vector<std::string>(3, "pause 200"));
    EXPECT_EQ(reporter.events[1], "pause 200");  // each user's pause follows its status line

    // Without the file each user falls back to the folder name, so "Jane Jones" is now listed as
    // "JonesJ".
    fs::remove(palm / "users.dat");
    EXPECT_EQ(sortedNames(scan()), (std::vector<std::string>{"FileInstall", "JonesJ", "SmithA"}));
}

TEST_F(PalmUsersTest, RegistryValuesChooseTheFolders) {
    const std::string conduit1(kConduitKey1);
    const std::string conduit2(kConduitKey2);
    // "PALM" in a value stands for the real folder, which is known only at run time. The install
    // folder's name comes from the Directory value of a conduit whose Module is a known name in
    // the right case; otherwise it stays "Install". The cases sit on both sides of the limits: a
    // directory name of 39 bytes is used and one of 40 is not, and a first Path of 512 bytes gives
    // way to the second.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> values;
        std::string installDirName;
    } cases[] = {
        {"no conduit", {{std::string(kPalmPathValue), "PALM"}}, "Install"},
        {"the second Path", {{std::string(kPalmPathValue2), "PALM"}}, "Install"},
        {"conduit 1", {{std::string(kPalmPathValue), "PALM"}, {conduit1 + "\\Module", "inscn20.dll"},
                       {conduit1 + "\\Directory", "Inbox"}}, "Inbox"},
        {"a module name is compared with its case",
         {{std::string(kPalmPathValue), "PALM"}, {conduit1 + "\\Module", "INSCN20.DLL"},
          {conduit1 + "\\Directory", "Inbox"}, {conduit2 + "\\Module", "inscn.dll"}, {conduit2 + "\\Directory", "Queue"}},
         "Queue"},
        {"conduit 1 without its directory", {{std::string(kPalmPathValue), "PALM"}, {conduit1 + "\\Module", "inscn"}},
         "Install"},
        {"a directory name longer than 39 bytes",
         {{std::string(kPalmPathValue), "PALM"}, {conduit1 + "\\Module", "inscn"},
          {conduit1 + "\\Directory", std::string(40, 'd')}},
         "Install"},
        {"the longest directory name", {{std::string(kPalmPathValue), "PALM"}, {conduit2 + "\\Module", "inscn"},
                                        {conduit2 + "\\Directory", std::string(39, 'd')}}, std::string(39, 'd')},
        {"a first Path longer than 511 bytes",
         {{std::string(kPalmPathValue), std::string(512, 'p')}, {std::string(kPalmPathValue2), "PALM"}}, "Install"},
    };
    for (const auto& c : cases) {
        // Each case needs an empty registry. A Directory value of "Inbox" left by an earlier case
        // would spoil "conduit 1 without its directory", which expects "Install".
        registry.reset();
        registry.emplace(temp.path().string());
        for (const auto& [path, text] : c.values) setString(path, text == "PALM" ? palm.string() : text);
        RecordingReporter reporter;
        const InstallerState state = scan(reporter);
        EXPECT_EQ(state.PalmFolder, palm.string()) << c.what;
        EXPECT_EQ(state.InstallDirName, c.installDirName) << c.what;
        // The palm folder has no user folders in this test. Finding no users is not reported as an
        // error as long as the palm folder itself is found.
        EXPECT_TRUE(reporter.only("message").empty()) << c.what;
    }
}

TEST_F(PalmUsersTest, WithoutAPalmFolderThereAreNoUsers) {
    // With a user folder in place, an empty table can only come from the missing path.
    addUserFolder("JonesJ");
    // The first case writes no value at all; the second writes 512 bytes, one more than the
    // longest path that is accepted.
    for (const std::string& path : {std::string(), std::string(511, 'p') + "x"}) {
        // Deleting the registry's file clears what an earlier pass wrote. Removing a file that
        // isn't there is no error.
        fs::remove(temp.path() / "registry");
        if (!path.empty()) setString(kPalmPathValue, path);
        RecordingReporter reporter;
        const InstallerState state = scan(reporter);
        EXPECT_TRUE(state.UserTable.empty());
        EXPECT_EQ(reporter.events,
                  std::vector<std::string>{"message [Registry Error]: Cannot locate a path to the Palm folder"});
    }
}

TEST_F(PalmUsersTest, OnlyTheFirst25UserFoldersAreListed) {
    setString(kPalmPathValue, palm.string());
    // One folder more than the table holds. Which one is left out depends on the order of the
    // folder iteration, so only the counts are checked.
    for (int i = 0; i < 26; ++i) addUserFolder("User" + std::to_string(i));
    RecordingReporter reporter;
    const InstallerState state = scan(reporter);
    EXPECT_EQ(state.UserTable.size(), 25u);
    EXPECT_EQ(reporter.only("status").size(), 25u);
}

TEST_F(PalmUsersTest, UserNamesFromUsersDat) {
    InstallerState state;
    state.PalmFolder = palm.string();
    // The name is looked up backwards from the folder's mention in the file, and the folder name
    // itself is the answer when nothing usable stands in front. In the zero byte case "Empty" is
    // joined on separately because its "E" is a hexadecimal digit and would otherwise become part
    // of the \x05 escape.
    const struct {
        const char* what;
        std::string records;
        std::string folder;
        std::string name;
    } cases[] = {
        {"a listed folder", userRecord(1, "Jane Jones", "JonesJ"), "JonesJ", "Jane Jones"},
        {"the search keeps letter case", userRecord(1, "Jane Jones", "JonesJ"), "jonesj", "jonesj"},
        {"a folder not listed", userRecord(1, "Jane Jones", "JonesJ"), "SmithA", "SmithA"},
        {"the last mention counts", userRecord(1, "Old Name", "JonesJ") + userRecord(2, "New Name", "JonesJ"),
         "JonesJ", "New Name"},
        {"a long name is cut to its field", userRecord(1, std::string(60, 'n'), "LongN"), "LongN",
         std::string(kMaxUserName, 'n')},
        {"a zero byte right in front is no name", std::string("\0\x05", 2) + "Empty", "Empty", "Empty"},
        {"a long folder name is cut too", "", std::string(60, 'f'), std::string(kMaxUserName, 'f')},
    };
    for (const auto& c : cases) {
        // Replaces the whole file, so no record of an earlier case is left to be found.
        writeUsers(c.records);
        EXPECT_EQ(UserNameForFolder(state, c.folder), c.name) << c.what;
    }
    // Without a name in front of the folder's, the scan stops at the file's start.
    writeFile(palm / "users.dat", "abcdef\x05Jones");
    // The name normally starts behind a zero byte and a length byte. Here "a" and "b" take the
    // place of those two at the file's start, which leaves "cdef".
    EXPECT_EQ(UserNameForFolder(state, "Jones"), "cdef");
    fs::remove(palm / "users.dat");
    EXPECT_EQ(UserNameForFolder(state, "JonesJ"), "JonesJ");
}

TEST_F(PalmUsersTest, DestinationNamesAreMadeSafe) {
    const PalmUser user{"Jane", "/palm/JonesJ/Install"};
    // The folder part is dropped at either kind of slash, the extension is replaced according to
    // isPrc, quotes vanish and other unusual characters become "_". For "C:\files\v1.2 app.prc"
    // that leaves "v1.2 app.prc", then "v1.2 app", then "v1_2_app" and finally "v1_2_app.prc".
    // When nothing stands in front of the extension, as in ".prc", the result is the bare install
    // folder.
    const struct {
        const char* source;
        bool isPrc;
        const char* destination;
    } cases[] = {
        {"Movie Doc.PRC", true, "/palm/JonesJ/Install/Movie_Doc.prc"},
        {"notes.txt", false, "/palm/JonesJ/Install/notes.pdb"},
        {"C:\\files\\v1.2 app.prc", true, "/palm/JonesJ/Install/v1_2_app.prc"},
        {"../../etc/passwd", false, "/palm/JonesJ/Install/passwd.pdb"},
        {"\"quoted\".pdb", false, "/palm/JonesJ/Install/quoted.pdb"},
        {"\xdcn\xef.prc", true, "/palm/JonesJ/Install/_n_.prc"},
        {"100%.pdb", false, "/palm/JonesJ/Install/100_.pdb"},
        {".prc", true, "/palm/JonesJ/Install"},
    };
    for (const auto& c : cases) {
        // The expectations are written with "/"; the folder and the name are joined with the system's separator.
        std::string destination = c.destination;
        // The separator stands right behind the folder, at the index equal to its length. The bare
        // folder has no character there to replace, so it is left out.
        if (destination != user.InstallFolder) destination[user.InstallFolder.size()] = platform::pathSeparator();
        EXPECT_EQ(BuildDestinationPath(user, c.source, c.isPrc), destination) << c.source;
    }
}

TEST_F(PalmUsersTest, InstallFileCopiesLooseFilesUnderSafeNames) {
    const fs::path folder = addUserFolder("JonesJ");
    InstallerState state;
    state.PalmFolder = palm.string();
    const PalmUser user{"Jane Jones", folder.string()};
    // White space at the end of a table name is trimmed in the entry itself, while blanks inside
    // it stay and are changed only in the installed name. A "prc" extension is recognized in any
    // letter case; the other names here become ".pdb".
    const struct {
        std::string source;      // as the table holds it
        std::string file;        // the loose file in the current folder
        std::string trimmed;     // the table's name afterwards
        std::string installed;   // the name in the install folder
    } cases[] = {
        {"Movie Doc.PRC\n", "Movie Doc.PRC", "Movie Doc.PRC", "Movie_Doc.prc"},
        {"notes.txt", "notes.txt", "notes.txt", "notes.pdb"},
        {"data.pdb \t\r\n", "data.pdb", "data.pdb", "data.pdb"},
        {"sub/app.Prc", "sub/app.Prc", "sub/app.Prc", "app.prc"},
    };
    fs::create_directories(work / "sub");
    for (const auto& c : cases) {
        // The content names its file, so a copy of the wrong file would be noticed.
        writeFile(work / c.file, "content of " + c.file);
        FileTableEntry entry{c.source, true};
        RecordingReporter reporter;
        EXPECT_TRUE(InstallFile(state, user, entry, reporter)) << c.file;
        EXPECT_EQ(entry.SourceName, c.trimmed);
        EXPECT_EQ(readFile(folder / c.installed), "content of " + c.file) << c.file;
        const std::string destination = (folder / c.installed).string();
        // The whole list is compared: one copy text with the trimmed name and the full
        // destination, then one pause, and nothing else.
        EXPECT_EQ(reporter.events, (std::vector<std::string>{"copy: Copying '" + c.trimmed +
                                                                 "' to user 'Jane Jones'\n\n(" + destination + ")...",
                                                             "pause 1000"}));
    }
    // Four cases leave exactly four files, so no temporary or doubly named file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 4);
}

TEST_F(PalmUsersTest, APackageEntryIsPreferredOverALooseFile) {
    const fs::path folder = addUserFolder("JonesJ");
    writeFile(work / "App.prc", "loose file");
    // The entry stands behind two leading bytes that play the program's part. Its name is
    // "app.prc" while the table says "App.prc", so the search in the package has to ignore case;
    // the installed file keeps the table's spelling.
    writeFile(temp.path() / "setup.exe", "MZ" + entryBytes("from the package", "app.prc"));
    InstallerState state;
    state.OwnExecutable = (temp.path() / "setup.exe").string();
    FileTableEntry entry{"App.prc", true};
    RecordingReporter reporter;
    ASSERT_TRUE(InstallFile(state, PalmUser{"Jane", folder.string()}, entry, reporter));
    EXPECT_EQ(readFile(folder / "App.prc"), "from the package");

    // Not in the package: the loose file is taken.
    writeFile(work / "Other.pdb", "loose other");
    FileTableEntry other{"Other.pdb", true};
    ASSERT_TRUE(InstallFile(state, PalmUser{"Jane", folder.string()}, other, reporter));
    EXPECT_EQ(readFile(folder / "Other.pdb"), "loose other");
}

TEST_F(PalmUsersTest, TwoTargetUsersGetEverySelectedFileAndTheirFlags) {
    setString(kPalmPathValue, palm.string());
    const fs::path jones = addUserFolder("JonesJ");
    const fs::path smith = addUserFolder("SmithA");
    // The numbers 3 and 7 decide which flags, "Install3" and "Install7", must be set at the end.
    writeUsers(userRecord(3, "Jane Jones", "JonesJ") + userRecord(7, "SmithA", "SmithA"));
    writeFile(temp.path() / "setup.exe", "MZ" + entryBytes("A", "a.prc") + entryBytes("C", "c.pdb"));
    writeFile(work / "b.txt", "B");

    InstallerState state = scan();
    state.OwnExecutable = (temp.path() / "setup.exe").string();
    state.Files.add("a.prc\n", true);
    // Not selected, so it must not be copied although the loose file exists.
    state.Files.add("b.txt\n", false);
    state.Files.add("c.pdb\n", true);
    state.addTargetUser("jane jones");  // target names ignore case
    state.addTargetUser("SmithA");

    RecordingReporter reporter;
    EXPECT_TRUE(InstallForUsers(state, reporter));
    for (const fs::path& folder : {jones, smith}) {
        EXPECT_EQ(readFile(folder / "a.prc"), "A");
        EXPECT_EQ(readFile(folder / "c.pdb"), "C");
        EXPECT_FALSE(fs::exists(folder / "b.pdb"));
    }
    // Progress advances for unselected files too: two users times three files make 6 steps. Only
    // the two selected files are copied and followed by a pause, which makes 4.
    EXPECT_EQ(reporter.only("step").size(), 6u);
    EXPECT_EQ(reporter.only("pause").size(), 4u);
    EXPECT_EQ(reporter.only("copy").front(),
              "copy: Copying 'a.prc' to user 'Jane Jones'\n\n(" + (jones / "a.prc").string() + ")...");
    EXPECT_TRUE(reporter.only("message").empty());
    EXPECT_EQ(installFlag(3), kOne);
    EXPECT_EQ(installFlag(7), kOne);
    EXPECT_EQ(installFlag(0), std::nullopt);
}

TEST_F(PalmUsersTest, ANegativeUserNumberGivesAMinusInTheValueName) {
    // -300 is stored as D4 FE. Read as an unsigned number it would give "Install65236", so the
    // value names show that the sign is kept and that both bytes are used.
    writeUsers(userRecord(-1, "Neg User", "NegU") + userRecord(-300, "Far User", "FarU"));
    InstallerState state;
    state.PalmFolder = palm.string();
    MarkUserForInstall(state, "Neg User");
    MarkUserForInstall(state, "Far User");
    MarkUserForInstall(state, "neg user");  // this search keeps letter case
    EXPECT_EQ(ReadRegistryValue(std::string(kHotSyncKey) + "\\Install-1", 4), kOne);
    EXPECT_EQ(ReadRegistryValue(std::string(kHotSyncKey) + "\\Install-300", 4), kOne);
    // Reads the value through the platform layer because that also returns the type, which must be
    // a DWORD.
    std::optional<platform::RegistryValue> raw =
        platform::readRegistryValue(std::vector<std::string>{"Software", "U.S. Robotics", "Pilot Desktop",
                                                             "HotSync Manager"},
                                    "Install-1", 4);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, platform::kRegDword);
    // The registry's file is searched as raw bytes to show that the call with the lower-case name
    // left no trace of it.
    EXPECT_EQ(readFile(temp.path() / "registry").find("neg"), std::string::npos);
}

TEST_F(PalmUsersTest, AFailedCopyStopsTheRunAndLeavesNoFileBehind) {
    setString(kPalmPathValue, palm.string());
    const fs::path jones = addUserFolder("JonesJ");
    const fs::path smith = addUserFolder("SmithA");
    writeUsers(userRecord(3, "Jane Jones", "JonesJ") + userRecord(7, "SmithA", "SmithA"));
    // The two failing names cover two stages of a copy: "missing.prc" has no source to open, and
    // this folder fails once its bytes are read.
    fs::create_directories(work / "folder.prc");  // opens, but can't be read
    writeFile(work / "b.prc", "B");

    for (const std::string& failing : {std::string("missing.prc"), std::string("folder.prc")}) {
        InstallerState state = scan();
        state.Files.add(failing, true);
        // This file could be copied without trouble. Its absence from both install folders shows
        // that the first failure ends the run for the later files and for the second user.
        state.Files.add("b.prc", true);
        state.addTargetUser("Jane Jones");
        state.addTargetUser("SmithA");
        RecordingReporter reporter;
        EXPECT_FALSE(InstallForUsers(state, reporter)) << failing;
        const std::string destination = (jones / failing).string();
        EXPECT_EQ(reporter.only("message"),
                  std::vector<std::string>{"message [Installation Aborted]: File Copy Error\n\nAn error occurred "
                                           "copying file " + failing + " to " + destination});
        EXPECT_EQ(reporter.only("step").size(), 1u) << failing;  // the user's other files are skipped
        EXPECT_TRUE(fs::is_empty(jones)) << failing;
        EXPECT_TRUE(fs::is_empty(smith)) << failing;
        // The flag is written before the user's files are copied and is not taken back when a copy
        // fails.
        EXPECT_EQ(installFlag(3), kOne);           // still marked
        EXPECT_EQ(installFlag(7), std::nullopt);   // never reached
    }
}

TEST_F(PalmUsersTest, TargetsThatMatchNoUserAreAnError) {
    setString(kPalmPathValue, palm.string());
    addUserFolder("JonesJ");
    InstallerState state = scan();
    // The file doesn't exist, yet the only event is the message about users: with no matching
    // target, no copy is tried and no step is counted.
    state.Files.add("a.prc", true);
    state.addTargetUser("Nobody");
    RecordingReporter reporter;
    EXPECT_FALSE(InstallForUsers(state, reporter));
    EXPECT_EQ(reporter.events, std::vector<std::string>{"message [Install Error]: No valid users selected"});
}

TEST(InstallerStateTest, TargetUsersHold25NamesCutToTheirField) {
    InstallerState state;
    // The same name is accepted 25 times, so duplicates aren't merged and each one takes a place
    // in the table.
    for (int i = 0; i < 25; ++i) EXPECT_TRUE(state.addTargetUser(std::string(120, 'u')));
    EXPECT_FALSE(state.addTargetUser("one too many"));
    EXPECT_EQ(state.TargetUsers.size(), 25u);
    EXPECT_EQ(state.TargetUsers[0], std::string(kMaxTargetName, 'u'));
}

}  // namespace
}  // namespace installer

// Names in the system's code page: a character of two bytes whose second byte
// is "\" (0x5C) or an ASCII letter stays one character when a name is split,
// made safe for the install folder and compared. The Shift_JIS fixtures run
// where the ANSI code page is 932 (Japanese Windows, or Wine set to it), the
// UTF-8 ones where names are UTF-8.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <optional>

#include "archive.h"
#include "palm_users.h"
#include "platform/code_page.h"
#include "platform/folders.h"
#include "test_support.h"

namespace installer {
namespace {

using testing::RecordingReporter;
using testing::TempFolder;

struct Names {
    unsigned codePage;
    std::string timetable;  // 時刻表: its last byte is 0x5C in Shift_JIS
    std::string software;   // ソフト: 0x5C, "t" and "g" as second bytes
    std::string ability;    // 能: 0x5C as second byte
    std::string a;          // ア: "A" as second byte
    std::string di;         // ヂ: "a" as second byte
};

const Names kNames[] = {
    {932, "\x8e\x9e\x8d\x8f\x95\x5c", "\x83\x5c\x83\x74\x83\x67", "\x94\x5c", "\x83\x41", "\x83\x61"},
    {65001, "時刻表", "ソフト", "能", "ア", "ヂ"},
};

const Names* namesOfThisSystem() {
    for (const Names& names : kNames)
        if (names.codePage == platform::ansiCodePage()) return &names;
    return nullptr;
}

#define NAMES_OR_SKIP(n)                                                                          \
    const Names* n##Pointer = namesOfThisSystem();                                                \
    if (!n##Pointer) GTEST_SKIP() << "no name fixtures for code page " << platform::ansiCodePage(); \
    const Names& n = *n##Pointer

// Files are made through the C library, which takes names in the system's
// code page on every system.
void writeNamed(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Under Wine the name must also become a Unix name: that takes a Unix
    // locale of the code page's language (LOCPATH with ja_JP.UTF-8).
    ASSERT_NE(file, nullptr) << "cannot create " << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::optional<std::string> readNamed(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::string bytes;
    char block[256];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    std::fclose(file);
    return bytes;
}

std::string separator() { return std::string(1, platform::pathSeparator()); }

// The path of `name` in the folder, without a conversion of the name.
std::string in(const TempFolder& folder, const std::string& name) { return folder.path().string() + separator() + name; }

TEST(CodePageNamesTest, NamesAreSplitAndMadeSafeByCharacter) {
    NAMES_OR_SKIP(n);
    EXPECT_EQ(fileNamePart("files\\" + n.timetable + ".pdb"), n.timetable + ".pdb");
    EXPECT_EQ(fileNamePart(n.software + ".prc"), n.software + ".prc");
    EXPECT_EQ(fileNamePart("C:\\" + n.ability + "\\app.prc"), "app.prc");
    EXPECT_EQ(fileNamePart(n.ability + "/" + n.software + ".prc"), n.software + ".prc");

    const PalmUser user{"Jane", "/palm/JonesJ/Install"};
    EXPECT_EQ(BuildDestinationPath(user, n.software + ".prc", true), "/palm/JonesJ/Install" + separator() + "___.prc");
    EXPECT_EQ(BuildDestinationPath(user, "x" + n.timetable + "2.pdb", false),
              "/palm/JonesJ/Install" + separator() + "x___2.pdb");
}

TEST(CodePageNamesTest, NamesDifferingInASecondByteAreDifferent) {
    NAMES_OR_SKIP(n);
    EXPECT_FALSE(platform::equalIgnoringCase(n.a + ".prc", n.di + ".prc"));
    EXPECT_TRUE(platform::equalIgnoringCase(n.a + ".PRC", n.a + ".prc"));

    TempFolder temp;
    const std::string exe = temp / "setup.exe";
    writeNamed(exe, "MZ bare executable");
    for (const std::string& name : {n.timetable + ".pdb", n.a + ".prc"}) {
        writeNamed(in(temp, name), "content of " + name);
        RecordingReporter reporter;
        ASSERT_TRUE(AppendArchiveEntry(exe, in(temp, name), reporter)) << name;
    }
    for (const std::string& name : {n.timetable + ".PDB", n.a + ".prc"}) {
        std::optional<ArchiveEntry> entry = FindArchiveEntry(exe, name);
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->size(), std::string("content of ").size() + name.size());
    }
    EXPECT_FALSE(FindArchiveEntry(exe, n.di + ".prc"));
}

TEST(CodePageNamesTest, FilesWithSuchNamesAreInstalledToTheRightUser) {
    NAMES_OR_SKIP(n);
    TempFolder temp;
    std::filesystem::create_directory(temp.path() / "Install");
    const std::string installFolder = temp / "Install";
    const std::string timetable = in(temp, n.timetable + ".pdb");
    const std::string software = in(temp, n.software + ".prc");
    writeNamed(timetable, "timetable");
    writeNamed(software, "software");

    InstallerState state;
    state.PalmFolder = temp.path().string();
    state.UserTable = {{n.a, installFolder}};
    state.Files.add(timetable + "\r\n", true);
    state.Files.add(software + "\r\n", true);

    RecordingReporter reporter;
    state.addTargetUser(n.di);
    EXPECT_FALSE(InstallForUsers(state, reporter));
    EXPECT_EQ(reporter.only("message"),
              (std::vector<std::string>{"message [Install Error]: No valid users selected"}));

    state.TargetUsers = {n.a};
    reporter.events.clear();
    EXPECT_TRUE(InstallForUsers(state, reporter));
    EXPECT_TRUE(reporter.only("message").empty());
    EXPECT_EQ(readNamed(installFolder + separator() + "___.pdb"), "timetable");
    EXPECT_EQ(readNamed(installFolder + separator() + "___.prc"), "software");
}

}  // namespace
}  // namespace installer

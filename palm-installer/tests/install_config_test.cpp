/*
 * Tests how the installer's configuration is opened, split into lines and turned into texts and a
 * file table. Most cases go through walkSteps, which reads a ConfigStream forward once, section by
 * section, and notes what each step would show as one string. The same cases run on a plain file
 * and on an entry of a package, and both must give the same strings. Further tests cover what
 * differs between the two sources, the line limits, the check boxes and the limits of the file
 * table.
 */
#include "install_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive.h"
#include "test_support.h"

namespace installer {
namespace {

using testing::entryBytes;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// SourceName keeps the line end of its line, "\n" from a plain file but possibly "\r\n" from a
// package, so it is dropped here to let one expected text serve both. Blanks and tabs stay: "
// lead.prc \t\n" becomes "  lead.prc \t".
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

std::string describeFiles(const FilesDialogContent& content, const FileTable& files) {
    std::string out = "files:";
    for (std::size_t k = 0; k < files.entries.size(); ++k) {
        // Items and entries run in parallel: item k is the view of entry k.
        const FileItemView& item = content.items[k];
        switch (item.field) {
            case ItemField::CheckBox: out += item.checked ? " [x] " : " [ ] "; break;
            case ItemField::Text: out += " * "; break;
            case ItemField::Hidden: out += " ! "; break;
        }
        out += item.caption + " = '" + withoutLineEnd(files.entries[k].SourceName) + "'";
        // After reading, fixed and hidden files are selected already, while a ticked box isn't
        // yet; applyCheckBoxes carries the box state over later.
        if (files.entries[k].Selected) out += " (selected)";
        out += " |";
    }
    return out + " desc: " + content.description;
}

// Takes the configuration through the header tests of the installer's steps
// (licence, files, user, copy, readme) and notes what each step shows.
std::vector<std::string> walkSteps(ConfigStream* config) {
    std::vector<std::string> shown;
    // `line` is always one line ahead. A header that doesn't match leaves it for the next test, so
    // a section may be missing, but a line that is no header, even a blank one, makes all later
    // tests fail. With a null `config` the line is empty and matches no header, which keeps the
    // `*config` below from being reached.
    std::string line = StepLine(config);
    if (isHeader(line, kLicenseHeader)) {
        shown.push_back("licence: " + ReadTextBlock(*config));
        line = StepLine(config);
    }
    if (isHeader(line, kFilesHeader)) {
        FileTable files;
        const FilesDialogContent content = ReadFileItems(*config, files);
        shown.push_back(describeFiles(content, files));
        line = StepLine(config);
    }
    // Without a configuration the user step runs although no header asks for it; with one it needs
    // its header.
    if (!config || isHeader(line, kUserHeader)) {
        shown.push_back("user dialog");
        line = StepLine(config);
    }
    if (isHeader(line, kReadmeHeader)) {
        shown.push_back("readme: " + ReadTextBlock(*config));
    }
    return shown;
}

// `shown` holds one string for each step that ran, in order, so a step that is wrongly skipped or
// run changes the list.
struct ConfigCase {
    const char* what;
    std::string text;
    std::vector<std::string> shown;
};

std::vector<ConfigCase> configCases() {
    // A piece of a line holds 1998 bytes: "+" and 1997 of the 2100 letters make the caption, the
    // other 103 are taken as the file name, and the real name "real.prc" slips into the
    // description.
    const std::string longCaption = "+" + std::string(2100, 'c');
    // A file-name piece holds 254 bytes, so 46 of the 300 letters are left and open the
    // description.
    const std::string longName(300, 'f');
    // An item takes two lines, a caption with its mark and a file name. The first line without a
    // mark, or a seventh item, opens the description, and from there on lines are plain text up to
    // the dot line. Texts come out with "\r\n" whatever line ends the source has. Both "users" and
    // "USER" must open the user step.
    return {
        {"only a FILES section",
         "FILES\n+Movie Player\nMovie Doc.PRC\n-Notes\nnotes.txt\nPick the files.\n.\n",
         {"files: [x] Movie Player = 'Movie Doc.PRC' | [ ] Notes = 'notes.txt' | desc: Pick the files.\r\n"}},
        {"every section, headers in lower case",
         "license\nTerms line 1\n\nline 3\n.\nfiles\n*Always\nbase.prc\n!Hidden\nlib.pdb\n.\nusers\nreadme\nRead me!\n.\n",
         {"licence: Terms line 1\r\n\r\nline 3\r\n",
          "files: * Always = 'base.prc' (selected) | !  = 'lib.pdb' (selected) | desc: ", "user dialog",
          "readme: Read me!\r\n"}},
        {"carriage returns and line feeds",
         "LICENSE\r\nTerms\r\n.\r\nFILES\r\n+A\r\na.prc\r\n.\r\nUSER\r\nREADME\r\nText\r\n.\r\n",
         {"licence: Terms\r\n", "files: [x] A = 'a.prc' | desc: ", "user dialog", "readme: Text\r\n"}},
        {"a blank line between sections ends the search", "LICENSE\nText\n.\n\nFILES\n+A\na.prc\n.\n",
         {"licence: Text\r\n"}},
        {"a README header straight after FILES", "FILES\n+A\na.prc\n.\nREADME\nhi\n.\n",
         {"files: [x] A = 'a.prc' | desc: ", "readme: hi\r\n"}},
        {"seven items: the seventh caption opens the description",
         "FILES\n+1\n1.prc\n+2\n2.prc\n-3\n3.prc\n-4\n4.prc\n*5\n5.prc\n!6\n6.prc\n+7\n7.prc\nText\n.\n",
         {"files: [x] 1 = '1.prc' | [x] 2 = '2.prc' | [ ] 3 = '3.prc' | [ ] 4 = '4.prc' | * 5 = '5.prc' (selected) | "
          "!  = '6.prc' (selected) | desc: +7\r\n7.prc\r\nText\r\n"}},
        {"a caption line that begins with a blank is no item", "FILES\n+One\none.prc\n +Two\ntwo.prc\n.\n",
         {"files: [x] One = 'one.prc' | desc:  +Two\r\ntwo.prc\r\n"}},
        {"file names keep their blanks", "FILES\n*Lead\n  lead.prc \t\n.\nUSER\n",
         {"files: * Lead = '  lead.prc \t' (selected) | desc: ", "user dialog"}},
        {"a long caption line is split", "FILES\n" + longCaption + "\nreal.prc\n.\n",
         {"files: [x] " + std::string(1997, 'c') + " = '" + std::string(103, 'c') + "' | desc: real.prc\r\n"}},
        {"a long file-name line is split", "FILES\n+Long\n" + longName + "\n.\n",
         {"files: [x] Long = '" + std::string(254, 'f') + "' | desc: " + std::string(46, 'f') + "\r\n"}},
        {"a dot needs a line end right behind it", "README\n..\n. \n.x\n.\nnot shown\n",
         {"readme: ..\r\n. \r\n.x\r\n"}},
        {"a text block without its dot line runs to the end", "LICENSE\nno end\nFILES\n+A\na.prc\n",
         {"licence: no end\r\nFILES\r\n+A\r\na.prc\r\n"}},
        {"no header at all", "hello\nFILES\n", {}},
        {"an empty configuration", "", {}},
    };
}

// GoogleTest makes a new fixture object for each test, so the tests don't see each other's files.
class InstallConfigTest : public ::testing::Test {
protected:
    TempFolder temp;
};

TEST_F(InstallConfigTest, SectionsReadTheSameFromAFileAndFromThePackage) {
    for (const ConfigCase& c : configCases()) {
        const std::string plain = temp / "plain.ini";
        writeFile(plain, c.text);
        std::optional<ConfigStream> fromFile = OpenConfiguration(plain, std::nullopt);
        ASSERT_TRUE(fromFile) << c.what;
        EXPECT_EQ(walkSteps(&*fromFile), c.shown) << c.what << " (plain file)";

        // The configuration packed first, another file behind it: its bytes
        // never show up in the configuration's text.
        const std::string exe = temp / "setup.exe";
        // The second entry has a dot line of its own. In the case whose text block has no dot
        // line, reading past the end of the configuration would add the trailer and "PRC bytes" to
        // the block.
        writeFile(exe, "MZ program" + entryBytes(c.text, "install.ini") + entryBytes("PRC bytes\n.\n", "a.prc"));
        std::optional<ConfigStream> fromPackage = OpenConfiguration("Install.ini", exe);
        if (c.text.empty()) {
            // An empty entry is never found; no file of that name lies here.
            EXPECT_FALSE(fromPackage) << c.what;
            // There is no stream to walk through here, so the checks below don't apply.
            continue;
        }
        ASSERT_TRUE(fromPackage) << c.what;
        EXPECT_TRUE(fromPackage->ConfigEnd().has_value());
        EXPECT_EQ(walkSteps(&*fromPackage), c.shown) << c.what << " (package)";
    }
}

TEST_F(InstallConfigTest, WithoutConfigurationOnlyTheUserStepRuns) {
    EXPECT_FALSE(OpenConfiguration(temp / "missing.ini", std::nullopt));
    EXPECT_FALSE(OpenConfiguration(temp / "missing.ini", temp / "missing.exe"));
    EXPECT_EQ(StepLine(nullptr), "");
    EXPECT_EQ(walkSteps(nullptr), std::vector<std::string>{"user dialog"});
}

TEST_F(InstallConfigTest, ThePackageEntryWinsOverAFileOfTheSameName) {
    // The current folder belongs to the whole process, so it is kept here and put back before the
    // first ASSERT, which would leave the test at once and the later tests in the wrong folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    writeFile("Install.ini", "LICENSE\nfrom the file\n.\n");
    writeFile("setup.exe", "MZ" + entryBytes("LICENSE\nfrom the package\n.\n", "INSTALL.INI"));
    // The bare name can be met in both places, as an entry of the package and as a file in the
    // current folder.
    std::optional<ConfigStream> config = OpenConfiguration("Install.ini", temp / "setup.exe");
    std::optional<ConfigStream> plain = OpenConfiguration("Install.ini", std::nullopt);
    std::filesystem::current_path(before);
    ASSERT_TRUE(config);
    EXPECT_EQ(walkSteps(&*config), std::vector<std::string>{"licence: from the package\r\n"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(walkSteps(&*plain), std::vector<std::string>{"licence: from the file\r\n"});
}

// The line end counts towards the limit: 1997 letters and "\n" fit into one piece of 1998 bytes,
// while 1998 letters push the "\n" into a piece of its own. Nothing is lost in a split, and a last
// line without a line end is returned as it is.
TEST_F(InstallConfigTest, LinesAreSplitAtTheirLimit) {
    const struct {
        std::string text;
        std::size_t limit;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\ndef", kTextLineLimit, {"abc\n", "def"}},
        {std::string(1998, 'a') + "\n", kTextLineLimit, {std::string(1998, 'a'), "\n"}},
        {std::string(1997, 'a') + "\n", kTextLineLimit, {std::string(1997, 'a') + "\n"}},
        {std::string(300, 'n') + "\n", kFileNameLineLimit, {std::string(254, 'n'), std::string(46, 'n') + "\n"}},
        {"\n\n", kTextLineLimit, {"\n", "\n"}},
    };
    for (const auto& c : cases) {
        writeFile(temp / "lines.ini", c.text);
        std::optional<ConfigStream> config = OpenConfiguration(temp / "lines.ini", std::nullopt);
        ASSERT_TRUE(config);
        std::vector<std::string> lines;
        while (std::optional<std::string> line = config->ReadConfigLine(c.limit)) lines.push_back(*line);
        EXPECT_EQ(lines, c.lines) << c.text.substr(0, 20);
    }
}

TEST_F(InstallConfigTest, AFileReadsAsTextAndAnEntryAsItsBytes) {
    // The literal is split behind \x1A because the "a" and "f" of "after" are hex digits and would
    // be read as part of the escape.
    const std::string text = "one\r\ntwo\rthree\r\n\x1A" "after the end\n";
    writeFile(temp / "text.ini", text);
    std::optional<ConfigStream> plain = OpenConfiguration(temp / "text.ini", std::nullopt);
    ASSERT_TRUE(plain);
    std::vector<std::string> lines;
    while (std::optional<std::string> line = plain->ReadConfigLine(kTextLineLimit)) lines.push_back(*line);
    // In the plain file "\r\n" becomes "\n", a lone "\r" stays, and the byte 0x1A ends the text.
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\rthree\n"}));
    EXPECT_FALSE(plain->ReadConfigLine(kTextLineLimit));

    writeFile(temp / "setup.exe", "MZ" + entryBytes(text, "install.ini"));
    std::optional<ConfigStream> packed = OpenConfiguration("install.ini", temp / "setup.exe");
    ASSERT_TRUE(packed);
    lines.clear();
    while (std::optional<std::string> line = packed->ReadConfigLine(kTextLineLimit)) lines.push_back(*line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one\r\n", "two\rthree\r\n", "\x1A" "after the end\n"}));
    // The end is an offset in the package, not in the configuration: 2 bytes of "MZ" and 31 of
    // text make 33.
    EXPECT_EQ(packed->ConfigEnd(), 2 + text.size());
}

TEST_F(InstallConfigTest, ContinueGivesUnselectedFilesTheirBoxState) {
    writeFile(temp / "files.ini", "+a\na.prc\n-b\nb.prc\n*c\nc.prc\n!d\nd.prc\n+e\ne.prc\n.\n");
    std::optional<ConfigStream> config = OpenConfiguration(temp / "files.ini", std::nullopt);
    ASSERT_TRUE(config);
    FileTable files;
    // This entry must be gone after ReadFileItems, which starts the table anew: five entries are
    // expected, not six.
    ASSERT_TRUE(files.add("from the command line", true));
    const FilesDialogContent content = ReadFileItems(*config, files);
    ASSERT_EQ(files.entries.size(), 5u);
    EXPECT_TRUE(content.showsAnyItem());
    // The first flag clears "+a" and the second ticks "-b". The files c and d stay selected
    // although their flags are false, since they have no box, and the sixth flag has no entry to
    // act on.
    applyCheckBoxes(files, {false, true, false, false, false, true});
    std::vector<bool> selected;
    for (const FileTableEntry& entry : files.entries) selected.push_back(entry.Selected);
    EXPECT_EQ(selected, (std::vector<bool>{false, true, true, true, false}));

    writeFile(temp / "hidden.ini", "!a\na.prc\n.\n");
    std::optional<ConfigStream> hidden = OpenConfiguration(temp / "hidden.ini", std::nullopt);
    ASSERT_TRUE(hidden);
    // A list of hidden files alone leaves nothing to show, although the table does get its entry.
    EXPECT_FALSE(ReadFileItems(*hidden, files).showsAnyItem());
}

TEST(FileTableTest, HoldsSixFilesWithNamesCutToTheirField) {
    FileTable files;
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(files.add("f" + std::to_string(i), true));
    // A full table refuses the file and stays as it is.
    EXPECT_FALSE(files.add("seventh", true));
    EXPECT_EQ(files.entries.size(), 6u);
    FileTable one;
    // A name that is too long is cut, not refused.
    one.add(std::string(300, 'x'), false);
    EXPECT_EQ(one.entries[0].SourceName, std::string(kMaxSourceName, 'x'));
}

}  // namespace
}  // namespace installer

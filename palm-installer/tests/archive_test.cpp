/*
 * Tests packages made by putting files behind an executable, where an entry is a file's content
 * followed by a trailer that ends in a marker. The tests build packages in a temporary folder,
 * partly with AppendArchiveEntry and partly from hand-made bytes, then look entries up, extract
 * them or cut them off again. Lookup and stripping both work from the end of the file, so the
 * bytes there decide whether a package is recognized. The hand-made trailers check the bounds that
 * keep this backward walk inside the file.
 */
#include "archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "test_support.h"

namespace installer {
namespace {

using testing::entryBytes;
using testing::le16;
using testing::le32;
using testing::readFile;
using testing::RecordingReporter;
using testing::TempFolder;
using testing::writeFile;

// The text doesn't end in "ETag", so the walk stops here and stripping must give back exactly
// these 44 bytes.
const std::string kExecutable = "MZ\x90 a bare executable that ends in no marker";

// Repeats after 251 bytes, a prime length, so content shifted by a power-of-two block doesn't
// compare equal. With the seed 'a' the values run from 97 to 255 and on from 0 to 91, which puts
// NUL and line-end bytes into the content.
std::string pattern(std::size_t size, char seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i % 251);
    return out;
}

// The content of the entry `name`, or nothing when it isn't found.
std::optional<std::string> lookUp(const std::string& archive, const std::string& name) {
    std::optional<ArchiveEntry> entry = FindArchiveEntry(archive, name);
    if (!entry) return std::nullopt;
    std::string content(entry->size(), '\0');
    // Reads without seeking, so it relies on the entry's file standing at the start of the
    // content. A short read returns a text that no test expects, which keeps it apart from an
    // entry that isn't found.
    if (std::fread(content.data(), 1, content.size(), entry->file()) != content.size()) return "<short read>";
    return content;
}

TEST(ArchiveTest, AppendWritesTheEntryLayoutBehindTheExecutable) {
    TempFolder temp;
    const std::string exe = temp / "installer.exe";
    const std::string config = pattern(2159, 'a');
    writeFile(exe, kExecutable);
    // The folder's name must not get into the entry: the trailer expected below holds just
    // "install.ini".
    std::filesystem::create_directories(temp.path() / "sub dir");
    writeFile(temp.path() / "sub dir" / "install.ini", config);

    RecordingReporter reporter;
    ASSERT_TRUE(AppendArchiveEntry(exe, temp / "sub dir/install.ini", reporter));
    EXPECT_TRUE(reporter.events.empty());

    const std::string bytes = readFile(exe);
    // 2185 is the 2159 bytes of content plus a trailer of 26: 4 for the content size, 12 for the
    // name with its NUL, 2 for the name size, 4 for the distance and 4 for the marker.
    ASSERT_EQ(bytes.size(), kExecutable.size() + 2185);
    EXPECT_EQ(bytes.substr(0, kExecutable.size()), kExecutable);
    // 2177 is 2159 + 4 + 12 + 2, the bytes from the start of the content up to this field.
    const std::string expectedTrailer = le32(2159) + "install.ini" + std::string(1, '\0') + le16(12) + le32(2177) + "ETag";
    EXPECT_EQ(bytes.substr(kExecutable.size(), 2159), config);
    EXPECT_EQ(bytes.substr(kExecutable.size() + 2159), expectedTrailer);

    std::optional<ArchiveEntry> entry = FindArchiveEntry(exe, "Install.ini");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size(), 2159u);
    EXPECT_EQ(entry->contentOffset(), static_cast<long>(kExecutable.size()));
    EXPECT_EQ(lookUp(exe, "INSTALL.INI"), config);
}

TEST(ArchiveTest, SeveralEntriesAreFoundByNameAndTheLastOfOneNameWins) {
    TempFolder temp;
    const std::string exe = temp / "setup.exe";
    writeFile(exe, kExecutable);
    const std::string first = pattern(700, 'x');
    writeFile(temp / "App.prc", first);
    // The percent sign would change the stored name if the name were ever used as a format string.
    writeFile(temp / "100%data.pdb", "percent");
    RecordingReporter reporter;
    ASSERT_TRUE(AppendArchiveEntry(exe, temp / "App.prc", reporter));
    ASSERT_TRUE(AppendArchiveEntry(exe, temp / "100%data.pdb", reporter));
    EXPECT_EQ(lookUp(exe, "app.PRC"), first);
    EXPECT_EQ(lookUp(exe, "100%data.pdb"), "percent");
    EXPECT_EQ(lookUp(exe, "missing.prc"), std::nullopt);

    // The older App.prc stays in the package. The new one lies nearer the end, where the walk
    // begins, so it is met first.
    writeFile(temp / "App.prc", "second version");
    ASSERT_TRUE(AppendArchiveEntry(exe, temp / "App.prc", reporter));
    EXPECT_EQ(lookUp(exe, "App.prc"), "second version");
    // This entry now lies between the two App.prc entries, so the walk has to step over the newest
    // one to reach it.
    EXPECT_EQ(lookUp(exe, "100%data.pdb"), "percent");

    // One call removes all three entries, not just the last.
    StripArchive(exe);
    EXPECT_EQ(readFile(exe), kExecutable);
    EXPECT_EQ(lookUp(exe, "App.prc"), std::nullopt);
    StripArchive(exe);  // nothing more to cut
    EXPECT_EQ(readFile(exe), kExecutable);
}

// The content starts at offset 0, the lowest start the walk may accept, and nothing is left in
// front of it to look at.
TEST(ArchiveTest, AStrippedPackageOfAnEmptyExecutableIsEmpty) {
    TempFolder temp;
    writeFile(temp / "empty.exe", "");
    writeFile(temp / "a.prc", "A");
    RecordingReporter reporter;
    ASSERT_TRUE(AppendArchiveEntry(temp / "empty.exe", temp / "a.prc", reporter));
    EXPECT_EQ(lookUp(temp / "empty.exe", "a.prc"), "A");
    StripArchive(temp / "empty.exe");
    EXPECT_EQ(readFile(temp / "empty.exe"), "");
}

TEST(ArchiveTest, FileNamePartDropsFoldersAndDrive) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"install.ini", "install.ini"},       {"C:\\Palm\\files\\App.prc", "App.prc"},
        {"dir/sub/data.pdb", "data.pdb"},     {"D:readme.txt", "readme.txt"},
        {"a\\b/c.prc", "c.prc"},              {"folder/", ""},
    };
    // The name begins behind the last "\", "/" or ":", whichever comes last, so a path that ends
    // in a separator gives an empty name.
    for (const auto& c : cases) EXPECT_EQ(fileNamePart(c.path), c.name) << c.path;
}

// Damaged and foreign trailers: the lookup finds nothing (never reading
// outside the file) and stripping leaves the file as it is.
TEST(ArchiveTest, TrailersThatEndTheWalkOrAreWalkedPast) {
    const std::string good = entryBytes("good content", "good.prc");
    // Makes a trailer with no content of its own, so `size` can claim bytes that belong to
    // something else, and `nameSize` can disagree with `name`. The distance is 0 throughout; such
    // a trailer can still be walked past, so the walk doesn't depend on that field.
    const auto trailer = [](std::uint32_t size, const std::string& name, std::uint16_t nameSize) {
        return le32(size) + name + le16(nameSize) + le32(0) + "ETag";
    };
    // The length 9 keeps the NUL in the string; without it the string would end before the NUL and
    // be one byte shorter than its name size.
    const std::string zero = trailer(0, std::string("zero.prc\0", 9), 9);
    // A size can be smaller than the file and still reach too far: 90 bytes counted back from
    // behind the executable's 44 and the good entry's 35 would start 11 bytes before the file. A
    // bad trailer at the end also hides the good entry in front of it, and stripping then cuts
    // nothing.
    const struct {
        const char* what;
        std::string bytes;
        const char* lookFor;
        bool found;
        bool strips;  // to the bare executable; otherwise stripping changes nothing
    } cases[] = {
        {"no marker at the end", kExecutable + good + "x", "good.prc", false, false},
        {"only a marker", "ETag", "good.prc", false, false},
        {"a zero content size is walked past", kExecutable + good + zero, "good.prc", true, true},
        {"an entry of size 0 is never found", kExecutable + good + zero, "zero.prc", false, true},
        {"a content size of the whole file", kExecutable + good + trailer(1000, std::string("big.prc\0", 8), 8),
         "good.prc", false, false},
        {"a content size reaching before the start",
         kExecutable + good + trailer(90, std::string("far.prc\0", 8), 8), "good.prc", false, false},
        {"a name size of 0", kExecutable + good + trailer(1, "", 0), "good.prc", false, false},
        {"a negative name size", kExecutable + good + trailer(1, "", 0xFFFF), "good.prc", false, false},
        {"a name size above 260", kExecutable + std::string(300, 'n') + trailer(1, "", 261), "good.prc", false,
         false},
        {"a name reaching before the start", "x" + trailer(1, "", 200), "good.prc", false, false},
        {"a name without its NUL", kExecutable + "C" + le32(1) + "c.prc" + le16(5) + le32(12) + "ETag", "c.prc",
         true, true},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        const std::string path = temp / "package.exe";
        writeFile(path, c.bytes);
        // The lookup has to come before StripArchive, which removes the entries it would look for.
        EXPECT_EQ(FindArchiveEntry(path, c.lookFor).has_value(), c.found) << c.what;
        StripArchive(path);
        EXPECT_EQ(readFile(path), c.strips ? kExecutable : c.bytes) << c.what;
    }
}

TEST(ArchiveTest, ExtractWritesTheContentOrLeavesTheDestinationAlone) {
    TempFolder temp;
    const std::string exe = temp / "setup.exe";
    // The size is odd, so it is no multiple of a larger power-of-two block and the last block
    // copied is a partial one.
    const std::string content = pattern(200 * 1024 + 17, 'q');  // several copy blocks
    writeFile(exe, kExecutable + entryBytes(content, "big.prc"));

    ASSERT_TRUE(ExtractArchiveEntry(exe, "BIG.prc", temp / "out.prc"));
    EXPECT_EQ(readFile(temp / "out.prc"), content);

    // Not found: no empty destination is created, and an old one stays whole.
    EXPECT_FALSE(ExtractArchiveEntry(exe, "other.prc", temp / "new.prc"));
    EXPECT_FALSE(std::filesystem::exists(temp / "new.prc"));
    // Opening the destination for writing would empty it, so the entry has to be found first.
    EXPECT_FALSE(ExtractArchiveEntry(exe, "other.prc", temp / "out.prc"));
    EXPECT_EQ(readFile(temp / "out.prc"), content);

    // A destination folder that doesn't exist.
    EXPECT_FALSE(ExtractArchiveEntry(exe, "big.prc", temp / "no such folder/out.prc"));
    // The two files are setup.exe and out.prc: the failed calls left no partial file and didn't
    // create the missing folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 2);
}

TEST(ArchiveTest, AppendFailuresAreShownAndWriteNothing) {
    TempFolder temp;
    const std::string exe = temp / "setup.exe";
    writeFile(exe, kExecutable);
    writeFile(temp / "in.prc", "data");
    writeFile(temp / "readonly.exe", kExecutable);
    std::filesystem::permissions(temp / "readonly.exe", std::filesystem::perms::owner_read);

    // Each case has one bad path and one good one, so the message shows which of the two was
    // refused.
    const struct {
        std::string executable;
        std::string input;
        const char* message;
    } cases[] = {
        {exe, temp / "missing.prc", "Cannot open input file for read"},
        {temp / "missing.exe", temp / "in.prc", "Cannot open executable file for write"},
        {temp / "readonly.exe", temp / "in.prc", "Cannot open executable file for write"},
    };
    for (const auto& c : cases) {
        RecordingReporter reporter;
        EXPECT_FALSE(AppendArchiveEntry(c.executable, c.input, reporter)) << c.message;
        // Comparing the whole list also checks that a failure is shown once and nothing else is
        // reported.
        EXPECT_EQ(reporter.events, std::vector<std::string>{std::string("message [Append Error]: ") + c.message});
    }
    EXPECT_EQ(readFile(exe), kExecutable);
    EXPECT_EQ(readFile(temp / "readonly.exe"), kExecutable);
    // The executable must be opened in a way that doesn't create it.
    EXPECT_FALSE(std::filesystem::exists(temp / "missing.exe"));
}

}  // namespace
}  // namespace installer

// updater-pack: packages it builds read back with the updater's reader, the
// committed sample package, and the command lines it refuses.
#include <gtest/gtest.h>

#include "pMain.h"
#include "pack.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// The stream is a temporary, closed at the end of the statement, so the contents are on disk
// before the tool opens the file. Zero bytes inside the text are written too, as the string
// carries its length.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that can't be opened reads as empty, without a failure. Tests that compare contents
// therefore check the tool's exit code first.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What one call of the tool left behind: its exit code and the text of both streams, kept apart so
// that tests can tell results from messages.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// Calls the tool inside the test process with string streams in place of the standard ones. The
// arguments start at the command, without a program name.
ToolRun run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = updater_pack::run(args, out, err);
    return {code, out.str(), err.str()};
}

// The command that made updater/sample/Quelvane.dat.
std::vector<std::string> sampleCommand(const std::string& output) {
    const std::string sample = UPDATER_SAMPLE_DIR;
    // The order of the items and each text in them decide the bytes of the package. The committed
    // sample is compared byte for byte, so a change here needs the sample built anew.
    return {"build",          output,
            "--version",      "Quelvane 3.1.1SJ 3.5版 (PalmOS 3.5以降)",
            "Quelvane35.prc", sample + "/Quelvane35.prc",
            "--record",       "Quelvane 3.1.1SJ 説明書",
            "readme.txt",     "1",
            "--version",      "Quelvane 3.1.1SJ 3.x版 (PalmOS 3.3以前)",
            "Quelvane3x.prc", sample + "/Quelvane3x.prc"};
}

// Gives each test an empty folder of its own. The process number in its name keeps test processes
// that run at the same time apart.
class PackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("pack-test-" + std::to_string(::getpid()));
        // A run that was broken off may have left a folder with the same number, and old files in
        // it could make a test pass or fail wrongly.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

TEST_F(PackTest, BuildsWhatTheUpdaterReadsAndListsIt) {
    // The length is given because the literal holds a zero byte, at which the string would
    // otherwise end. The bytes 0 and 255 are the two ends of the range that the complement swaps.
    writeFile(m_dir / "a.prc", std::string("A\0\xff", 3));
    // An empty payload must stay apart from no payload: its header says 0, while a record of
    // another kind leaves the size blank.
    writeFile(m_dir / "empty.prc", "");
    const ToolRun built =
        run({"build", path("Quelvane.dat"), "--version", "版A", "a.prc", path("a.prc"), "--record",
             "Note", "note.txt", "-3", "--version", "Empty", "e.prc", path("empty.prc")});
    ASSERT_EQ(built.code, 0) << built.err;

    const pMain::PackageResult read = pMain::readPackage(path("Quelvane.dat"));
    ASSERT_EQ(read.status, pMain::PackageStatus::Ok);
    // The fields come in the order name, size, auxiliary value, save name, kind, which differs
    // from the header line. Blank numbers read back as -1. The name is in Shift-JIS, and its
    // literal is split before "A" because the hex escape would otherwise take in that letter.
    const std::vector<pMain::TVersionData> expected = {{"\x94\xc5"
                                                        "A",
                                                        3, -1, "a.prc", 0},
                                                       {"Note", -1, -1, "note.txt", -3},
                                                       {"Empty", 0, -1, "e.prc", 0}};
    EXPECT_EQ(read.lists.VersionList, expected);
    // The record of kind -3 is listed but not offered, so three records give two offers.
    ASSERT_EQ(read.lists.OutputList.size(), 2u);
    EXPECT_EQ(read.lists.OutputList[0].Payload, (Bytes{'A', 0, 255}));
    EXPECT_TRUE(read.lists.OutputList[1].Payload.empty());

    const ToolRun listed = run({"list", path("Quelvane.dat")});
    EXPECT_EQ(listed.code, 0) << listed.err;
    // The whole text is compared, which fixes the layout, the return of names to the locale's
    // encoding and the separate numbering: "Empty" is record 3 but offer 2.
    EXPECT_EQ(listed.out,
              "records: 3\n"
              "  1  VersionName=\"版A\" SaveName=\"a.prc\" DataSize=3 AuxValue=-1 Kind=0\n"
              "  2  VersionName=\"Note\" SaveName=\"note.txt\" DataSize=-1 AuxValue=-1 Kind=-3\n"
              "  3  VersionName=\"Empty\" SaveName=\"e.prc\" DataSize=0 AuxValue=-1 Kind=0\n"
              "offered versions: 2\n"
              "  1  \"版A\" payload 3 bytes\n"
              "  2  \"Empty\" payload 0 bytes\n");
}

TEST_F(PackTest, TheSamplePackageIsBuiltFromTheSamplePayloads) {
    const ToolRun built = run(sampleCommand(path("Quelvane.dat")));
    ASSERT_EQ(built.code, 0) << built.err;
    const std::string sample = UPDATER_SAMPLE_DIR;
    // Building is expected to be repeatable: the same items must give the committed file exactly,
    // with no time or other changing value in it.
    EXPECT_EQ(readFile(path("Quelvane.dat")), readFile(sample + "/Quelvane.dat"));
    const pMain::PackageResult read = pMain::readPackage(sample + "/Quelvane.dat");
    ASSERT_EQ(read.status, pMain::PackageStatus::Ok);
    ASSERT_EQ(read.lists.OutputList.size(), 2u);
    EXPECT_EQ(read.lists.OutputList[0].Payload, readFile(sample + "/Quelvane35.prc"));
    EXPECT_EQ(read.lists.OutputList[1].Payload, readFile(sample + "/Quelvane3x.prc"));
    // The payloads are Palm resource databases of the application type.
    for (const pMain::TOutputData& offered : read.lists.OutputList) {
        // An assertion rather than an expectation, as the lines below read up to offset 0x40 and
        // would run past the end of a shorter payload.
        ASSERT_GE(offered.Payload.size(), 78u);
        EXPECT_EQ(std::string(offered.Payload.begin() + 0x3C, offered.Payload.begin() + 0x40),
                  "appl");
        EXPECT_EQ(offered.Payload[0x21] & 1, 1) << "resource database flag";
    }
}

// Goes through the refusals of build and list. Code 2 stands for a command line of the wrong
// shape, code 1 for a well-formed one whose values or files don't work out.
TEST_F(PackTest, RefusesWhatCannotStandInAPackage) {
    writeFile(m_dir / "p.prc", "payload");
    const std::string p = path("p.prc");
    const std::string out = path("out.dat");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // The fourth case stops one argument short of a full item, so its index check fails before the
    // payload is looked for. The one with p.prc/out.dat uses a regular file as the parent, where
    // no folder can be made.
    const Case cases[] = {
        {{}, 2, "usage:"},
        {{"pack"}, 2, "usage:"},
        {{"build"}, 2, "usage:"},
        {{"build", out, "--version", "A", "a.prc"}, 2, "expected --version"},
        {{"build", out, "--other", "A", "a.prc", "1"}, 2, "expected --version"},
        {{"build", out, "--version", "A%B", "a.prc", p}, 1, "holds \"%\" or a line break"},
        {{"build", out, "--version", "A\r", "a.prc", p}, 1, "holds \"%\" or a line break"},
        {{"build", out, "--version", "A", "../a.prc", p}, 1, "is not a bare file name"},
        {{"build", out, "--version", "A", "C:a.prc", p}, 1, "is not a bare file name"},
        {{"build", out, "--version", "A", "", p}, 1, "is not a bare file name"},
        {{"build", out, "--version", "\xe2\x82\xac", "a.prc", p},
         1,
         "can't be written in Shift-JIS"},
        {{"build", out, "--version", "A", "a.prc", path("missing.prc")},
         1,
         "can't read the payload file"},
        {{"build", out, "--record", "A", "a.txt", "x1"}, 1, "is not a decimal integer"},
        {{"build", out, "--record", "A", "a.txt", "0"}, 1, "give it with --version"},
        {{"build", path("p.prc/out.dat"), "--version", "A", "a.prc", p}, 1, "can't make the folder"},
        {{"list"}, 2, "usage:"},
        {{"list", path("missing.dat")}, 1, "アップデートデータファイルを開けませんでした"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The arguments go into the trace, so a failing case can be told from the others in the
        // loop.
        for (const std::string& a : c.args) shown += " [" + a + "]";
        SCOPED_TRACE(shown);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Looked at after each case: a refusal must come before the output is written, not after.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(PackTest, MakesMissingFoldersOfTheOutput) {
    writeFile(m_dir / "p.prc", "payload");
    // Two levels are missing, so making just the last folder would not be enough.
    const std::string out = path("new/deeper/out.dat");
    const ToolRun r = run({"build", out, "--version", "A", "a.prc", path("p.prc")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pMain::readPackage(out).status, pMain::PackageStatus::Ok);
}

TEST_F(PackTest, HelpAndVersionGoToStandardOutput) {
    ToolRun r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // rfind with position 0 can match at the very start alone, which makes it a test for a prefix.
    EXPECT_EQ(r.out.rfind("usage: updater-pack build OUTPUT ITEM...\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--version  show the version and exit\n"), std::string::npos) << r.out;
    r = run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("updater-pack ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
}

TEST_F(PackTest, ListRefusesPackagesTheUpdaterRefuses) {
    // The first header promises 9 payload bytes where 3 follow, and gets the same message as a
    // file that can't be opened. The second has a size that is no number, and gets the message for
    // a damaged file.
    const std::pair<std::string, const char*> cases[] = {
        {"A%a%9%%0\n", "アップデートデータファイルを開けませんでした"},
        {"A%a%x%%0\n", "アップデートデータファイルが壊れています"},
    };
    for (const auto& [header, message] : cases) {
        SCOPED_TRACE(header);
        std::string bytes;
        // The package is put together by hand, with the complement that buildPackage applies,
        // because build can't produce such headers. The terminator is added as a string of length
        // one, since a zero inside a plain literal would cut it off.
        for (const char c : header + std::string(1, '\0') + "abc")
            bytes.push_back(static_cast<char>(255 - static_cast<unsigned char>(c)));
        writeFile(m_dir / "bad.dat", bytes);
        const ToolRun r = run({"list", path("bad.dat")});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "updater-pack: " + path("bad.dat") + ": " + message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// headerField refuses a carriage return, so the tool can't build this package itself and the bytes
// are made here. The listing must show the return as \r and the byte 1 as \x01, and put a
// backslash before the quotes inside a name.
TEST_F(PackTest, ListShowsControlCharactersOfFields) {
    std::string bytes;
    for (const char c : std::string("A\r\"q\"%a\x01%%%1\r\n") + std::string(1, '\0'))
        bytes.push_back(static_cast<char>(255 - static_cast<unsigned char>(c)));
    writeFile(m_dir / "cr.dat", bytes);
    const ToolRun r = run({"list", path("cr.dat")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "records: 1\n"
              "  1  VersionName=\"A\\r\\\"q\\\"\" SaveName=\"a\\x01\" DataSize=-1 AuxValue=-1 Kind=7\n"
              "offered versions: 0\n");
}

}  // namespace

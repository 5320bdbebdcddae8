// Runs the real prcflag binary over a table of cases in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Makes bytes that differ from place to place: the first three are 3, 10 and 17, and values wrap
// at 256. Offset 575 gets 575 * 7 + 3 = 4028, which wraps to 188, so setting it to 2 is a visible
// change.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

// Works on its own copy, so the caller's bytes stay as they were. Needs at least 576 bytes. The
// plain numbers here mean that a change to the constants in prcflag.h makes the tests fail.
Bytes withFlag(Bytes bytes) {
    bytes[575] = 2;
    return bytes;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    // The stream closes when the function returns, so the bytes are flushed before the tool
    // starts.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened gives empty bytes, so a missing output shows up as a mismatch in the
// comparison.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Protects spaces and the like from the shell that runs the command. The text itself must not
// contain a single quote, which would end the quoting.
std::string quote(const std::string& s) { return "'" + s + "'"; }

struct ToolRun {
    int exitCode;
    std::string err;
    std::string out;
};

// Runs the binary through the shell and waits for it. Standard error goes to errFile, standard
// output to the same name with ".out" added. The shell empties both files at each run, so the same
// errFile can serve many runs.
ToolRun runTool(const std::vector<std::string>& args, const fs::path& errFile) {
    const fs::path outFile = errFile.string() + ".out";
    std::string command = quote(PRCFLAG_BINARY);
    for (const auto& a : args) command += " " + quote(a);
    command += " 2>" + quote(errFile.string()) + " >" + quote(outFile.string());
    const int status = std::system(command.c_str());
    const Bytes err = readFile(errFile);
    const Bytes out = readFile(outFile);
    // The wait status holds an exit code only after a normal exit; otherwise -1 is returned, which
    // no case expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end()),
            std::string(out.begin(), out.end())};
}

// Looks at the path itself without following links, and without opening the pipe, which could wait
// for a writer.
bool isFifo(const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }

// One run of the tool: setup fills the case's folder and returns the arguments, then the exit code
// and standard error are compared, and check looks at the files left behind.
struct Case {
    std::string name;
    // Prepares the folder; returns the arguments after the program path.
    std::function<std::vector<std::string>(const fs::path& dir)> setup;
    int exitCode;
    std::string errPrefix;  // standard error starts with this
    std::function<void(const fs::path& dir)> check;
    // The default lets a case leave this out; an empty suffix matches every text.
    std::string errSuffix = {};  // and ends with this
};

// Long enough to have bytes on both sides of offset 575, so a change to a neighbour would be
// noticed.
const Bytes kInput = pattern(1000);

// Only describes the cases; the lambdas run later, when the test hands each of them its folder.
std::vector<Case> cases() {
    return {
        {"copies with the byte set",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         0, "",
         [](const fs::path& d) {
             EXPECT_EQ(readFile(d / "out.prc"), withFlag(kInput));
             EXPECT_EQ(readFile(d / "in.prc"), kInput) << "the input must not change";
             struct stat st {};
             ASSERT_EQ(::stat((d / "out.prc").c_str(), &st), 0);
             // The mask leaves the bits for group and others untested, as the umask may change
             // them.
             EXPECT_EQ(st.st_mode & 0600, 0600u) << "a new output is readable and writable";
         }},
        {"byte already 2 gives an identical copy",
         [](const fs::path& d) {
             writeFile(d / "in.prc", withFlag(kInput));
             // The third argument must be ignored, not refused.
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string(), "extra"};
         },
         0, "", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), withFlag(kInput)); }},
        {"same name in and out",
         [](const fs::path& d) {
             writeFile(d / "f.prc", kInput);
             // With one path for both, the input has to be read completely before its replacement
             // is put in place.
             return std::vector<std::string>{(d / "f.prc").string(), (d / "f.prc").string()};
         },
         0, "", [](const fs::path& d) { EXPECT_EQ(readFile(d / "f.prc"), withFlag(kInput)); }},
        {"longer old output leaves no trailing bytes",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             // The old output has 5000 bytes and the new one 1000: overwriting in place without
             // cutting would leave 4000 old bytes at the end.
             writeFile(d / "out.prc", pattern(5000));
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         0, "", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), withFlag(kInput)); }},
        {"576 bytes is long enough",
         [](const fs::path& d) {
             // The smallest size accepted, where the flag byte is the last byte of the file.
             writeFile(d / "in.prc", pattern(576));
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         0, "", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), withFlag(pattern(576))); }},
        {"575 bytes is too short and writes nothing",
         [](const fs::path& d) {
             writeFile(d / "in.prc", pattern(575));
             // An old output is put there so that the check can tell that the failed run left it
             // alone.
             writeFile(d / "out.prc", pattern(10));
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         1, "ERROR\nprcflag: input file is too short:",
         [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), pattern(10)); }},
        {"read-only input",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             // Reading stays allowed, so the tool's second open succeeds and the message names the
             // read-only file as the reason.
             fs::permissions(d / "in.prc", fs::perms::owner_read | fs::perms::group_read);
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         1, "ERROR\nprcflag: can't open ", [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "out.prc")); },
         "in.prc for writing: it is read-only (the input is opened for reading and writing)\n"},
        {"missing input leaves the output alone",
         [](const fs::path& d) {
             writeFile(d / "out.prc", pattern(10));
             return std::vector<std::string>{(d / "none.prc").string(), (d / "out.prc").string()};
         },
         1, "ERROR\nprcflag: can't open ", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), pattern(10)); },
         "none.prc: No such file or directory\n"},
        {"folder as input",
         [](const fs::path& d) {
             // The suffix below is the C library's text for EISDIR, so this goes through the
             // general message of openFailure, not the one for read-only files.
             fs::create_directory(d / "shelf");
             return std::vector<std::string>{(d / "shelf").string(), (d / "out.prc").string()};
         },
         1, "ERROR\nprcflag: can't open ", [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "out.prc")); },
         "shelf: Is a directory\n"},
        {"read-only output is refused and kept",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             writeFile(d / "out.prc", pattern(10));
             // The folder stays writable, so a bare rename over the file would succeed. The tool
             // has to look at the file's own permissions to refuse.
             fs::permissions(d / "out.prc", fs::perms::owner_read | fs::perms::group_read);
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         1, "ERROR\nprcflag: can't write ", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), pattern(10)); },
         "out.prc: Permission denied\n"},
        {"folder as output is refused and kept",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             fs::create_directory(d / "shelf");
             return std::vector<std::string>{(d / "in.prc").string(), (d / "shelf").string()};
         },
         1, "ERROR\nprcflag: can't write ", [](const fs::path& d) { EXPECT_TRUE(fs::is_directory(d / "shelf")); },
         "shelf: it is a folder\n"},
        {"pipe as output is refused and kept",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             // Nothing reads from this pipe, so a tool that simply opened it for writing would
             // block here.
             EXPECT_EQ(::mkfifo((d / "pipe").c_str(), 0644), 0);
             return std::vector<std::string>{(d / "in.prc").string(), (d / "pipe").string()};
         },
         1, "ERROR\nprcflag: can't write ", [](const fs::path& d) { EXPECT_TRUE(isFifo(d / "pipe")); },
         "pipe: it is not a regular file\n"},
        {"link as output: the file it names is written",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             writeFile(d / "real.prc", pattern(5000));
             ::chmod((d / "real.prc").c_str(), 0640);
             // The relative target is resolved from the link's own folder, not from the working
             // directory of the test.
             fs::create_symlink("real.prc", d / "link.prc");
             return std::vector<std::string>{(d / "in.prc").string(), (d / "link.prc").string()};
         },
         0, "",
         [](const fs::path& d) {
             // Renaming a new file onto the link's path would replace the link and leave real.prc
             // with its old bytes.
             EXPECT_TRUE(fs::is_symlink(d / "link.prc"));
             EXPECT_EQ(readFile(d / "real.prc"), withFlag(kInput));
             // The same 0640 that setup gave the old file: replacing the contents must keep the
             // mode.
             EXPECT_EQ(fs::status(d / "real.prc").permissions(),
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         }},
        {"output folder missing",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             // The folder "no" is never made, so the run fails only when the output is written,
             // after the input was read.
             return std::vector<std::string>{(d / "in.prc").string(), (d / "no/out.prc").string()};
         },
         1, "ERROR\nprcflag: can't create a file beside", [](const fs::path&) {}},
        {"no file names",
         [](const fs::path&) { return std::vector<std::string>{}; }, 2, "USAGE: ", [](const fs::path&) {}},
        {"one file name",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             return std::vector<std::string>{(d / "in.prc").string()};
         },
         2, "USAGE: ", [](const fs::path& d) { EXPECT_EQ(fs::directory_iterator(d)->path(), d / "in.prc"); }},
    };
}

TEST(Prcflag, Cases) {
    const fs::path root = fs::path(::testing::TempDir()) / "prcflag_cases";
    // Files left by an earlier run would spoil the checks that no output was made.
    fs::remove_all(root);
    int index = 0;
    for (const Case& c : cases()) {
        // Adds the case's name to each failure reported in this round, including those from check.
        SCOPED_TRACE(c.name);
        const fs::path dir = root / std::to_string(index++);
        fs::create_directories(dir);
        // stderr.txt lies in root, not in the case's folder, because the case with one file name
        // expects to find only in.prc there.
        const ToolRun run = runTool(c.setup(dir), root / "stderr.txt");
        EXPECT_EQ(run.exitCode, c.exitCode);
        // substr stops at the end of a shorter text, so missing output fails the comparison and
        // doesn't throw.
        EXPECT_EQ(run.err.substr(0, c.errPrefix.size()), c.errPrefix) << run.err;
        // An empty prefix matches any text, so a run that should be silent needs this test of its
        // own.
        if (c.errPrefix.empty()) {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_TRUE(run.err.ends_with(c.errSuffix)) << run.err;
        // back() must not be called on an empty string, and a silent run is correct for some
        // cases.
        if (!run.err.empty()) {
            EXPECT_EQ(run.err.back(), '\n') << "every message ends with a line end";
        }
        // The EXPECT checks above don't end the test, so the files are looked at even after a
        // wrong exit code.
        c.check(dir);
    }
}

// A device in the output's place, such as /dev/null for a root user, is left
// alone. The device is one of our own (the null device's numbers), made
// where the system lets us, so that the real one is never at risk.
TEST(Prcflag, LeavesADeviceAlone) {
    const fs::path dir = fs::path(::testing::TempDir()) / "prcflag_device";
    fs::remove_all(dir);
    fs::create_directories(dir);
    writeFile(dir / "in.prc", kInput);
    // Making a device needs rights that an ordinary user lacks; the test is then skipped, and the
    // folder it leaves is removed by the next run.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "can't make a device";
    const ToolRun run = runTool({(dir / "in.prc").string(), (dir / "null").string()}, dir / "stderr.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ERROR\nprcflag: can't write " + (dir / "null").string() + ": it is not a regular file\n");
    // A tool that replaced whatever stands at the path would leave a regular file here.
    EXPECT_TRUE(fs::is_character_file(dir / "null"));
    fs::remove_all(dir);
}

TEST(Prcflag, HelpAndVersionGoToStandardOutput) {
    const fs::path errFile = fs::path(::testing::TempDir()) / "prcflag_help.txt";
    ToolRun run = runTool({"--help"}, errFile);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // rfind with position 0 tries only the start of the text, so a result of 0 means that it
    // begins with this line.
    EXPECT_EQ(run.out.rfind("Usage: prcflag INPUT OUTPUT\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--version"), std::string::npos);
    run = runTool({"--version"}, errFile);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Only the name before the version is compared, so a new version number doesn't break the
    // test.
    EXPECT_EQ(run.out.rfind("prcflag ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.back(), '\n');
}

TEST(Prcflag, UsageNamesTheProgramAsGiven) {
    const fs::path errFile = fs::path(::testing::TempDir()) / "prcflag_usage.txt";
    const std::string binary = PRCFLAG_BINARY;
    const ToolRun run = runTool({}, errFile);
    // The shell passes the path it was given as argv[0], so the message must repeat the binary's
    // full path and not a fixed name.
    EXPECT_EQ(run.err, "USAGE: " + binary + " filename filename2\n");
}

}  // namespace

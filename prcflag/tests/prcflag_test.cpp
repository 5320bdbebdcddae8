// Runs the real prcflag binary over a table of cases in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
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

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

Bytes withFlag(Bytes bytes) {
    bytes[575] = 2;
    return bytes;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

struct ToolRun {
    int exitCode;
    std::string err;
};

ToolRun runTool(const std::vector<std::string>& args, const fs::path& errFile) {
    std::string command = quote(PRCFLAG_BINARY);
    for (const auto& a : args) command += " " + quote(a);
    command += " 2>" + quote(errFile.string()) + " >/dev/null";
    const int status = std::system(command.c_str());
    const Bytes err = readFile(errFile);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end())};
}

struct Case {
    std::string name;
    // Prepares the folder; returns the arguments after the program path.
    std::function<std::vector<std::string>(const fs::path& dir)> setup;
    int exitCode;
    std::string errPrefix;  // standard error starts with this
    std::function<void(const fs::path& dir)> check;
};

const Bytes kInput = pattern(1000);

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
             EXPECT_EQ(st.st_mode & 0600, 0600u) << "a new output is readable and writable";
         }},
        {"byte already 2 gives an identical copy",
         [](const fs::path& d) {
             writeFile(d / "in.prc", withFlag(kInput));
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string(), "extra"};
         },
         0, "", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), withFlag(kInput)); }},
        {"same name in and out",
         [](const fs::path& d) {
             writeFile(d / "f.prc", kInput);
             return std::vector<std::string>{(d / "f.prc").string(), (d / "f.prc").string()};
         },
         0, "", [](const fs::path& d) { EXPECT_EQ(readFile(d / "f.prc"), withFlag(kInput)); }},
        {"longer old output leaves no trailing bytes",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             writeFile(d / "out.prc", pattern(5000));
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         0, "", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), withFlag(kInput)); }},
        {"576 bytes is long enough",
         [](const fs::path& d) {
             writeFile(d / "in.prc", pattern(576));
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         0, "", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), withFlag(pattern(576))); }},
        {"575 bytes is too short and writes nothing",
         [](const fs::path& d) {
             writeFile(d / "in.prc", pattern(575));
             writeFile(d / "out.prc", pattern(10));
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         1, "ERROR\nprcflag: input file is too short:",
         [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), pattern(10)); }},
        {"read-only input",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
             fs::permissions(d / "in.prc", fs::perms::owner_read | fs::perms::group_read);
             return std::vector<std::string>{(d / "in.prc").string(), (d / "out.prc").string()};
         },
         1, "ERROR", [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "out.prc")); }},
        {"missing input leaves the output alone",
         [](const fs::path& d) {
             writeFile(d / "out.prc", pattern(10));
             return std::vector<std::string>{(d / "none.prc").string(), (d / "out.prc").string()};
         },
         1, "ERROR", [](const fs::path& d) { EXPECT_EQ(readFile(d / "out.prc"), pattern(10)); }},
        {"output folder missing",
         [](const fs::path& d) {
             writeFile(d / "in.prc", kInput);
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
    fs::remove_all(root);
    int index = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root / std::to_string(index++);
        fs::create_directories(dir);
        const ToolRun run = runTool(c.setup(dir), root / "stderr.txt");
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err.substr(0, c.errPrefix.size()), c.errPrefix) << run.err;
        if (c.errPrefix.empty()) {
            EXPECT_EQ(run.err, "");
        }
        if (c.errPrefix == "ERROR") {
            EXPECT_EQ(run.err, "ERROR") << "open failures print the bare marker";
        }
        c.check(dir);
    }
}

TEST(Prcflag, UsageNamesTheProgramAsGiven) {
    const fs::path errFile = fs::path(::testing::TempDir()) / "prcflag_usage.txt";
    const std::string binary = PRCFLAG_BINARY;
    const ToolRun run = runTool({}, errFile);
    EXPECT_EQ(run.err, "USAGE: " + binary + " filename filename2\n");
}

}  // namespace

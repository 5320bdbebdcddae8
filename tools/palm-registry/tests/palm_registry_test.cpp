/*
 * Checks the file-backed registry of the platform layer and the command-line tool on top of it.
 * The fixture gives each test a fresh folder and points PALM_REGISTRY_FILE into it, so the
 * platform functions and the tool, which runs inside the test process, meet in one store file.
 * Some tests write through one side and read through the other, or edit the file's text directly
 * to see how damage is handled. The environment is shared by the whole process, so a test that
 * changes it further has to put it back.
 */
#include "palm_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include <unistd.h>

#include "platform/registry.h"
#include "platform/registry_file.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A private registry file: PALM_REGISTRY_FILE names it while a test runs.
class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and a random number keep test programs that run at the same time out of
        // each other's folders. The store file itself is not created here, which lets tests check
        // that a command left no file behind.
        folder = fs::temp_directory_path() / ("palm-registry-test-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(std::random_device()()));
        fs::create_directories(folder);
        store = (folder / "registry").string();
        ::setenv("PALM_REGISTRY_FILE", store.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PALM_REGISTRY_FILE");
        fs::remove_all(folder);
    }

    // What one call of the tool left: its exit code and the full text of both streams.
    struct Run {
        int code;
        std::string out;
        std::string err;
    };
    // Calls run directly, with temporary files in place of the standard streams. The program name
    // is put in front because run skips the first argument.
    Run tool(std::vector<std::string> args) {
        args.insert(args.begin(), "palm-registry");
        std::vector<const char*> argv;
        // The pointers refer to the strings in args, which must not change from here until run has
        // returned. No null pointer ends the list, as run goes by the count alone.
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int code = palm_registry::run(static_cast<int>(argv.size()), argv.data(), out, err);
        // contents also closes the files, so each may be read just once.
        return {code, contents(out), contents(err)};
    }
    static std::string contents(std::FILE* file) {
        std::string text;
        // The tool has left the position at the end of its output. Going back to the start is also
        // what allows reading after writing on the same stream.
        std::rewind(file);
        // Reading by character keeps NUL bytes, and the int holds EOF apart from the byte 0xFF.
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
        std::fclose(file);
        return text;
    }

    fs::path folder;
    std::string store;
};

// Each entry has something the text format must carry: a tab in a name, line breaks, a percent
// sign and bytes outside ASCII in string data, no data at all, both ends of the double-word range,
// and a type number without a name of its own. Explicit lengths are given where the data holds NUL
// bytes, which would otherwise end the literal early.
TEST_F(RegistryFileTest, ValuesSurviveTheFileWhateverTheirBytes) {
    const std::vector<platform::RegistryEntry> entries = {
        {"Software\\U.S. Robotics\\Pilot Desktop\\Core", "Path", platform::kRegSz, "C:\\Palm"},
        {"Software\\Odd", "tab\tname", platform::kRegSz, std::string("line\nbreak\t100%\r\xe9\x7f", 18)},
        {"Software\\Odd", "empty", platform::kRegSz, ""},
        {"Software\\Numbers", "zero", platform::kRegDword, std::string(4, '\0')},
        {"Software\\Numbers", "max", platform::kRegDword, "\xff\xff\xff\xff"},
        {"Software\\Bytes", "blob", platform::kRegBinary, std::string("\0\x01\xfe", 3)},
        {"Software\\Bytes", "expand", 2, "%PATH%"},
    };
    for (const platform::RegistryEntry& entry : entries) ASSERT_TRUE(platform::storeRegistryValue(store, entry).ok());
    std::vector<platform::RegistryEntry> loaded;
    ASSERT_TRUE(platform::loadRegistryFile(store, loaded).ok());
    ASSERT_EQ(loaded.size(), entries.size());
    // Comparing by index also checks that the entries come back in the order they were stored.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(loaded[i].key, entries[i].key);
        EXPECT_EQ(loaded[i].name, entries[i].name);
        EXPECT_EQ(loaded[i].type, entries[i].type);
        EXPECT_EQ(loaded[i].data, entries[i].data) << entries[i].name;
    }
    // The text itself is checked too, because reading back alone would also pass if writer and
    // reader shared a mistake. A line is key, name, type and data with tabs between them. Type 2
    // appears as a number and its data in hexadecimal: %PATH% is 25 50 41 54 48 25.
    const std::string text = readFile(store);
    EXPECT_NE(text.find("\nSoftware\\U.S. Robotics\\Pilot Desktop\\Core\tPath\tsz\tC:\\Palm\n"), std::string::npos);
    EXPECT_NE(text.find("\tmax\tdword\t4294967295\n"), std::string::npos);
    EXPECT_NE(text.find("\tblob\tbinary\t0001fe\n"), std::string::npos);
    EXPECT_NE(text.find("\texpand\t2\t255041544825\n"), std::string::npos);
}

TEST_F(RegistryFileTest, KeysAndNamesIgnoreCaseAndASecondWriteReplaces) {
    const std::vector<std::string> keys = {"Software", "U.S. Robotics", "Pilot Desktop", "Core"};
    // The first write includes the ending NUL, 7 characters and 1 byte more; the second leaves it
    // out. Both forms are accepted.
    ASSERT_TRUE(platform::writeRegistryValue(keys, "Path", platform::kRegSz, std::string("C:\\Palm\0", 8)).ok());
    const std::vector<std::string> otherCase = {"SOFTWARE", "u.s. robotics", "Pilot Desktop", "CORE"};
    ASSERT_TRUE(platform::writeRegistryValue(otherCase, "path", platform::kRegSz, "D:\\Palm").ok());

    std::vector<platform::RegistryEntry> loaded;
    ASSERT_TRUE(platform::loadRegistryFile(store, loaded).ok());
    // One entry means that the second write found the first despite the different case.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].key, "Software\\U.S. Robotics\\Pilot Desktop\\Core");  // the first spelling stays

    // String data comes back with its NUL, and must fit the reader's capacity.
    const std::optional<platform::RegistryValue> value = platform::readRegistryValue(keys, "PATH", 8);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, platform::kRegSz);
    // D:\Palm was written as 7 bytes and is read as 8, so a capacity of 8 just holds it and 7,
    // tried next, gives no value.
    EXPECT_EQ(value->data, std::string("D:\\Palm\0", 8));
    EXPECT_FALSE(platform::readRegistryValue(keys, "Path", 7));
    EXPECT_FALSE(platform::readRegistryValue(keys, "Other", 100));
    // Software exists only as the start of a longer key, so a value further down is not found from
    // it.
    EXPECT_FALSE(platform::readRegistryValue(std::vector<std::string>{"Software"}, "Path", 100));
}

// One bad line makes the whole file unusable: loading fails, the sound value Good can't be read,
// and a write is refused, since writing back only what could be parsed would lose the rest.
TEST_F(RegistryFileTest, ADamagedFileIsReportedAndNeverOverwritten) {
    const struct {
        const char* line;
        const char* what;
    } cases[] = {
        {"Software\tPath\tsz", "three fields"},
        {"Software\tPath\tsz\ta\tb", "five fields"},
        {"\tPath\tsz\tx", "an empty key"},
        {"Software\tPath\tqword\t1", "an unknown type name"},
        {"Software\tPath\tdword\t12x", "a double word that is no number"},
        {"Software\tPath\tdword\t4294967296", "a double word out of range"},
        {"Software\tPath\tbinary\tabc", "an odd count of hexadecimal digits"},
        {"Software\tPath\tsz\t50%", "a cut escape"},
        {"Software\tPath\tsz\t%zz", "an escape that is no number"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("# comment\n\nSoftware\tGood\tsz\tyes\n") + c.line + "\n";
        writeFile(store, text);
        std::vector<platform::RegistryEntry> loaded;
        const platform::Status status = platform::loadRegistryFile(store, loaded);
        EXPECT_FALSE(status.ok()) << c.what;
        EXPECT_EQ(status.message(), "the registry file " + store + " is damaged at line 4") << c.what;
        EXPECT_FALSE(platform::storeRegistryValue(store, {"Software", "New", platform::kRegSz, "x"}).ok());
        EXPECT_FALSE(platform::readRegistryValue(std::vector<std::string>{"Software"}, "Good", 100));
        // Byte for byte the same text, so the refused write neither cut the file nor added to it.
        EXPECT_EQ(readFile(store), text) << c.what;
    }
}

TEST_F(RegistryFileTest, WithoutTheVariableTheStoreLivesInTheConfigFolder) {
    ::unsetenv("PALM_REGISTRY_FILE");
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied before the variable is set, because the pointer from getenv may no longer be valid
    // after that.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    EXPECT_EQ(platform::registryFilePath(), (folder / "config" / "palm-suite" / "registry").string());
    EXPECT_TRUE(platform::writeRegistryValue(std::vector<std::string>{"Software"}, "x", platform::kRegDword,
                                             std::string("\x01\x00\x00\x00", 4))
                    .ok());
    // Nothing has created the config folder before this, so the write must have made the folders
    // above the file as well.
    EXPECT_TRUE(fs::exists(folder / "config" / "palm-suite" / "registry"));
    // An unset variable and an empty one are different states, so the pointer decides between
    // setting and unsetting, not the saved text.
    if (previous)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryFileTest, TheToolSetsGetsAndListsValues) {
    const std::string path = "Software\\U.S. Robotics\\Pilot Desktop\\Core\\Path";
    const std::string flag = "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\Install-1";
    EXPECT_EQ(tool({"set", path, "sz", "/home/jane/Palm Desktop"}).code, 0);
    EXPECT_EQ(tool({"set", flag, "dword", "1"}).code, 0);

    const Run get = tool({"get", path});
    EXPECT_EQ(get.code, 0);
    EXPECT_EQ(get.out, "/home/jane/Palm Desktop\n");
    // The path was stored in mixed case, and a double word prints as its decimal number alone.
    EXPECT_EQ(tool({"get", "software\\u.s. robotics\\pilot desktop\\hotsync manager\\install-1"}).out, "1\n");
    const Run list = tool({"list"});
    EXPECT_EQ(list.code, 0);
    // Values are listed in the order they were set, under the spelling they were set with.
    EXPECT_EQ(list.out, path + "\tsz\t/home/jane/Palm Desktop\n" + flag + "\tdword\t1\n");

    // The installer's own reader sees what the tool wrote.
    const std::optional<platform::RegistryValue> value = platform::readRegistryValue(
        std::vector<std::string>{"Software", "U.S. Robotics", "Pilot Desktop", "Core"}, "Path", 512);
    ASSERT_TRUE(value);
    // The tool passes the text without a NUL; the reader returns its 23 characters and a NUL, 24
    // bytes.
    EXPECT_EQ(value->data, std::string("/home/jane/Palm Desktop\0", 24));

    // In the first case the key itself is absent and the message names the key. In the other two
    // the key exists, in the last one only as the parent of Core, and the message names the full
    // path of the value.
    const struct {
        std::string path;
        std::string message;
    } missing[] = {
        {"Software\\Nothing\\Here", "palm-registry: there is no registry key Software\\Nothing\n"},
        {"Software\\U.S. Robotics\\Pilot Desktop\\Core\\Other", "palm-registry: no value Software\\U.S. Robotics\\Pilot Desktop\\Core\\Other\n"},
        {"Software\\U.S. Robotics\\Pilot Desktop\\Path", "palm-registry: no value Software\\U.S. Robotics\\Pilot Desktop\\Path\n"},
    };
    for (const auto& m : missing) {
        const Run run = tool({"get", m.path});
        EXPECT_EQ(run.code, palm_registry::kExitFailure) << m.path;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, m.message);
    }
    EXPECT_EQ(tool({"set", flag, "dword", "12x"}).code, palm_registry::kExitFailure);
    EXPECT_EQ(tool({"set", flag, "dword", "-1"}).code, palm_registry::kExitFailure);
    // The two refused numbers have left the earlier value in place.
    EXPECT_EQ(tool({"get", flag}).out, "1\n");

    // A damaged store is told, and kept.
    writeFile(store, readFile(store) + "broken line\n");
    // The store begins with one line of its own, then come the two values, so the appended line is
    // number 4. Even the sound value asked for here is not returned.
    const Run damaged = tool({"get", path});
    EXPECT_EQ(damaged.code, palm_registry::kExitFailure);
    EXPECT_EQ(damaged.err, "palm-registry: the registry file " + store + " is damaged at line 4\n");
    EXPECT_EQ(tool({"set", path, "sz", "x"}).code, palm_registry::kExitFailure);
    EXPECT_NE(readFile(store).find("broken line"), std::string::npos);
}

// The paths fail in splitPath: no backslash, an empty name, an empty key in the middle and an
// empty key in front. The other cases have an unknown type or command, or a wrong number of
// arguments.
TEST_F(RegistryFileTest, TheToolRejectsBadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"get"},
        {"get", "NoBackslash"},
        {"get", "Software\\"},
        {"get", "Software\\\\Path"},
        {"get", "\\Software\\Path"},
        {"set", "Software\\Value", "qword", "1"},
        {"set", "Software\\Value", "sz"},
        {"list", "extra"},
        {"remove", "Software\\Value"},
    };
    for (const auto& args : cases) {
        const Run run = tool(args);
        EXPECT_EQ(run.code, palm_registry::kExitUsage) << (args.empty() ? "" : args[0]);
        EXPECT_TRUE(run.err.starts_with("usage: palm-registry list\n"));
    }
    // A wrong command line is turned down before anything is written, so the store was not even
    // created.
    EXPECT_FALSE(fs::exists(store));
}

TEST_F(RegistryFileTest, HelpAndVersionGoToStandardOutput) {
    Run run = tool({"--help"});
    EXPECT_EQ(run.code, palm_registry::kExitOk);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("usage: palm-registry list\n")) << run.out;
    EXPECT_NE(run.out.find("--version  show the version and exit\n"), std::string::npos) << run.out;
    run = tool({"--version"});
    EXPECT_EQ(run.code, palm_registry::kExitOk);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("palm-registry ")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\n"));
    // Both answers come before the registry is touched.
    EXPECT_FALSE(fs::exists(store));
}

}  // namespace

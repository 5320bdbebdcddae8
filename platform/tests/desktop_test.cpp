// The desktop folder and the open action on systems other than Windows.
#include <gtest/gtest.h>

#include "platform/desktop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // Copies the old value, since the text getenv points to may change with the next setenv. An
    // empty m_old means the variable was unset, which is not the same as set to "". The name is
    // kept as a pointer, so it must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Locals are destroyed in reverse order, so nested objects for one variable unwind to the
    // value before the first.
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; the removal below
        // clears what an earlier process with the same id left.
        m_root = fs::temp_directory_path() / ("desktop-test-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "home" / ".config");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_F(DesktopTest, DesktopFolderFollowsTheUserFolderSettings) {
    struct Case {
        const char* name;
        const char* userDirs;    // content of user-dirs.dirs, or nullptr for none
        const char* makeFolder;  // folder made below the home folder, or nullptr
        const char* expected;    // below the home folder ("" for the home folder itself)
    };
    // With "last assignment wins" just b exists, so taking the first line would not give /b. In
    // "configured but missing" Desktop exists, yet the home folder is expected: a valid setting is
    // not replaced by the default, while a relative one counts as no setting.
    const Case cases[] = {
        {"default desktop", nullptr, "Desktop", "/Desktop"},
        {"no desktop folder", nullptr, nullptr, ""},
        {"configured below home", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         "Schreibtisch", "/Schreibtisch"},
        {"last assignment wins", "XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", "b",
         "/b"},
        {"configured but missing", "XDG_DESKTOP_DIR=\"$HOME/gone\"\n", "Desktop", ""},
        {"relative value ignored", "XDG_DESKTOP_DIR=\"Desk\"\n", "Desktop", "/Desktop"},
        {"configured with trailing slash", "XDG_DESKTOP_DIR=\"$HOME/d/\"\n", "d", "/d"},
    };
    const fs::path home = m_root / "home";
    // Unset, so that the settings are looked up in .config below HOME, where the loop writes them.
    const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder left from the previous case could otherwise satisfy this one.
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        if (c.userDirs) std::ofstream(home / ".config" / "user-dirs.dirs") << c.userDirs;
        if (c.makeFolder) fs::create_directories(home / c.makeFolder);
        // HOME ends in a slash here but the expected path is built without it, so a doubled or
        // leftover slash fails the comparison.
        const ScopedEnv env("HOME", home.string() + "/");
        EXPECT_EQ(platform::desktopFolder(), home.string() + c.expected);
    }
}

TEST_F(DesktopTest, DesktopFolderAbsoluteSettingAndConfigHome) {
    const fs::path config = m_root / "config";
    const fs::path desk = m_root / "elsewhere";
    fs::create_directories(config);
    fs::create_directories(desk);
    // The settings lie outside the home folder, so the result is right only if XDG_CONFIG_HOME is
    // honoured and an absolute value is taken without HOME in front.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << desk.string() << "\"\n";
    const ScopedEnv envHome("HOME", (m_root / "home").string());
    const ScopedEnv envConfig("XDG_CONFIG_HOME", config.string());
    EXPECT_EQ(platform::desktopFolder(), desk.string());
}

TEST_F(DesktopTest, DesktopFolderIsEmptyWithoutHome) {
    const ScopedEnv env("HOME", std::nullopt);
    EXPECT_EQ(platform::desktopFolder(), "");
}

// A stand-in opener on PATH records its arguments, one per line.
TEST_F(DesktopTest, ShellOpenPassesTheAbsolutePathAsOneArgument) {
    const fs::path bin = m_root / "bin";
    fs::create_directories(bin);
    const fs::path log = m_root / "opened.txt";
    {
        // The inner scope closes the script before it is run; a file still open for writing can be
        // refused as busy.
        std::ofstream script(bin / "xdg-open");
        // Writing to a .tmp name and renaming it means that the log is complete as soon as it
        // exists, which the polling loop below relies on.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
               << ".tmp'\n"
               << "mv '" << log.string() << ".tmp' '" << log.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

    const fs::path work = m_root / "work";
    fs::create_directories(work);
    const fs::path oldCwd = fs::current_path();
    fs::current_path(work);
    // Looks like an option, and holds spaces, a quote and a command that would create "pwned" in
    // the working folder if a shell expanded it.
    const std::string name = "-a b; $(touch pwned) 'q'.prc";
    const platform::Status status = platform::shellOpen(0, name);
    fs::current_path(oldCwd);
    ASSERT_TRUE(status.ok()) << status.message();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(log));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // canonical() resolves links in the temporary path, as the current folder reported by the
    // system does. One line means one argument: a split at the spaces would give several.
    EXPECT_EQ(text.str(), (fs::canonical(work) / name).string() + "\n");
    EXPECT_FALSE(fs::exists(work / "pwned"));
}

TEST_F(DesktopTest, ShellOpenReportsAMissingOpener) {
    const ScopedEnv path("PATH", (m_root / "nothing-here").string());
    EXPECT_FALSE(platform::shellOpen(0, "/tmp/x.prc").ok());
}

}  // namespace

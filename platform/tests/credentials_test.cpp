/*
 * Tests the credential stores by writing secrets and inspecting the files that result. The
 * fixture's tests use a file store in a temporary folder named after the process id and removed
 * before and after each test. The last test makes the system store fall back to key files and
 * checks its console notice.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/credentials.h"

namespace {

namespace fs = std::filesystem;

class FileCredentialStore : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("credentials-test-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST_F(FileCredentialStore, KeepsSecretsInOwnerOnlyFiles) {
    auto store = platform::fileCredentialStore((m_folder / "keys").string());
    // A secret that was not stored yet is no error: the status is ok and the secret is empty.
    EXPECT_TRUE(store->load("pref").status.ok());
    EXPECT_FALSE(store->load("pref").secret.has_value());

    // The NUL and the bytes above 0x7f would expose code that treats the secret as a C string or
    // as text.
    const std::vector<unsigned char> secret{0x00, 0x7f, 0x80, 0xff, 0x41};
    ASSERT_TRUE(store->store("pref", secret).ok());
    EXPECT_EQ(modeOf(m_folder / "keys"), 0700u);
    EXPECT_EQ(modeOf(m_folder / "keys" / "pref.key"), 0600u);

    // A second store on the same folder shows that the secret comes from the file, not from the
    // first object's memory.
    auto again = platform::fileCredentialStore((m_folder / "keys").string());
    const auto loaded = again->load("pref");
    ASSERT_TRUE(loaded.status.ok());
    EXPECT_EQ(loaded.secret, secret);

    const std::vector<unsigned char> other{1, 2, 3};
    ASSERT_TRUE(again->store("pref", other).ok());
    EXPECT_EQ(store->load("pref").secret, other);
    // One entry means that the second write replaced pref.key and left no other file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder / "keys"), fs::directory_iterator()), 1);
}

TEST_F(FileCredentialStore, TightensAKeyFileOthersCouldRead) {
    auto store = platform::fileCredentialStore(m_folder.string());
    ASSERT_TRUE(store->store("k", std::vector<unsigned char>{9}).ok());
    // This makes the mode 0604; load is expected to bring it back to 0600.
    fs::permissions(m_folder / "k.key", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(store->load("k").secret, std::vector<unsigned char>{9});
    EXPECT_EQ(modeOf(m_folder / "k.key"), 0600u);
}

TEST_F(FileCredentialStore, RefusesBadNamesAndDamagedFiles) {
    auto store = platform::fileCredentialStore(m_folder.string());
    for (const char* name : {"", "..", "a/b", "../up", "sp ace"}) {
        EXPECT_FALSE(store->store(name, std::vector<unsigned char>{1}).ok()) << name;
        EXPECT_FALSE(store->load(name).status.ok()) << name;
    }
    fs::create_directories(m_folder);
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before load reads it.
    std::ofstream(m_folder / "bad.key") << "zz\n";
    const auto loaded = store->load("bad");
    EXPECT_FALSE(loaded.status.ok());
    EXPECT_FALSE(loaded.secret.has_value());
}

}  // namespace

namespace {

// With a session bus address that leads nowhere no keyring can answer, so the
// system store falls back to owner-only files in the (test-private) config
// folder and says so once.
TEST(SystemCredentialStore, FallsBackToKeyFilesWhenNoKeyringAnswers) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/palm-suite-test-bus", 1);
    const fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME")) / "palm-suite" / "keys";
    fs::remove_all(folder);

    // Capture starts before the store exists, so a notice printed on creation is caught as well as
    // one on first use.
    testing::internal::CaptureStdout();
    auto store = platform::systemCredentialStore();
    const std::vector<unsigned char> secret{4, 5, 6};
    EXPECT_FALSE(store->load("fallback").secret.has_value());
    ASSERT_TRUE(store->store("fallback", secret).ok());
    EXPECT_EQ(platform::systemCredentialStore()->load("fallback").secret, secret);
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(modeOf(folder / "fallback.key"), 0600u);
    EXPECT_EQ(store->location(), folder.string());
    const std::string notice = "No keyring answered; keys are kept in owner-only files in " + folder.string() + "\n";
    // Two system stores have been used by now, so the exact match also shows that the notice was
    // printed once.
    EXPECT_EQ(console, notice);
    fs::remove_all(folder);
}

}  // namespace

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    EXPECT_TRUE(store->load("pref").status.ok());
    EXPECT_FALSE(store->load("pref").secret.has_value());

    const std::vector<unsigned char> secret{0x00, 0x7f, 0x80, 0xff, 0x41};
    ASSERT_TRUE(store->store("pref", secret).ok());
    EXPECT_EQ(modeOf(m_folder / "keys"), 0700u);
    EXPECT_EQ(modeOf(m_folder / "keys" / "pref.key"), 0600u);

    auto again = platform::fileCredentialStore((m_folder / "keys").string());
    const auto loaded = again->load("pref");
    ASSERT_TRUE(loaded.status.ok());
    EXPECT_EQ(loaded.secret, secret);

    const std::vector<unsigned char> other{1, 2, 3};
    ASSERT_TRUE(again->store("pref", other).ok());
    EXPECT_EQ(store->load("pref").secret, other);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder / "keys"), fs::directory_iterator()), 1);
}

TEST_F(FileCredentialStore, TightensAKeyFileOthersCouldRead) {
    auto store = platform::fileCredentialStore(m_folder.string());
    ASSERT_TRUE(store->store("k", std::vector<unsigned char>{9}).ok());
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
    std::ofstream(m_folder / "bad.key") << "zz\n";
    const auto loaded = store->load("bad");
    EXPECT_FALSE(loaded.status.ok());
    EXPECT_FALSE(loaded.secret.has_value());
}

}  // namespace

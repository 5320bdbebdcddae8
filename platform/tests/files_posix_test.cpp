// What stands at a target on POSIX systems beside plain files: links are
// followed, permissions and owners kept, pipes and devices refused untouched.
#include <gtest/gtest.h>

#include "platform/files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const unsigned char> bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

class ReplacePosix : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::path(::testing::TempDir()) / ("replace_posix_" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    platform::Status replace(const fs::path& target, const std::string& text,
                             platform::FileAccess access = platform::FileAccess::Usual) {
        return platform::replaceFileContents(target.string(), bytes(text), access);
    }

    fs::path m_folder;
};

TEST_F(ReplacePosix, KeepsTheModeOfTheReplacedFile) {
    for (const mode_t mode : {0600, 0640, 0604, 0755, 0660}) {
        SCOPED_TRACE(mode);
        const fs::path target = m_folder / "f.prc";
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(replace(target, "new").ok());
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(contents(target), "new");
    }
    // An owner-only file is made owner-only whatever the old file allowed.
    const fs::path key = m_folder / "key";
    ASSERT_TRUE(replace(key, "secret", platform::FileAccess::OwnerOnly).ok());
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ReplacePosix, WritesThroughALinkToTheFileItNames) {
    const fs::path real = m_folder / "real.prc";
    std::ofstream(real) << "old";
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_directory(m_folder / "links");
    fs::create_symlink("../real.prc", m_folder / "links" / "first");
    fs::create_symlink("first", m_folder / "links" / "second");

    ASSERT_TRUE(replace(m_folder / "links" / "second", "new").ok());
    EXPECT_TRUE(fs::is_symlink(m_folder / "links" / "second"));
    EXPECT_TRUE(fs::is_symlink(m_folder / "links" / "first"));
    EXPECT_EQ(contents(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder / "links"), fs::directory_iterator()), 2)
        << "no temporary file is left beside the links";

    // A link to nothing: the file it names is made.
    fs::create_symlink("made.prc", m_folder / "dangling");
    ASSERT_TRUE(replace(m_folder / "dangling", "made").ok());
    EXPECT_TRUE(fs::is_symlink(m_folder / "dangling"));
    EXPECT_EQ(contents(m_folder / "made.prc"), "made");

    // A loop of links is no file.
    fs::create_symlink("loop-b", m_folder / "loop-a");
    fs::create_symlink("loop-a", m_folder / "loop-b");
    EXPECT_FALSE(replace(m_folder / "loop-a", "x").ok());
    EXPECT_TRUE(fs::is_symlink(m_folder / "loop-a"));
}

TEST_F(ReplacePosix, RefusesPipesAndDevicesAndLeavesThem) {
    const fs::path fifo = m_folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    platform::Status s = replace(fifo, "x");
    EXPECT_EQ(s.message(), "can't write " + fifo.string() + ": it is not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // Through a link too, as to /dev/null.
    fs::create_symlink(fifo, m_folder / "to-pipe");
    EXPECT_FALSE(replace(m_folder / "to-pipe", "x").ok());
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(m_folder / "to-pipe"));

    // A device of our own (the null device's numbers), where the system lets
    // us make one: the real /dev/null is never put at risk.
    const fs::path device = m_folder / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "can't make a device here";
    EXPECT_FALSE(replace(device, "x").ok());
    EXPECT_TRUE(fs::is_character_file(device));
}

}  // namespace

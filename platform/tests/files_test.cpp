// A replaced file holds the whole new content and leaves no temporary file
// behind, whether the new content is flushed to disk first or not; a refused
// or failed replacement leaves the old file, or whatever stands in its place,
// as it was.
#include <gtest/gtest.h>

#include "platform/files.h"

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

std::ptrdiff_t entries(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST(ReplaceFileContents, EitherDurabilityReplacesWhole) {
    const fs::path folder = fs::path(::testing::TempDir()) / "replace_file_contents";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto durability : {platform::FileDurability::Flushed, platform::FileDurability::Written}) {
        SCOPED_TRACE(static_cast<int>(durability));
        const fs::path target = folder / "picture.png";
        fs::remove(target);
        ASSERT_TRUE(platform::replaceFileContents(target.string(), bytes("first"), platform::FileAccess::Usual,
                                                  durability)
                        .ok());
        EXPECT_EQ(contents(target), "first");
        const std::string second(100000, 'x');
        ASSERT_TRUE(platform::replaceFileContents(target.string(), bytes(second), platform::FileAccess::Usual,
                                                  durability)
                        .ok());
        EXPECT_EQ(contents(target), second);
        const platform::Status missing = platform::replaceFileContents(
            (folder / "no" / "such" / "picture.png").string(), bytes("third"), platform::FileAccess::Usual,
            durability);
        EXPECT_FALSE(missing.ok());
        EXPECT_NE(missing.message().find("picture.png"), std::string::npos) << missing.message();
        EXPECT_EQ(entries(folder), 1);

        // A folder in the target's place is not replaced, and it keeps its
        // name and what it holds.
        const fs::path shelf = folder / "shelf";
        fs::create_directory(shelf);
        std::ofstream(shelf / "kept.txt") << "kept";
        const platform::Status onFolder = platform::replaceFileContents(
            shelf.string(), bytes("fourth"), platform::FileAccess::Usual, durability);
        EXPECT_FALSE(onFolder.ok());
        EXPECT_EQ(onFolder.message(), "can't write " + shelf.string() + ": it is a folder");
        EXPECT_EQ(contents(shelf / "kept.txt"), "kept");
        EXPECT_EQ(entries(folder), 2);
        fs::remove_all(shelf);
    }
    fs::remove_all(folder);
}

// A file that may not be opened for writing is not replaced, though its
// folder would allow the rename; the system says why. Checked for every
// user: a file without write permission is read-only for the superuser too.
TEST(ReplaceFileContents, RefusesAReadOnlyFile) {
    const fs::path folder = fs::path(::testing::TempDir()) / "replace_read_only";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "kept.prc";
    std::ofstream(target) << "old";
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    for (const auto durability : {platform::FileDurability::Flushed, platform::FileDurability::Written}) {
        const platform::Status s =
            platform::replaceFileContents(target.string(), bytes("new"), platform::FileAccess::Usual, durability);
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.message().rfind("can't write " + target.string() + ": ", 0), 0u) << s.message();
        EXPECT_GT(s.message().size(), ("can't write " + target.string() + ": ").size()) << "a reason follows";
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(folder), 1);
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(folder);
}

}  // namespace

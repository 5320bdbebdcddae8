// A replaced file holds the whole new content, keeps the permissions it had
// and leaves no temporary file behind, whether the new content is flushed to
// disk first or not; a failed replacement leaves the old file, or whatever
// stands in its place, as it was.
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
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const std::string second(100000, 'x');
        ASSERT_TRUE(platform::replaceFileContents(target.string(), bytes(second), platform::FileAccess::Usual,
                                                  durability)
                        .ok());
        EXPECT_EQ(contents(target), second);
        EXPECT_EQ(fs::status(target).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const platform::Status missing = platform::replaceFileContents(
            (folder / "no" / "such" / "picture.png").string(), bytes("third"), platform::FileAccess::Usual,
            durability);
        EXPECT_FALSE(missing.ok());
        EXPECT_NE(missing.message().find("picture.png"), std::string::npos) << missing.message();
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

        // A folder in the target's place is not replaced, and it keeps its
        // name and what it holds.
        const fs::path shelf = folder / "shelf";
        fs::create_directory(shelf);
        std::ofstream(shelf / "kept.txt") << "kept";
        EXPECT_FALSE(platform::replaceFileContents(shelf.string(), bytes("fourth"), platform::FileAccess::Usual,
                                                   durability)
                         .ok());
        EXPECT_EQ(contents(shelf / "kept.txt"), "kept");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
        fs::remove_all(shelf);
    }
    fs::remove_all(folder);
}

}  // namespace

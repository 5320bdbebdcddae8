// The Win32 layer as Windows (or Wine) runs it: the registry in a private
// HKEY_CURRENT_USER, DPAPI-sealed keys, folders, the desktop folder and the
// replacement of files beside Windows' own kinds of names.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/credentials.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and 0x1A bytes as they are, which matters for sealed keys. A file
// that can't be opened reads as an empty string.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Win32Test : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("win32-test-" + std::to_string(suite_test::processId()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

TEST_F(Win32Test, RegistryValuesRoundTripBelowTheCurrentUser) {
    suite_test::PrivateRegistry registry(m_folder.string());
    const std::vector<std::string> core = {"Software", "U.S. Robotics", "Pilot Desktop", "Core"};
    const std::vector<std::string> hotSync = {"Software", "U.S. Robotics", "Pilot Desktop", "HotSync Manager"};
    ASSERT_TRUE(platform::writeRegistryValue(core, "Path", platform::kRegSz, "C:\\Palm").ok());
    // The number 1 as four little-endian bytes. The explicit length is needed because a string
    // built from a plain literal would end at the first NUL.
    ASSERT_TRUE(
        platform::writeRegistryValue(hotSync, "Install1", platform::kRegDword, std::string("\x01\0\0\0", 4)).ok());
    ASSERT_TRUE(
        platform::writeRegistryValue(core, "Blob", platform::kRegBinary, std::string("\0\xff\x7f", 3)).ok());

    // String data comes with its NUL and must fit the capacity; keys and
    // names ignore case, as Windows' own do.
    const std::vector<std::string> otherCase = {"SOFTWARE", "u.s. robotics", "PILOT DESKTOP", "core"};
    // "C:\Palm" has 7 characters, so with its NUL it just fits the capacity of 8. A capacity of 7
    // below gives nothing rather than a shortened string.
    const auto path = platform::readRegistryValue(otherCase, "PATH", 8);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->type, platform::kRegSz);
    EXPECT_EQ(path->data, std::string("C:\\Palm\0", 8));
    EXPECT_FALSE(platform::readRegistryValue(core, "Path", 7));
    // A missing value and a missing key look the same to the caller: an empty result.
    EXPECT_FALSE(platform::readRegistryValue(core, "Other", 100));
    EXPECT_FALSE(platform::readRegistryValue(std::vector<std::string>{"Software", "Nothing"}, "Path", 100));
    const auto flag = platform::readRegistryValue(hotSync, "Install1", 4);
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->data, std::string("\x01\0\0\0", 4));

    std::vector<platform::RegistryEntry> entries;
    // The listing starts two levels above the values and descends into subkeys. It finds two
    // values under Core and one under HotSync Manager; the order of the two under Core is left
    // open, so the loop below looks for Path by name.
    ASSERT_TRUE(platform::listRegistryValues(std::vector<std::string>{"Software", "U.S. Robotics"}, entries).ok());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "Software\\U.S. Robotics\\Pilot Desktop\\Core");
    EXPECT_EQ(entries[2].key, "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager");
    EXPECT_EQ(entries[2].name, "Install1");
    for (const auto& e : entries) {
        if (e.name == "Path") {
            EXPECT_EQ(e.data, "C:\\Palm") << "a listed string is without its NUL";
        }
    }
    const platform::Status missing = platform::listRegistryValues(std::vector<std::string>{"Nothing"}, entries);
    EXPECT_FALSE(missing.ok());
    // Only the start of the message is compared, because the rest is the system's own text and may
    // differ in wording or language.
    EXPECT_EQ(missing.message().rfind("there is no registry key Nothing: ", 0), 0u) << missing.message();
}

TEST_F(Win32Test, KeysAreSealedForTheUser) {
    // The keys folder doesn't exist yet: loading from it just finds no secret, and the first
    // store() creates it.
    auto store = platform::fileCredentialStore((m_folder / "keys").string());
    EXPECT_FALSE(store->load("pref").secret.has_value());
    // The zero and 0xff bytes show that a secret is handled by length and not as text.
    const std::vector<unsigned char> secret{'s', 'e', 'c', 'r', 'e', 't', 0, 0xff};
    ASSERT_TRUE(store->store("pref", secret).ok());
    // A second store object on the same folder has to get the secret from the disk, not from the
    // first object's memory.
    EXPECT_EQ(platform::fileCredentialStore((m_folder / "keys").string())->load("pref").secret, secret);
    EXPECT_EQ(contents(m_folder / "keys" / "pref.key").find("secret"), std::string::npos) << "never in clear text";
    ASSERT_TRUE(store->store("pref", std::vector<unsigned char>{1}).ok());
    EXPECT_EQ(store->load("pref").secret, std::vector<unsigned char>{1});
    // One file after two stores: the second replaced the first and left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder / "keys"), fs::directory_iterator()), 1);

    // A name becomes part of a file name, so separators, "..", the empty name and spaces are
    // refused before anything is written.
    for (const char* name : {"", "..", "a/b", "a\\b", "sp ace"}) EXPECT_FALSE(store->store(name, secret).ok()) << name;
    // A file that is present but can't be unsealed must report an error, unlike a name that was
    // never stored.
    std::ofstream(m_folder / "keys" / "bad.key") << "not sealed";
    const auto bad = store->load("bad");
    EXPECT_FALSE(bad.status.ok());
    EXPECT_FALSE(bad.secret.has_value());

    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    EXPECT_EQ(platform::userConfigFolder(), std::string(appData) + "\\palm-suite");
    EXPECT_EQ(platform::systemCredentialStore()->location(), std::string(appData) + "\\palm-suite\\keys");
}

TEST_F(Win32Test, FoldersAndFileLengths) {
    EXPECT_EQ(platform::pathSeparator(), '\\');
    fs::create_directory(m_folder / "Install");
    std::ofstream(m_folder / "a.prc") << "0123456789";
    auto entries = platform::listFolder(m_folder.string());
    ASSERT_TRUE(entries);
    // The count of two also shows that "." and ".." are not listed. No order is assumed, so the
    // loop tells the entries apart by name.
    ASSERT_EQ(entries->size(), 2u);
    for (const auto& e : *entries) EXPECT_EQ(e.isFolder, e.name == "Install") << e.name;
    EXPECT_FALSE(platform::listFolder((m_folder / "none").string()));
    EXPECT_TRUE(platform::pathExists((m_folder / "a.prc").string()));
    EXPECT_FALSE(platform::pathExists((m_folder / "b.prc").string()));

    // Setting the length works both ways: 4 cuts the ten digits to "0123", and 6 then extends that
    // with two zero bytes. A missing file is an error.
    ASSERT_TRUE(platform::setFileLength((m_folder / "a.prc").string(), 4).ok());
    EXPECT_EQ(contents(m_folder / "a.prc"), "0123");
    ASSERT_TRUE(platform::setFileLength((m_folder / "a.prc").string(), 6).ok());
    EXPECT_EQ(contents(m_folder / "a.prc"), std::string("0123\0\0", 6));
    EXPECT_FALSE(platform::setFileLength((m_folder / "b.prc").string(), 1).ok());

    const std::string desktop = platform::desktopFolder();
    EXPECT_FALSE(desktop.empty());
    EXPECT_TRUE(fs::is_directory(desktop)) << desktop;
}

TEST_F(Win32Test, ReplacementRefusesDevicesAndKeepsAttributes) {
    // Three bytes without the literal's NUL; a literal lives as long as the program, so the span
    // stays valid.
    const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>("new"), 3);
    // NUL names the null device whatever the current folder is, so no file of that name can be the
    // target.
    EXPECT_EQ(platform::replaceFileContents("NUL", data).message(), "can't write NUL: it is not a regular file");
    // Wine can't open the console without access rights ("Invalid handle"):
    // refused all the same.
    EXPECT_FALSE(platform::replaceFileContents("CON", data).ok());
    const fs::path hidden = m_folder / "hidden.prc";
    std::ofstream(hidden) << "old";
    // The writer's temporary file is created with normal attributes, so moving it over the target
    // would lose the hidden flag unless it is carried across.
    ASSERT_TRUE(::SetFileAttributesA(hidden.string().c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(platform::replaceFileContents(hidden.string(), data).ok());
    EXPECT_EQ(contents(hidden), "new");
    EXPECT_TRUE(::GetFileAttributesA(hidden.string().c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // Directory iteration lists hidden files too, so one entry means that no temporary file
    // remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);

    // A file that only reading may open is refused, as prcflag's input is.
    std::ofstream(m_folder / "ro.prc") << "old";
    // The attribute is reset at the end of the test, as plain deletion of a read-only file fails
    // on Windows and TearDown() has to remove the folder.
    ASSERT_TRUE(::SetFileAttributesA((m_folder / "ro.prc").string().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(platform::openReadWrite((m_folder / "ro.prc").string()), nullptr);
    EXPECT_FALSE(platform::replaceFileContents((m_folder / "ro.prc").string(), data).ok());
    EXPECT_EQ(contents(m_folder / "ro.prc"), "old");
    ::SetFileAttributesA((m_folder / "ro.prc").string().c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace

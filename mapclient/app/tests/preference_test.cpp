/*
 * Exercises the client's preference table from end to end: a file is written or left missing,
 * AppPreference loads it, and the getters and the rewritten file text are compared with what is
 * expected. Standalone objects work on "preference.ini" and keep the password sealed with a key
 * from a credential file, while embedded ones take their values from a page host and write
 * nothing. The fixture gives its tests a scratch folder, and a second AppPreference on that folder
 * shows what really reached the disk. The last tests change environment variables and the working
 * directory, which belong to the whole process and so must be put back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <QDir>

#include "app/AppPreference.h"
#include "app/PasswordProtector.h"
#include "app/UserFolders.h"
#include "app/WebPageHost.h"
#include "platform/credentials.h"
#include "util/MapException.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so that line ends arrive unchanged. A file that can't be opened gives an empty
// string, not a test failure.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Environment variables set (or, given no value, unset) for the life of the
// object; what was there before is put back.
class EnvironmentScope {
public:
    // Name each variable once: restoring runs in list order, so a repeated name would end with the
    // value saved last, which is the one this object set itself.
    EnvironmentScope(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The old text is copied before the variable changes, because the pointer from getenv
            // may no longer hold after that.
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                suite_test::setEnv(name, *value);
            else
                suite_test::unsetEnv(name);
        }
    }
    ~EnvironmentScope() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                suite_test::setEnv(name, *value);
            else
                suite_test::unsetEnv(name);
        }
    }

private:
    // No value means the variable was not set at all, which is kept apart from one set to an empty
    // text.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The older scrambled form of a Latin-1 password.
std::string olderForm(const std::string& password) {
    std::string out;
    char pair[3];
    // Taking the bytes as unsigned keeps those above 0x7f positive: 0xe9 counts as 233, not -23.
    for (const unsigned char c : password) {
        // The remainder by 256 holds the sum to two hex digits, so digits and closing zero fit the
        // three chars of the buffer.
        std::snprintf(pair, sizeof pair, "%02x", (c + PasswordProtector::OLDER_FORM_OFFSET) % 256);
        out += pair;
    }
    return out;
}

// A complete file of the nineteen keys, with some values replaced and some
// keys left out.
std::string fileWith(const std::map<std::string, std::string>& values, const std::vector<std::string>& without = {}) {
    std::string text = "#Orvessa Client Preference\n#now\n";
    for (const std::string& key : AppPreference::fileKeys()) {
        // A key left out gets no line at all, which the loader treats differently from a line with
        // an empty value.
        if (std::find(without.begin(), without.end(), key) != without.end()) continue;
        const auto it = values.find(key);
        // Values go in unescaped, so a test can plant a broken escape. Keys not replaced stay
        // empty, except ProxyPort, which gets 80 so that it reads as a number.
        text += key + "=" + (it != values.end() ? it->second : std::string(key == "ProxyPort" ? "80" : "")) + "\n";
    }
    return text;
}

// Gives a test its own scratch folder with an "app" folder inside for the preference file. The
// process id keeps test programs running side by side apart; tests within one process reuse the
// path, so it is cleared both before and after.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("preference-test-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "app");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Makes a new protector over a credential file in the scratch folder. Objects made with the
    // same file name can open each other's sealed passwords; another name plays the part of a
    // different key.
    std::shared_ptr<PasswordProtector> protector(const char* keys = "keys") {
        return std::make_shared<PasswordProtector>(platform::fileCredentialStore((m_root / keys).string()));
    }
    // Loads nothing yet: until load() is called the table is empty and the getters give their
    // values for absent keys.
    std::unique_ptr<AppPreference> standalone(const char* keys = "keys") {
        return std::make_unique<AppPreference>(false, (m_root / "app").string(), nullptr, protector(keys));
    }
    fs::path file() const { return m_root / "app" / "preference.ini"; }
    void writeFile(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
    // Returns what follows the nine characters of "Password=". An empty value and a missing line
    // both give an empty string, but the missing line also marks the test as failed.
    std::string passwordLine() {
        std::istringstream lines(readText(file()));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Password=", 0) == 0) return line.substr(9);
        ADD_FAILURE() << "no Password line";
        return {};
    }

    fs::path m_root;
};

TEST_F(Preferences, MissingFileIsWrittenWithTheDefaults) {
    auto prefs = standalone();
    prefs->load();
    ASSERT_TRUE(fs::exists(file()));

    std::istringstream lines(readText(file()));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "#Orvessa Client Preference");
    // The text of the second line is left open; it just has to be a comment.
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 1), "#");
    // From here on the lines are taken as key=value. Comparing the whole list also fixes the order
    // of the keys, and a stray line would show up as an extra key.
    std::vector<std::string> keys;
    while (std::getline(lines, line)) keys.push_back(line.substr(0, line.find('=')));
    EXPECT_EQ(keys, AppPreference::fileKeys());
    EXPECT_EQ(keys.size(), 19u);

    EXPECT_TRUE(prefs->getThinout());
    EXPECT_FALSE(prefs->getSearchAll());
    EXPECT_DOUBLE_EQ(prefs->getZoomInThreshold(), 1.1);
    EXPECT_DOUBLE_EQ(prefs->getZoomOutThreshold(), 0.9);
    // 1.1 is the default written to a new file; when the key is absent or empty the getter gives
    // 0.1 instead.
    EXPECT_DOUBLE_EQ(prefs->getScrollStatic(), 1.1);
    EXPECT_EQ(prefs->getURLHistory(), 20);
    EXPECT_TRUE(prefs->isUseXML());
    EXPECT_EQ(prefs->getDefaultURL(), AppPreference::DEFAULT_URL);
    EXPECT_EQ(prefs->getDefaultMRL(), "zefa.tokyo5.mrl");
    EXPECT_EQ(prefs->getProxyPort(), 80);
    EXPECT_EQ(prefs->getButtonLabel(), "Start : Orvessa");
    EXPECT_EQ(prefs->getHelpURL(), "");
    EXPECT_EQ(prefs->getPassword(), "");
    EXPECT_EQ(passwordLine(), "");
}

TEST_F(Preferences, IncompleteOrDamagedFileIsReplacedByTheDefaults) {
    const std::string cases[] = {
        fileWith({{"Thinout", "false"}, {"DefaultMRL", "mine.mrl"}}, {"HelpURL"}),
        fileWith({{"Thinout", "false"}, {"DefaultMRL", "mine\\u12.mrl"}}),
    };
    for (const std::string& text : cases) {
        writeFile(text);
        auto prefs = standalone();
        prefs->load();
        // Thinout was a valid "false" in both texts, so getting true shows that the whole table is
        // replaced and not just the bad entry.
        EXPECT_TRUE(prefs->getThinout()) << text;
        EXPECT_EQ(prefs->getDefaultMRL(), "zefa.tokyo5.mrl") << text;
        // The file is already repaired by load(), without a call to save().
        EXPECT_NE(readText(file()).find("\nHelpURL="), std::string::npos) << text;
        EXPECT_NE(readText(file()).find("\nDefaultMRL=zefa.tokyo5.mrl\n"), std::string::npos) << text;
    }
}

// The whole value has to match: "true x" is false although it begins with "true", and so are "yes"
// and "1".
TEST_F(Preferences, BoolIsTrueOnlyForTrueInAnyCase) {
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"tRuE", true},
                                                  {"false", false}, {"yes", false}, {"1", false}, {"", false},
                                                  {"true x", false}};
    for (const auto& [text, expected] : cases) {
        writeFile(fileWith({{"UseProxy", text}, {"SaveReceivedFile", text}}));
        auto prefs = standalone();
        prefs->load();
        EXPECT_EQ(prefs->getUseProxy(), expected) << text;
        EXPECT_EQ(prefs->isSaveReceivedFile(), expected) << text;
    }
}

// load() is not called here, so the getters answer from an empty table. These fallbacks differ
// from the written defaults: Thinout is false here and true in a new file, and the button label
// has no value instead of a text.
TEST_F(Preferences, ValuesOfAbsentKeys) {
    AppPreference prefs(false, (m_root / "app").string(), nullptr, protector());
    EXPECT_FALSE(prefs.getThinout());
    EXPECT_FALSE(prefs.getSearchAll());
    EXPECT_DOUBLE_EQ(prefs.getZoomInThreshold(), 1.1);
    EXPECT_DOUBLE_EQ(prefs.getZoomOutThreshold(), 0.9);
    EXPECT_DOUBLE_EQ(prefs.getScrollStatic(), 0.1);
    EXPECT_EQ(prefs.getURLHistory(), 20);
    EXPECT_EQ(prefs.getUnit(), "");
    EXPECT_FALSE(prefs.isUseXML());
    EXPECT_EQ(prefs.getDefaultURL(), "");
    EXPECT_EQ(prefs.getDefaultMRL(), "");
    EXPECT_FALSE(prefs.getUseProxy());
    EXPECT_EQ(prefs.getProxyHost(), "");
    EXPECT_EQ(prefs.getProxyPort(), 0);
    EXPECT_FALSE(prefs.isUseHTTPAuthentication());
    EXPECT_EQ(prefs.getUsername(), "");
    EXPECT_EQ(prefs.getPassword(), "");
    EXPECT_EQ(prefs.getButtonLabel(), std::nullopt);
    EXPECT_EQ(prefs.getHelpURL(), std::nullopt);
    EXPECT_EQ(prefs.getURL(), "");
    EXPECT_EQ(prefs.getCommon(), "");
    EXPECT_EQ(prefs.getProtocol(), "");
    EXPECT_TRUE(prefs.getURLList().empty());
}

TEST_F(Preferences, EmptyAndBadNumbers) {
    // Empty numbers are not treated alike: ScrollStatic and History fall back to 0.1 and 20, while
    // ZoomInThreshold raises an error. ProxyPort holds the letter o, and the spaces around 0.75
    // are dropped.
    writeFile(fileWith({{"ScrollStatic", ""}, {"History", ""}, {"ZoomInThreshold", ""}, {"ProxyPort", "8o"},
                        {"ZoomOutThreshold", " 0.75 "}}));
    auto prefs = standalone();
    prefs->load();
    EXPECT_DOUBLE_EQ(prefs->getScrollStatic(), 0.1);
    EXPECT_EQ(prefs->getURLHistory(), 20);
    EXPECT_DOUBLE_EQ(prefs->getZoomOutThreshold(), 0.75);
    // The bad number passes load() unnoticed; the error comes from the getter that reads it.
    EXPECT_THROW(prefs->getZoomInThreshold(), mcutil::MapException);
    try {
        prefs->getProxyPort();
        FAIL() << "no error";
    } catch (const mcutil::MapException& e) {
        EXPECT_STREQ(e.what(), "Invalid number for preference ProxyPort: \"8o\"");
    }
}

TEST_F(Preferences, SettersAndSaveRoundTrip) {
    auto prefs = standalone();
    prefs->load();
    // Spaces around a value are trimmed before it is stored; a value of nothing but spaces leaves
    // the threshold at 0.9.
    prefs->setZoomInThreshold("  2.5 ");
    prefs->setZoomOutThreshold("   ");  // ignored
    prefs->setURLHistory(" 7");
    prefs->setProxyHost("  proxy.example ");
    prefs->setUnit("");
    prefs->setUsername("");  // ignored
    prefs->setUsername("山田");
    prefs->setDefaultMRL("");  // ignored
    prefs->setProxyPort(8080);
    prefs->setThinout(false);
    prefs->setUseProxy(true);
    EXPECT_DOUBLE_EQ(prefs->getZoomInThreshold(), 2.5);
    EXPECT_DOUBLE_EQ(prefs->getZoomOutThreshold(), 0.9);
    EXPECT_EQ(prefs->getProxyHost(), "proxy.example");
    prefs->save();

    const std::string text = readText(file());
    EXPECT_NE(text.find("\nUser=\\u5C71\\u7530\n"), std::string::npos) << text;
    // A new object has just the file to read from, so these checks cover writing and reading back,
    // not the values held in memory.
    auto again = standalone();
    again->load();
    EXPECT_DOUBLE_EQ(again->getZoomInThreshold(), 2.5);
    EXPECT_EQ(again->getURLHistory(), 7);
    EXPECT_EQ(again->getProxyHost(), "proxy.example");
    EXPECT_EQ(again->getUsername(), "山田");
    EXPECT_EQ(again->getDefaultMRL(), "zefa.tokyo5.mrl");
    EXPECT_EQ(again->getProxyPort(), 8080);
    EXPECT_FALSE(again->getThinout());
    EXPECT_TRUE(again->getUseProxy());

    // An empty proxy host is stored, so the host can be cleared, unlike the user name and the
    // default MRL, where an empty text is ignored.
    again->setProxyHost("");
    EXPECT_EQ(again->getProxyHost(), "");
}

TEST_F(Preferences, PasswordIsNeverWrittenReadably) {
    const std::string password = "s3cr&t pass";
    auto prefs = standalone();
    prefs->load();
    prefs->setPassword(password);
    ASSERT_TRUE(prefs->save());

    const std::string text = readText(file());
    EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_EQ(text.find(olderForm(password)), std::string::npos);
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // line begins with "sb1.".
    EXPECT_EQ(passwordLine().rfind("sb1.", 0), 0u);
    // This beginning has no character that escaping would change, so it would also find a copy
    // whose later characters were escaped.
    EXPECT_EQ(text.find("s3cr"), std::string::npos);

    const std::string sealed = passwordLine();
    auto again = standalone();
    again->load();
    EXPECT_EQ(again->getPassword(), password);
    // The same password is saved again by the first object, so a changed line can come only from
    // the sealing.
    prefs->save();
    EXPECT_NE(passwordLine(), sealed) << "a fresh nonce each save";
}

TEST_F(Preferences, PasswordOfAnotherKeyIsKeptUntilReplaced) {
    auto prefs = standalone();
    prefs->load();
    prefs->setPassword("first");
    prefs->save();
    const std::string sealed = passwordLine();

    // The same preference file is opened with a different key, as if the credential file had been
    // lost or replaced.
    auto stranger = standalone("other-keys");
    stranger->load();
    EXPECT_EQ(stranger->getPassword(), "");
    stranger->setThinout(false);
    stranger->save();
    // Saving another setting must carry the sealed text over unchanged even though it couldn't be
    // opened; otherwise the holder of the right key would lose the password.
    EXPECT_EQ(passwordLine(), sealed);

    stranger->setPassword("second");
    stranger->save();
    EXPECT_NE(passwordLine(), sealed);
    auto mine = standalone();
    mine->load();
    // The roles are now reversed: the line is sealed with the other key, so the first key gets an
    // empty password instead of an error.
    EXPECT_EQ(mine->getPassword(), "");
}

TEST_F(Preferences, OlderOrClearPasswordIsProtectedAtOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {olderForm("pass word"), "pass word"},
        {olderForm("\xe9t\xe9"), "été"},
        {"Typed-In!", "Typed-In!"},
    };
    // The second case holds Latin-1 bytes in the older form and must come back as UTF-8.
    for (const auto& [line, password] : cases) {
        writeFile(fileWith({{"Password", line}, {"User", "me"}}));
        auto prefs = standalone();
        prefs->load();
        EXPECT_EQ(prefs->getPassword(), password) << line;
        // No save() is called: load() itself rewrites the file, so the old line does not stay on
        // disk.
        EXPECT_EQ(passwordLine().rfind("sb1.", 0), 0u) << line;
        EXPECT_EQ(readText(file()).find(line), std::string::npos) << line;
        // The conversion keeps the other values and does not fall back to the defaults.
        EXPECT_EQ(prefs->getUsername(), "me");
    }
}

// A folder that can't be made (a file stands in its way, which stops root
// too).
TEST_F(Preferences, UnwritableFolderKeepsTheTableInMemory) {
    std::ofstream(m_root / "blocked") << "a file";
    AppPreference prefs(false, (m_root / "blocked" / "folder").string(), nullptr, protector());
    // Both load() and save() run under the capture, and it is ended before the first check so that
    // failure texts reach the real output.
    testing::internal::CaptureStdout();
    prefs.load();
    const bool saved = prefs.save();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(saved);
    EXPECT_NE(console.find("Error save preference file\n"), std::string::npos);
    // The defaults still fill the table although they could not be written.
    EXPECT_TRUE(prefs.getThinout());
    EXPECT_EQ(prefs.getDefaultMRL(), "zefa.tokyo5.mrl");
    EXPECT_EQ(readText(m_root / "blocked"), "a file");
}

// Stands in for the web page, answering from a fixed table. A name not in it gives no value, while
// one with an empty text gives that text, so tests can tell the two apart.
class FakeHost : public WebPageHost {
public:
    explicit FakeHost(std::map<std::string, std::string> parameters) : m_parameters(std::move(parameters)) {}
    std::optional<std::string> getParameter(const std::string& name) const override {
        const auto it = m_parameters.find(name);
        if (it == m_parameters.end()) return std::nullopt;
        return it->second;
    }
    std::string getDocumentBase() const override { return "http://host/page.html"; }
    std::string getCodeBase() const override { return "http://host/"; }
    void showDocument(const std::string&) override {}

private:
    std::map<std::string, std::string> m_parameters;
};

TEST_F(Preferences, EmbeddedTakesHostParametersWithDefaults) {
    // The gap at url2 is skipped without ending the list, and url31 lies beyond the names that are
    // read. Thinout is present but empty, and still takes its default of true.
    const FakeHost host({{"url1", "a.ovsd"}, {"url3", "c.ovsd"}, {"url31", "ignored"}, {"Thinout", ""},
                         {"ZoomInThreshold", "1.5"}, {"Password", " p w "}, {"Common", "D/WGS84,1,2,3,4"},
                         {"UseHTTPAuthentication", "TRUE"}, {"DefaultMRL", "not read"}});
    AppPreference prefs(true, (m_root / "app").string(), &host, nullptr);
    prefs.load();
    prefs.loadParameter();
    EXPECT_EQ(prefs.getURLList(), (std::vector<std::string>{"a.ovsd", "c.ovsd"}));
    EXPECT_TRUE(prefs.getThinout());
    EXPECT_TRUE(prefs.getSearchAll());
    EXPECT_DOUBLE_EQ(prefs.getZoomInThreshold(), 1.5);
    EXPECT_DOUBLE_EQ(prefs.getScrollStatic(), 1.1);
    EXPECT_EQ(prefs.getUnit(), "D/WGS84");
    EXPECT_TRUE(prefs.isUseXML());
    EXPECT_TRUE(prefs.isUseHTTPAuthentication());
    // The spaces around the password are part of it and stay, unlike those the setters trim from
    // other values.
    EXPECT_EQ(prefs.getPassword(), " p w ");
    EXPECT_EQ(prefs.getCommon(), "D/WGS84,1,2,3,4");
    EXPECT_EQ(prefs.getButtonLabel(), "");
    EXPECT_EQ(prefs.getDefaultMRL(), "");
    EXPECT_TRUE(prefs.save()) << "nothing to write is no failure";
    EXPECT_FALSE(fs::exists(file()));

    // Without a host the parameters count as missing: the unit still gets its default and the
    // address list stays empty.
    AppPreference orphan(true, "", nullptr, nullptr);
    orphan.loadParameter();
    EXPECT_EQ(orphan.getUnit(), "D/WGS84");
    EXPECT_TRUE(orphan.getURLList().empty());
}

}  // namespace

// The client's own files go to the user's base folders: the XDG ones when
// set, else those under the home folder.
TEST(UserFolders, FollowTheUsersBaseFolders) {
    {
        // The block ends this scope before the next one begins, so the second half starts from the
        // variables as they were.
        const EnvironmentScope env{{"XDG_CONFIG_HOME", "/tmp/xdg/config"}, {"XDG_DATA_HOME", "/tmp/xdg/data"}};
        EXPECT_EQ(UserFolders::preferenceFolder(), "/tmp/xdg/config/palm-suite/mapclient");
        EXPECT_EQ(UserFolders::receivedFolder(), QStringLiteral("/tmp/xdg/data/palm-suite/mapclient/received"));
    }
    // Both XDG variables are unset on purpose; values from the machine running the test would
    // otherwise win over HOME.
    const EnvironmentScope env{{"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", "/tmp/user"}};
    EXPECT_EQ(UserFolders::preferenceFolder(), "/tmp/user/.config/palm-suite/mapclient");
    EXPECT_EQ(UserFolders::receivedFolder(), QStringLiteral("/tmp/user/.local/share/palm-suite/mapclient/received"));
}

// A first start writes "preference.ini" into the user's config folder,
// making the folder, and nothing into the working directory.
TEST_F(Preferences, StandaloneWritesOnlyIntoTheUsersConfigFolder) {
    fs::create_directories(m_root / "work");
    // The working directory is shared by the whole process, and TearDown removes the folder
    // entered here, so the old one is kept to return to.
    const fs::path before = fs::current_path();
    fs::current_path(m_root / "work");
    {
        // The config folder does not exist yet; load() has to make the whole path down to the
        // file.
        const EnvironmentScope env{{"XDG_CONFIG_HOME", (m_root / "config").string()}};
        AppPreference prefs(false, UserFolders::preferenceFolder(), nullptr, protector());
        prefs.load();
        prefs.setPassword("secret");
        EXPECT_TRUE(prefs.save());
        EXPECT_TRUE(fs::is_regular_file(m_root / "config" / "palm-suite" / "mapclient" / "preference.ini"));
        EXPECT_EQ(prefs.filePath(), (m_root / "config" / "palm-suite" / "mapclient" / "preference.ini").string());
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(m_root / "work"));
}

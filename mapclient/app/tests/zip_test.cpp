// Received archives: the entries kept and their names, and the archives that
// must fail whole (too many or too large entries, damage, no archive).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZipFixture.h"
#include "app/ZipExtractor.h"
#include "base/MessageHandler.h"
#include "util/MapException.h"

namespace {

using zipfixture::Entry;
using zipfixture::makeZip;

class CountingMessages : public MessageHandler {
public:
    int forwards = 0;
    void alertMessage(const std::string&) override {}
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string&) override {}
    void processForward() override { ++forwards; }
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string&) override {}
    void updateURLManager() override {}
};

std::string failureOf(ZipExtractor& zip, const QByteArray& bytes) {
    try {
        zip.extract(bytes);
    } catch (const mcutil::MapException& e) {
        EXPECT_EQ(zip.getListCount(), 0);
        return e.what();
    }
    return "no failure";
}

}  // namespace

// Known endings are kept under upper-case names in archive order; folders
// and other entries are not. Every file entry is named on the console, and
// the panel's progress moves once per 1024-byte piece.
TEST(ZipExtractor, KeepsKnownEntriesUpperCased) {
    const QByteArray archive = makeZip({{"data.xml", "<ovsd/>"},
                                        {"icons/", ""},
                                        {"Map.svg", QByteArray(3000, 'x')},
                                        {"icons/a.gif", "GIF89a"},
                                        {"README.TXT", "read me"},
                                        {"photo.jpeg", "jpeg"}});
    CountingMessages messages;
    std::vector<std::string> console;
    ZipExtractor zip(&messages, mcutil::Console([&](std::string_view line) { console.emplace_back(line); }));
    zip.extract(archive);
    ASSERT_EQ(zip.getListCount(), 3);
    EXPECT_EQ(*zip.getName(0), u"DATA.XML");
    EXPECT_EQ(*zip.getName(1), u"MAP.SVG");
    EXPECT_EQ(*zip.getName(2), u"ICONS/A.GIF");
    EXPECT_EQ(*zip.getBytes(1), QByteArray(3000, 'x'));
    EXPECT_EQ(zip.getBytes(3), nullptr);
    EXPECT_EQ(zip.getName(-1), nullptr);
    EXPECT_EQ(console, (std::vector<std::string>{"\"DATA.XML\" in ovsa.", "\"MAP.SVG\" in ovsa.",
                                                 "\"ICONS/A.GIF\" in ovsa.", "\"README.TXT\" in ovsa.",
                                                 "\"PHOTO.JPEG\" in ovsa."}));
    EXPECT_EQ(messages.forwards, 1 + 3 + 1);
    zip.destructor();
    EXPECT_EQ(zip.getListCount(), 0);
}

// Names that climb out of a folder are kept as the archive has them (the
// saving step reduces them); duplicates are all kept, in order.
TEST(ZipExtractor, KeepsHostileNamesAsTheyAre) {
    // libzip writes no two entries of one name: the second is renamed in
    // the bytes afterwards.
    QByteArray archive = makeZip(
        {{"../up.xml", "1"}, {"/abs/map.svg", "2"}, {"..\\win.gif", "3"}, {"dup.xml", "4"}, {"dUp.xml", "5"}});
    archive.replace("dUp.xml", "dup.xml");
    ZipExtractor zip(nullptr, mcutil::Console::none());
    zip.extract(archive);
    ASSERT_EQ(zip.getListCount(), 5);
    EXPECT_EQ(*zip.getName(0), u"../UP.XML");
    EXPECT_EQ(*zip.getName(1), u"/ABS/MAP.SVG");
    EXPECT_EQ(*zip.getName(2), u"..\\WIN.GIF");
    EXPECT_EQ(*zip.getName(3), u"DUP.XML");
    EXPECT_EQ(*zip.getName(4), u"DUP.XML");
    EXPECT_EQ(*zip.getBytes(4), QByteArray("5"));
}

// A name in Shift_JIS, as Japanese archivers write it, is read as such.
TEST(ZipExtractor, ShiftJisNames) {
    ZipExtractor zip(nullptr, mcutil::Console::none());
    zip.extract(makeZip({{"\x92\x6e\x90\x7d.xml", "1"}}));  // 地図.xml
    ASSERT_EQ(zip.getListCount(), 1);
    EXPECT_EQ(*zip.getName(0), u"\u5730\u56f3.XML");
}

TEST(ZipExtractor, RefusesWholeArchives) {
    const ZipExtractor::Limits small{8, 1 << 20, 2 << 20};
    std::vector<Entry> many;
    for (int i = 0; i < 9; ++i) many.push_back({"e" + std::to_string(i) + ".txt", "x"});
    std::vector<Entry> tooManyByDefault;
    for (int i = 0; i < 1025; ++i) tooManyByDefault.push_back({"e" + std::to_string(i) + ".txt", ""});
    // Deflated, each of these is a few kilobytes.
    const QByteArray bomb = makeZip({{"a.xml", "ok"}, {"bomb.svg", QByteArray((1 << 20) + 1, '\0')}});
    const QByteArray spread = makeZip({{"a.svg", QByteArray(900 << 10, '\0')},
                                       {"b.svg", QByteArray(900 << 10, '\0')},
                                       {"c.svg", QByteArray(900 << 10, '\0')}});
    QByteArray badCrc = makeZip({{"map.svg", "<svg>the drawing</svg>", true}});
    badCrc[badCrc.indexOf("drawing")] = 'D';
    const QByteArray good = makeZip({{"a.xml", QByteArray(5000, 'a')}, {"b.svg", "b"}});

    struct Case {
        const char* what;
        QByteArray bytes;
        ZipExtractor::Limits limits;
        std::string message;
    };
    const Case cases[] = {
        {"entries", makeZip(many), small, "The archive can't be read: it has more than 8 entries"},
        {"entries by default", makeZip(tooManyByDefault), {}, "The archive can't be read: it has more than 1024 entries"},
        {"one entry", bomb, small, "The archive can't be read: BOMB.SVG inflates to more than 1048576 bytes"},
        {"all entries", spread, small, "The archive can't be read: it inflates to more than 2097152 bytes"},
        {"bad CRC", badCrc, {}, "The archive can't be read: MAP.SVG: CRC error"},
        {"truncated", good.left(good.size() / 2), {}, "The archive can't be read: Not a zip archive"},
        {"not a zip", "<html>error</html>", {}, "The archive can't be read: Not a zip archive"},
        {"empty", "", {}, "The archive can't be read: the reply is empty"},
    };
    for (const Case& c : cases) {
        ZipExtractor zip(nullptr, mcutil::Console::none(), c.limits);
        EXPECT_EQ(failureOf(zip, c.bytes), c.message) << c.what;
    }
}

/*
 * Checks the English and Japanese bundles against each other and against expected texts. The row
 * tests go through rows(), which shows order and duplicates; the text tests go through
 * getString(), which sees only the row in force. Each test builds its own bundles, so the tests
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <set>
#include <string>
#include <vector>

#include "resources/Res_en.h"
#include "resources/Res_ja.h"
#include "util/MapException.h"

namespace {

// Copies the keys in table order with duplicates kept, so that two whole tables can be compared as
// vectors.
std::vector<std::string> keysOf(const ResourceBundle& bundle) {
    std::vector<std::string> keys;
    for (const auto& row : bundle.rows())
        keys.emplace_back(row.key);
    return keys;
}

TEST(Bundles, JapaneseHasTheEnglishRowsPlusAsakusaBeforeProcessFinished) {
    const Res_en en;
    const Res_ja ja;
    ASSERT_EQ(en.rows().size(), 124u);
    ASSERT_EQ(ja.rows().size(), 125u);

    std::vector<std::string> jaKeys = keysOf(ja);
    const auto asakusa = std::find(jaKeys.begin(), jaKeys.end(), "asakusa");
    ASSERT_NE(asakusa, jaKeys.end());
    EXPECT_EQ(*(asakusa + 1), "Proces_finished");
    // The neighbour check has to come first, because erasing invalidates the iterator. The 124
    // keys left must match the English ones in order, duplicates included.
    jaKeys.erase(asakusa);
    EXPECT_EQ(jaKeys, keysOf(en));
    EXPECT_EQ(ja.getString("asakusa"), "浅草");
    EXPECT_THROW(en.getString("asakusa"), mcutil::MapException);

    // Only the two known keys repeat.
    std::set<std::string> seen, repeated;
    // insert() reports false for a key already seen; a set of repeats lists such a key once
    // however often it recurs.
    for (const auto& key : keysOf(en))
        if (!seen.insert(key).second)
            repeated.insert(key);
    EXPECT_EQ(repeated, (std::set<std::string>{"Label_Coordinates", "Tips_ButtonCancel"}));
}

TEST(Bundles, TextsInForce) {
    struct Case {
        const char* key;
        const char* en;
        const char* ja;
    };
    // Label_Coordinates and Tips_ButtonCancel occur twice in the tables, so the texts expected for
    // them are those of their later rows.
    const Case cases[] = {
        {"Title_FrameMap", "Orvessa Reference Client 1.1", "Orvessa Reference Client 1.1"},
        {"Label_Coordinates", "Latitude, Longitude", "経度, 緯度"},
        {"Tips_ButtonCancel", "Cancel", "キャンセル"},
        {"Proces_finished", "Process finished.", "処理が終了しました"},
        {"Message_InvalidHPParameter", "Invalid Homepage Parameter.", "ホームページのパラメータが正しくありません。"},
        {"Title_Alert", "Alert !", "注意"},
        {"Title_Confirm", "Please make sure ...", "確認"},
        {"Title_Error", "Error occured !!", "エラー"},
        {"Label_OrvessaGroup", "Access Parameter", "アクセスパラメータ"},
        {"Label_SaveView", "Save view as PNG...", "表示中の地図をPNGで保存..."},
    };
    const Res_en en;
    const Res_ja ja;
    for (const Case& c : cases) {
        EXPECT_EQ(en.getString(c.key), c.en) << c.key;
        EXPECT_EQ(ja.getString(c.key), c.ja) << c.key;
    }
}

TEST(Bundles, MissingKeyIsAnError) {
    const Res_en en;
    try {
        en.getString("No_Such_Key");
        // Reached only when getString() returns normally.
        FAIL() << "no error";
    } catch (const mcutil::MapException& e) {
        EXPECT_STREQ(e.what(), "Missing resource: No_Such_Key");
    }
}

TEST(Bundles, ChoiceByLocale) {
    struct Case {
        const char* locale;
        const char* title;  // Title_Error of the chosen bundle
    };
    // The territory plays no part, as en_GB shows, and "C" is a language of its own in Qt, not
    // English.
    const Case cases[] = {
        {"en_US", "Error occured !!"},
        {"en_GB", "Error occured !!"},
        {"ja_JP", "エラー"},
        {"fr_FR", "エラー"},
        {"C", "エラー"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceBundle::forLocale(QLocale(c.locale))->getString("Title_Error"), c.title) << c.locale;
}

}  // namespace

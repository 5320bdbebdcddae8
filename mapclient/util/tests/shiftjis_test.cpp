#include "util/ShiftJis.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ShiftJis, KnownEncodings) {
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"", ""},
        {u"abc 123", "abc 123"},
        {u"\\~", "\\~"},  // the ASCII range stays ASCII in windows-31j
        {u"東京", "\x93\x8C\x8B\x9E"},
        {u"ｱｲ", "\xB1\xB2"},                // half-width katakana: one byte each
        {u"地図ａ", "\x92\x6E\x90\x7D\x82\x81"},
        {u"①", "\x87\x40"},                // an NEC special character of the Windows table
        {u"～", "\x81\x60"},                // the full-width tilde as Windows maps it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mcutil::encodeShiftJis(c.text), c.bytes);
        EXPECT_EQ(mcutil::decodeShiftJis(c.bytes), c.text);
    }
}

TEST(ShiftJis, UnrepresentableCharactersBecomeQuestionMarks) {
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"a\u00E9b", "a?b"},              // Latin letter with accent
        {u"\U0001F600", "?"},              // a whole surrogate pair is one character
        {u"x\xD800y", "x?y"},              // unpaired high surrogate
        {u"\xDC00", "?"},                  // unpaired low surrogate
        {u"한국", "??"},
    };
    for (const auto& c : cases) EXPECT_EQ(mcutil::encodeShiftJis(c.text), c.bytes);
}

TEST(ShiftJis, MalformedBytesDecodeToSubstitutesWithoutLosingTheRest) {
    // A lone lead byte at the end, and an undefined lead byte in the middle.
    const std::u16string end = mcutil::decodeShiftJis("ab\x93");
    ASSERT_EQ(end.size(), 3u);
    EXPECT_EQ(end.substr(0, 2), u"ab");
    EXPECT_NE(end[2], u'\0');
    const std::u16string mid = mcutil::decodeShiftJis("a\xFF" "b");
    ASSERT_EQ(mid.size(), 3u);
    EXPECT_EQ(mid[0], u'a');
    EXPECT_EQ(mid[2], u'b');
}

TEST(ShiftJis, RoundTripOfEveryDoubleByteCharacter) {
    // Every two-byte code the table defines decodes to one character that
    // encodes back to a code for the same character.
    int defined = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string text = mcutil::decodeShiftJis(bytes);
            if (text.size() != 1 || text[0] == u'\uFFFD' || text[0] == u'\x1A') continue;
            ++defined;
            EXPECT_EQ(mcutil::decodeShiftJis(mcutil::encodeShiftJis(text)), text) << lead << ' ' << trail;
        }
    }
    EXPECT_GT(defined, 7000);
}

TEST(ShiftJis, ConvertersArePerThread) {
    const std::string bytes = "\x93\x8C\x8B\x9E" "abc\xB1";
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                ok[static_cast<size_t>(t)] += mcutil::decodeShiftJis(bytes) == u"東京abcｱ" &&
                                                mcutil::encodeShiftJis(u"東京abcｱ") == bytes;
        });
    }
    for (auto& th : threads) th.join();
    for (int n : ok) EXPECT_EQ(n, 2000);
}

}  // namespace

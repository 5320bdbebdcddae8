#include "util/ShiftJis.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <random>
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
    // A lead byte with a byte that can't follow it loses only itself.
    EXPECT_EQ(mcutil::decodeShiftJis("ab\x93"), u"ab\uFFFD");
    EXPECT_EQ(mcutil::decodeShiftJis("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(mcutil::decodeShiftJis("\x81\x20x"), u"\uFFFD x");
    EXPECT_EQ(mcutil::decodeShiftJis("\x81\xFD\x93\x8C"), u"\uFFFD\uFFFD東");
}

TEST(ShiftJis, AsciiIncludingControlCodesMapsToItself) {
    // ICU's windows-31j table swaps 0x1A, 0x1C and 0x7F; Windows does not.
    std::string bytes;
    std::u16string text;
    for (int c = 0; c < 0x80; ++c) {
        bytes += static_cast<char>(c);
        text += static_cast<char16_t>(c);
    }
    EXPECT_EQ(mcutil::decodeShiftJis(bytes), text);
    EXPECT_EQ(mcutil::encodeShiftJis(text), bytes);
    // Also right after a double-byte character.
    EXPECT_EQ(mcutil::decodeShiftJis("\x93\x8C\x1A\x7F"), u"東\x1A\x7F");
    EXPECT_EQ(mcutil::encodeShiftJis(u"東\x1A\x7F"), "\x93\x8C\x1A\x7F");
    // And right after a lead byte that they cannot follow.
    EXPECT_EQ(mcutil::decodeShiftJis("\x81\x1A\x93\x7F\xE0\x1C"), u"\uFFFD\x1A\uFFFD\x7F\uFFFD\x1C");
}

// The whole input through one ICU call: what the run-splitting codec must match.
std::u16string referenceDecode(const std::string& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-31j", &status);
    ucnv_setSubstChars(cnv, "?", 1, &status);  // the codec's substitute
    std::u16string out(bytes.size() + 1, u'\0');
    UChar* target = reinterpret_cast<UChar*>(out.data());
    const char* source = bytes.data();
    ucnv_toUnicode(cnv, &target, target + out.size(), &source, source + bytes.size(), nullptr, true, &status);
    out.resize(static_cast<size_t>(target - reinterpret_cast<UChar*>(out.data())));
    ucnv_close(cnv);
    EXPECT_TRUE(U_SUCCESS(status));
    return out;
}

TEST(ShiftJis, EveryCodeDecodesLikeItsOwnConversion) {
    // The decoder's table is filled in bulk; each single byte and each lead
    // and trail byte pair must still come out as ICU converts it alone.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string code(1, static_cast<char>(b));
        ASSERT_EQ(mcutil::decodeShiftJis(code), referenceDecode(code)) << b;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;  // single bytes, done above
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;  // ASCII, not a trail byte
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(mcutil::decodeShiftJis(code), referenceDecode(code)) << lead << ' ' << trail;
        }
    }
}

TEST(ShiftJis, DecodingRandomBytesMatchesOneWholeConversion) {
    // Biased towards lead bytes and ASCII-range trail bytes, so that runs
    // start and end in every way; the three swapped control codes are left out.
    std::mt19937 rng(7);
    const unsigned char pool[] = {0x81, 0x82, 0x93, 0x9F, 0xE0, 0xFC, 0xFD, 0xFF, 0x80, 0xA0, 0xB1,
                                  0xDF, 0x40, 0x5C, 0x7E, 0x3F, 0x20, 0x0A, 0x41, 0x8C, 0xEA, 0xA4};
    std::uniform_int_distribution<size_t> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (int k = length(rng); k > 0; --k) bytes += static_cast<char>(pool[pick(rng)]);
        ASSERT_EQ(mcutil::decodeShiftJis(bytes), referenceDecode(bytes)) << round;
    }
}

TEST(ShiftJis, LongTextsDecodeAlikeIntoFreshAndReusedBuffers) {
    // Texts of several thousand bytes, so that double-byte, undefined and
    // malformed codes fall on every position of the decoder's blocks; the
    // reused buffer held a longer text before, which must not show through.
    std::mt19937 rng(11);
    const unsigned char pool[] = {0x81, 0x93, 0x8C, 0xE0, 0xFD, 0xFF, 0xB1, 0x40, 0x41, 0x20, 0x3C, 0x3E};
    std::uniform_int_distribution<size_t> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<int> ascii(0, 3);
    std::u16string reused(20000, u'#');
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const int length = 3000 + 400 * round;
        while (static_cast<int>(bytes.size()) < length)
            bytes += ascii(rng) != 0 ? 'a' : static_cast<char>(pool[pick(rng)]);
        const std::u16string expected = referenceDecode(bytes);
        ASSERT_EQ(mcutil::decodeShiftJis(bytes), expected) << round;
        mcutil::decodeShiftJis(bytes, reused);
        ASSERT_EQ(reused, expected) << round;
    }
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

/*
 * Compares the encoder's output with fixed strings, first for a fresh object and then after
 * destructor() has been called on it.
 */
#include "util/URLEncString.h"

#include <gtest/gtest.h>

namespace {

TEST(URLEncString, EncodesTable) {
    const struct {
        // Expected escapes are Shift_JIS bytes, not UTF-8: 東 gives 93 8C.
        std::u16string in;
        const char* out;
    } cases[] = {
        {u"", ""},
        {u"a b", "a+b"},
        {u"東京", "%93%8C%8B%9E"},
        {u"*-_.", "*-_."},
        {u"~", "%7E"},
        {u",/=&", "%2C%2F%3D%26"},
        {u"AZaz09", "AZaz09"},
        {u"100%", "100%25"},
        {u"+", "%2B"},
        {u"ｱ", "%B1"},
        {u"x=東 京&y", "x%3D%93%8C+%8B%9E%26y"},
        {u"\u00E9", "%3F"},          // no Shift_JIS form: the "?" byte
        {u"\U0001F600a", "%3Fa"},
        {u"\r\n", "%0D%0A"},
    };
    const URLEncString enc;
    for (const auto& c : cases) EXPECT_EQ(enc.encode(c.in), c.out) << c.out;
}

TEST(URLEncString, AfterDestructorEveryCharacterIsEncoded) {
    URLEncString enc;
    enc.destructor();
    // Letters are escaped too, and the space becomes %20 instead of "+".
    EXPECT_EQ(enc.encode(u"a b"), "%61%20%62");
}

}  // namespace

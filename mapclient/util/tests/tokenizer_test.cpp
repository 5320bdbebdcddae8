/*
 * Checks the index pairs CharacterTokenizer gives and the encoding kinds XMLDocumentHeader
 * records. A token is its first and last index, both inclusive, and an empty token has its last
 * index below its first. The tokenizer must be driven in order: hasMoreTokens() searches, then
 * nextToken() hands out what was found.
 */
#include "util/CharacterTokenizer.h"
#include "util/XMLDocumentHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> tokens(std::u16string_view text, char16_t delim) {
    CharacterTokenizer t(text, delim);
    std::vector<std::pair<int, int>> out;
    while (t.hasMoreTokens()) out.push_back(*t.nextToken());
    // Once a search has failed, the last token must not be handed out again.
    EXPECT_EQ(t.nextToken(), std::nullopt);
    return out;
}

TEST(CharacterTokenizer, Indices) {
    using P = std::pair<int, int>;
    // In "a;;b" the empty token between the delimiters is {2, 1}, of length 1 - 2 + 1 = 0. A
    // leading delimiter gives {0, -1}, so the indices must be signed; a trailing one, as in "a;",
    // adds no token.
    const struct {
        std::u16string text;
        char16_t delim;
        std::vector<P> tokens;
    } cases[] = {
        {u"M 10 20", u' ', {{0, 0}, {2, 3}, {5, 6}}},
        {u"a;;b", u';', {{0, 0}, {2, 1}, {3, 3}}},
        {u";a", u';', {{0, -1}, {1, 1}}},
        // Two spaces as delimiter: an empty token that already lies on the
        // next word, then that word again.
        {u"a  b", u' ', {{0, 0}, {3, 1}, {3, 3}}},
        // Blanks before a delimiter leave the next search before it: an extra
        // empty token.
        {u" x ; y ", u';', {{1, 1}, {3, 2}, {5, 5}}},
        {u"a;", u';', {{0, 0}}},
        {u"", u';', {}},
    };
    for (const auto& c : cases) {
        // Copying UTF-16 units into chars keeps the text readable only because these cases are all
        // ASCII.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(tokens(c.text, c.delim), c.tokens);
    }
}

// The text does hold a token, but nothing is handed out until hasMoreTokens() has run.
TEST(CharacterTokenizer, NoTokenBeforeTheFirstSearch) {
    CharacterTokenizer t(u"abc", u' ');
    EXPECT_EQ(t.nextToken(), std::nullopt);
}

TEST(XMLDocumentHeader, EncodingKinds) {
    const struct {
        std::u16string name;
        int kind;
    } cases[] = {
        {u"SJIS", XMLDocumentHeader::TYPE_SHIFT_JIS},
        {u"SHIFT_JIS", XMLDocumentHeader::TYPE_SHIFT_JIS},
        {u"UTF8", XMLDocumentHeader::TYPE_UTF8},
        {u"UTF", XMLDocumentHeader::TYPE_UTF},
        {u"Shift_JIS", XMLDocumentHeader::TYPE_UNKNOWN},  // case counts
        {u"UTF-8", XMLDocumentHeader::TYPE_UNKNOWN},
    };
    for (const auto& c : cases) {
        // A new header for each case, since an unknown name would otherwise show the kind left by
        // the case before.
        XMLDocumentHeader h;
        h.setEncoding(c.name);
        EXPECT_EQ(h.Encoding, c.name);
        EXPECT_EQ(h.TYPE_ENCODING, c.kind);
    }
    XMLDocumentHeader h;
    h.Version = u"1.0";
    h.setEncoding(u"UTF");
    h.setEncoding(u"other");  // an unknown name keeps the kind
    EXPECT_EQ(h.TYPE_ENCODING, XMLDocumentHeader::TYPE_UTF);
    h.reset();
    EXPECT_EQ(h.Version, u"");
    EXPECT_EQ(h.Encoding, u"");
    EXPECT_EQ(h.TYPE_ENCODING, XMLDocumentHeader::TYPE_UNKNOWN);
}

}  // namespace

/*
 * Checks the text form of a properties file in both directions: parse turns text into entries or
 * gives no result, and write turns header lines and entries into text. A table fixes the parsing
 * rules, a second test feeds escapes that must be refused, and the last writes awkward entries and
 * parses them again, which holds both functions to the same escaping.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/PropertiesFile.h"

namespace {

using Entries = PropertiesFile::Entries;

TEST(PropertiesFile, ParsesLines) {
    struct Case {
        const char* name;
        std::string text;
        Entries expected;
    };
    const Case cases[] = {
        {"equals", "a=1", {{"a", "1"}}},
        {"blanks around equals", "a = 1 ", {{"a", "1 "}}},
        {"colon", "a:1", {{"a", "1"}}},
        {"blank ends key", "a 1", {{"a", "1"}}},
        {"leading blanks", " \t a=1", {{"a", "1"}}},
        {"comments", "# c=1\n! d=2\n  # e\na=1", {{"a", "1"}}},
        {"key only", "a", {{"a", ""}}},
        {"continuation", "a=x\\\n    y\\\n z", {{"a", "xyz"}}},
        {"continued line is no comment", "a=1\\\n#2", {{"a", "1#2"}}},
        {"even backslashes do not continue", "a=1\\\\\nb=2", {{"a", "1\\"}, {"b", "2"}}},
        {"escapes", "a=\\t\\n\\r\\f\\=\\:\\#\\q", {{"a", "\t\n\r\f=:#q"}}},
        {"unicode escape", "a=\\u65e5\\u672C", {{"a", "日本"}}},
        {"escaped blank in key", "k\\ ey=v", {{"k ey", "v"}}},
        {"later value wins", "a=1\nb=2\na=3", {{"a", "3"}, {"b", "2"}}},
        {"line endings", "a=1\r\nb=2\rc=3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"utf-8 file", "a=日本", {{"a", "日本"}}},
        {"latin-1 file", "a=\xe9t\xe9", {{"a", "été"}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        const auto parsed = PropertiesFile::parse(c.text);
        // A failed parse ends the test here, because the next line reads the optional's value.
        ASSERT_TRUE(parsed.has_value()) << c.name;
        EXPECT_EQ(*parsed, c.expected) << c.name;
    }
}

TEST(PropertiesFile, RejectsBrokenUnicodeEscapes) {
    // Too few digits, digits that are not hexadecimal and no digits at all make the whole parse
    // fail, not just the entry.
    for (const char* text : {"a=\\u12", "a=\\u12zz", "a=\\u"})
        EXPECT_FALSE(PropertiesFile::parse(text).has_value()) << text;
}

TEST(PropertiesFile, WritesAsciiThatReadsBack) {
    EXPECT_EQ(PropertiesFile::write({"Orvessa Client Preference", "Tue Dec 22 10:00:00 UTC 2026"}, {{"Unit", "日"}, {"User", ""}}),
              "#Orvessa Client Preference\n#Tue Dec 22 10:00:00 UTC 2026\nUnit=\\u65E5\nUser=\n");

    // Unescaped, the two leading blanks would be skipped with the separator, and the blank in the
    // last key would end it at "sp".
    const Entries entries{{"lead", "  two blanks"}, {"jp", "東京 タワー"}, {"marks", "a=b:c#d!e"},
                          {"controls", "t\tn\nr\r"}, {"slash", "back\\slash\\"}, {"sp ace", "v"}};
    const std::string text = PropertiesFile::write({}, entries);
    for (const char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7e)) << int(c);
    EXPECT_EQ(PropertiesFile::parse(text), entries);
}

}  // namespace

#include "parser/DocumentStructParser.h"
#include "parser/NodeInformation.h"
#include "parser/ParameterParser.h"
#include "parser/UTParse.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The chunks as views into doc.
ChunkList chunkViewsOf(std::u16string_view doc) {
    ChunkList chunks;
    UTParse().sortDocument(doc, chunks);
    return chunks;
}

std::vector<std::u16string> chunksOf(std::u16string_view doc) {
    const ChunkList views = chunkViewsOf(doc);
    return {views.begin(), views.end()};
}

TEST(Scanner, Chunks) {
    const struct {
        std::u16string doc;
        std::vector<std::u16string> chunks;
    } cases[] = {
        {u"<a><b>x</b></a>", {u"<a>", u"<b>", u"x", u"</b>", u"</a>"}},
        // Line breaks and spaces before a tag are dropped, also a TAB before "<".
        {u"\r\n  <a>\n\t<b>", {u"<a>", u"<b>"}},
        // A single TAB before text stays, two TABs go.
        {u"<n>\tabc</n>", {u"<n>", u"\tabc", u"</n>"}},
        {u"<n>\t\tabc</n>", {u"<n>", u"abc", u"</n>"}},
        // Text before a start tag stays glued to it.
        {u"<a>text<b>", {u"<a>", u"text<b>"}},
        // A quote between "<" and the first "/" keeps the text in the chunk.
        {u"x<a href=\"h/p\">", {u"x<a href=\"h/p\">"}},
        // A ">" inside a value ends the chunk; the rest starts one without "<".
        {u"<a t=\"x>y\"/>", {u"<a t=\"x>", u"y\"/>"}},
        // What follows the last ">" is dropped.
        {u"<a>tail", {u"<a>"}},
        {u"no tag at all", {}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.doc.begin(), c.doc.end()));
        EXPECT_EQ(chunksOf(c.doc), c.chunks);
    }
}

TEST(Scanner, TagTestsAndNames) {
    const UTParse u;
    const struct {
        std::u16string chunk;
        int start;
        std::optional<std::u16string> startName;
        int end;
        std::optional<std::u16string> endName;
    } cases[] = {
        {u"<g style=\"stroke:red\">", 1, u"g", -1, std::nullopt},
        {u"</text>", -1, std::nullopt, 2, u"text"},
        {u"< /text >", -1, std::nullopt, 3, u"text"},
        {u"<circle r=\"3\"/>", 1, u"circle", 14, u"circle/"},
        {u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", 1, u"?xml", -1, std::nullopt},
        // A "/" in a comment still passes the end test.
        {u"<!-- a/b -->", -1, std::nullopt, 7, u"b"},
        {u"y\"/>", -1, std::nullopt, -1, std::nullopt},
        // A "/" inside a value is no end tag.
        {u"<a href=\"x/y\">", 1, u"a", -1, std::nullopt},
        {u"<>", 1, std::nullopt, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chunk.begin(), c.chunk.end()));
        EXPECT_EQ(u.isStartOfTag(c.chunk), c.start);
        EXPECT_EQ(u.isEndOfTag(c.chunk), c.end);
        if (c.start >= 0) {
            EXPECT_EQ(u.getTagName(c.chunk, c.start), c.startName);
        }
        if (c.end >= 0) {
            EXPECT_EQ(u.getTagName(c.chunk, c.end), c.endName);
        }
    }
}

TEST(Scanner, SearchesStayInsideTheArray) {
    const UTParse u;
    const std::u16string a = u"ab&amp;";
    EXPECT_TRUE(u.equals(a, 2, u"&amp;"));
    EXPECT_FALSE(u.equals(a, 3, u"&amp;"));  // would reach past the end
    EXPECT_TRUE(u.equals(u"abc", 0, u"ab"));
    EXPECT_FALSE(u.equals(u"abc", u"ab"));
    EXPECT_EQ(u.indexOf(a, u'a', 1, 100), 3);
    EXPECT_EQ(u.indexOf(a, u'b', 2, 100), -1);
    EXPECT_EQ(u.indexOf(a, u"amp;", 0, 3), 3);  // the match may reach beyond `to`
    EXPECT_EQ(u.indexOf(a, u"amp;x", 0, 100), -1);
    EXPECT_EQ(u.lastIndexOf(a, u'a', -5, 100), 3);
    EXPECT_EQ(u.lastIndexOf(a, u'a', 1, 2), -1);
    EXPECT_FALSE(u.isComment(u"<!-", 1));
}

using Element = std::tuple<std::u16string, int, int, int>;  // name, start, end, nest_id

std::vector<Element> elementsOf(std::u16string_view doc, std::vector<std::u16string>* endNames = nullptr) {
    ChunkList chunks = chunkViewsOf(doc);
    NodeList nodes;
    DocumentStructParser parser(chunks, nodes);
    parser.readDocument();
    parser.interrelateNamespace();
    std::vector<Element> out;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].node_index, static_cast<int>(i));
        out.emplace_back(nodes[i].name, nodes[i].start, nodes[i].end, nodes[i].nest_id);
    }
    if (endNames)
        for (const auto& e : parser.endNodeList) endNames->push_back(e.name());
    parser.destructor();
    EXPECT_TRUE(nodes.empty());
    return out;
}

TEST(Scanner, ElementsAndPartners) {
    const struct {
        std::u16string doc;
        std::vector<Element> elements;
    } cases[] = {
        {u"<a><b>x</b></a>", {{u"a", 0, 4, -1}, {u"b", 1, 3, -1}}},
        {u"<list>\n <item>1</item>\n <item>2</item>\n</list>",
         {{u"list", 0, 7, -1}, {u"item", 1, 3, 0}, {u"item", 4, 6, 1}}},
        {u"<g><circle r=\"3\"/></g>", {{u"g", 0, 2, -1}, {u"circle", 1, 1, -1}}},
        {u"<?xml version=\"1.0\"?>\n<a/>", {{u"?xml", 0, 0, -1}, {u"a", 1, 1, -1}}},
        {u"<!-- note --><a></a>", {{u"a", 1, 2, -1}}},
        // No end tag of the name at all: the element covers only itself.
        {u"<a><b></a>", {{u"a", 0, 2, -1}, {u"b", 1, 1, -1}}},
        // End tags of the name exist but not enough: the second keeps -1.
        {u"<i></i><i>", {{u"i", 0, 1, 0}, {u"i", 2, -1, 1}}},
        // A self-closing element of a name counts among that name's end tags.
        {u"<p/><p></p>", {{u"p", 0, 0, 0}, {u"p", 1, 2, 1}}},
        // Empty names and stray end tags give no element.
        {u"<></x><y>", {{u"y", 2, 2, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.doc.begin(), c.doc.end()));
        EXPECT_EQ(elementsOf(c.doc), c.elements);
    }
}

TEST(Scanner, EndListNames) {
    std::vector<std::u16string> ends;
    elementsOf(u"<g><circle r=\"3\"/></g></x>", &ends);
    EXPECT_EQ(ends, (std::vector<std::u16string>{u"/circle/", u"/g", u"/x"}));
}

TEST(Scanner, Lookups) {
    ChunkList chunks = chunkViewsOf(u"<a><b/><c/><b/></a>");
    NodeList nodes;
    DocumentStructParser parser(chunks, nodes);
    parser.readDocument();
    parser.interrelateNamespace();
    EXPECT_EQ(parser.getNodeInfo(2), &nodes[2]);
    EXPECT_EQ(parser.getNodeInfo(4), nullptr);
    EXPECT_EQ(parser.getNodeInfo(-1), nullptr);
    EXPECT_EQ(parser.getNodeInfo(u"b"), &nodes[1]);
    EXPECT_EQ(parser.getNodeInfo(u"z"), nullptr);
    EXPECT_EQ(parser.getNodeInfo(u"b", 2, 100), &nodes[3]);
    EXPECT_EQ(parser.getNodeInfo(u"b", 2, 3), nullptr);  // the second position is excluded
    parser.destructor();
}

// Records what getParameter reports.
struct Recorder : ParseParamHandler {
    std::vector<std::tuple<int, int, int, int>> ranges;
    void foundParameter(std::u16string_view, int nf, int nl, int vf, int vl) override {
        ranges.emplace_back(nf, nl, vf, vl);
    }
};

TEST(Attributes, Splitting) {
    const struct {
        std::u16string chunk;
        std::vector<std::tuple<int, int, int, int>> ranges;
    } cases[] = {
        {u"<a b=\"1\"  c = \" 2 \"/>", {{3, 3, 6, 6}, {10, 10, 16, 16}}},
        // Not reported: single quotes, empty and blank values, a TAB before the name.
        {u"<a b='1'/>", {}},
        {u"<a b=\"\" c=\"  \"/>", {}},
        {u"<a\tb=\"1\"/>", {}},
        // The name is the last word before "=".
        {u"<a junk b=\"1\"/>", {{8, 8, 11, 11}}},
        {u"<a b=\"x y\"/>", {{3, 3, 6, 8}}},
    };
    const UTParse u;
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.chunk.begin(), c.chunk.end()));
        Recorder rec;
        u.getParameter(rec, c.chunk, 0, static_cast<int>(c.chunk.size()) - 1);
        EXPECT_EQ(rec.ranges, c.ranges);
    }
}

TEST(Attributes, AmpersandCollapse) {
    const UTParse u;
    std::u16string chunk = u"<a href=\"a&amp;b&amp;amp;c\"/>";
    const int to = u.getEndPosTrimedAMP(chunk, 0, static_cast<int>(chunk.size()) - 1);
    EXPECT_EQ(to, static_cast<int>(chunk.size()) - 9);
    EXPECT_EQ(chunk, std::u16string(u"<a href=\"a&b&amp;c\"/>") + std::u16string(8, u'\0'));
    // An "&amp;" reaching past the range stays as it is.
    std::u16string partial = u"x&amp;";
    EXPECT_EQ(u.getEndPosTrimedAMP(partial, 0, 3), 3);
    EXPECT_EQ(partial, u"x&amp;");

    EXPECT_EQ(u.removeXMLKeyword(u"a&amp;amp;b&amp;c", 0, 16), u"a&b&c");
    EXPECT_EQ(u.removeXMLKeyword(u"a&b", 0, 2), std::nullopt);
    EXPECT_EQ(u.removeXMLKeyword(u"&amp;x&amp;", 1, 100), u"&amp;x&");
}

// Parses one tag with the given registered names. The tag is kept for the
// rest of the run, since the parser's values are views into it.
ParameterParser parseTag(std::u16string tag, std::vector<std::u16string_view> registered,
                         std::u16string* after = nullptr) {
    static const UTParse u;
    static std::deque<std::u16string> tags;
    ChunkList chunks{tags.emplace_back(std::move(tag))};
    NodeInformation node;
    node.start = 0;
    node.readData = &chunks;
    node.util = &u;
    for (auto name : registered) node.registerName(name);
    ParameterParser p(u);
    p.parse(node);
    p.nodeInfo = nullptr;
    if (after) *after = tags.back();
    return p;
}

TEST(Attributes, Recognition) {
    auto p = parseTag(u"<circle cx=\"10\" cy=\"20\" r=\"5\" style=\"fill:red\"/>",
                      {u"cx", u"cy", u"r", u"style"});
    EXPECT_EQ(p.cx, u"10");
    EXPECT_EQ(p.cy, u"20");
    EXPECT_EQ(p.r, u"5");
    EXPECT_EQ(p.style, u"fill:red");
    EXPECT_EQ(p.x, std::nullopt);

    // Prefix match: an attribute whose name begins with a registered name.
    EXPECT_EQ(parseTag(u"<a names=\"v\"/>", {u"name"}).name, u"v");
    // One-letter names must end at the name: xlink:href is no x.
    auto link = parseTag(u"<a xlink:href=\"u\" xlink:type=\"simple\"/>", {u"x", u"xlink:href", u"xlink:type"});
    EXPECT_EQ(link.x, std::nullopt);
    EXPECT_EQ(link.xlinkhref, u"u");
    EXPECT_EQ(link.xlinktype, u"simple");
    EXPECT_EQ(parseTag(u"<a x =\"1\" y=\"2\" d=\"M 1 2\"/>", {u"x", u"y", u"d"}).d, u"M 1 2");
    EXPECT_EQ(parseTag(u"<a x =\"1\"/>", {u"x"}).x, u"1");
    // Fields of other spellings; a later attribute overwrites an earlier one.
    auto t = parseTag(u"<text class=\"big\" xml:link=\"l\" name=\"1\" name=\"2\"/>",
                      {u"class", u"xml:link", u"name", u"int"});
    EXPECT_EQ(t.font_class, u"big");
    EXPECT_EQ(t.xmllink, u"l");
    EXPECT_EQ(t.name, u"2");
    // Unregistered attributes are not kept.
    EXPECT_EQ(parseTag(u"<a id=\"1\"/>", {u"name"}).id, std::nullopt);

    auto decl = parseTag(u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", {u"version", u"encoding"});
    EXPECT_EQ(decl.version, u"1.0");
    EXPECT_EQ(decl.encoding, u"Shift_JIS");
}

TEST(Attributes, AmpersandInValuesAndChunkChangedInPlace) {
    std::u16string after;
    auto p = parseTag(u"<a href=\"q?a=1&amp;b=2\" common=\"x&amp;amp;y\"/>", {u"href", u"common"}, &after);
    EXPECT_EQ(p.href, u"q?a=1&b=2");
    EXPECT_EQ(p.common, u"x&amp;y");
    EXPECT_EQ(after, std::u16string(u"<a href=\"q?a=1&b=2\" common=\"x&amp;y\"/>") + std::u16string(8, u'\0'));

    p.reset();
    EXPECT_EQ(p.href, std::nullopt);
}

}  // namespace

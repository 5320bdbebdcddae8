// The drawing part built on several threads must come out exactly as one
// thread builds it: the same objects in the same order with the same
// members, the same links (and objects pointing at the same ones), symbols,
// font classes and console lines, and after a failure the same partial
// result.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <QColor>
#include <QFont>

#include "parser/OrvessaParser.h"
#include "render/DrawingDataList.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "render/ValueText.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"

namespace {

// Widens byte by byte, which is right only for ASCII; the callers here pass decimal digits.
std::u16string ascii(const std::string& s) { return {s.begin(), s.end()}; }

// A drawing with every kind of group; middle is put before the middle group.
std::u16string makeDrawing(int groups, std::u16string_view middle) {
    // The leading definitions give every document the "label" class and the "mark" and "pic"
    // symbols that the groups below refer to.
    std::u16string d =
        u"<?xml version=\"1.0\"?><ovsd><svg><defs style=\"stroke:#0000ff\">"
        u"<style>label{font-family:明朝,font-size:14;}</style>"
        u"<symbol id=\"mark\" style=\"stroke:#ff0000;fill:#00ff00\"><polyline points=\"0,0 4,0 4,4\"/>"
        u"<circle cx=\"1\" cy=\"1\" r=\"2\"/><text x=\"5\" y=\"0\">P</text></symbol>"
        u"<symbol id=\"pic\"><image xlink:href=\" mark.gif \"/></symbol></defs>\n";
    // The fixed start value makes the coordinates repeat from run to run. Bits 8 to 17 of the
    // state are used, so each number lies between 0 and 1023; the unsigned multiplication wraps by
    // definition.
    unsigned seed = 11;
    const auto n = [&] {
        seed = seed * 1103515245u + 12345u;
        return ascii(std::to_string(seed >> 8 & 0x3FF));
    };
    const auto points = [&] { return n() + u"," + n() + u" " + n() + u"," + n() + u" " + n() + u"," + n(); };
    for (int i = 0; i < groups; ++i) {
        // With 60 groups middle comes before group 30, with 40 before group 20; with one group it
        // comes before that group, as 1 / 2 is 0.
        if (i == groups / 2) d += middle;
        const std::u16string id = ascii(std::to_string(i));
        switch (i % 7) {
        case 0:
            d += u"<g id=\"road" + id + u"\" style=\"stroke:#336699;stroke-width:2\" xlink:href=\"q?id=" + id +
                 u"&amp;k=1\"><polyline points=\"" + points() + u"\"/><text x=\"" + n() + u"\" y=\"" + n() +
                 u"\" class=\"label\">東京" + id + u"</text><circle cx=\"" + n() + u"\" cy=\"" + n() +
                 u"\" r=\"3\" style=\"fill:#ffcc00;stroke:#000000\"/></g>\n";
            break;
        case 1:
            d += u"<g style=\"stroke:#000000;font-size:16\"><path d=\"M " + n() + u" " + n() + u" L " + n() + u" " +
                 n() + u"\"/><use x=\"" + n() + u"\" y=\"" + n() + u"\" xlink:href=\"#mark\"/><text x=\"" + n() +
                 u"\" y=\"" + n() + u"\">" + id + u"</text></g>\n";
            break;
        case 2:
            // The blank before the first layer name is deliberate: the dump is expected to show
            // "a2.ovsd" without it.
            d += u"<g xlink:href=\"first\" xlink:type=\"extended\"><mrl xlink:href=\" a" + id +
                 u".ovsd\" common=\"bl=1,2\"/><mrl xlink:href=\"b.ovsd\"/><use x=\"" + n() + u"\" y=\"" + n() +
                 u"\" xlink:href=\"#MARK\"/><text x=\"" + n() + u"\" y=\"" + n() + u"\">延長</text></g>\n";
            break;
        case 3:
            d += u"<g xlink:type=\"simple\"><polyline points=\"0,0 1,1\" style=\"stroke:#000000\"/></g>\n";
            break;
        case 4:
            // None of these malformed numbers may end the build. The documents holding this group
            // are asserted to parse without a failure.
            d += u"<g id=\"bad" + id + u"\" style=\"stroke:#000000\"><polyline points=\"0,0 5,x\"/>"
                 u"<circle cx=\"1\" cy=\"y\" r=\"2\"/><text x=\"a\" y=\"1\">x</text>"
                 u"<use x=\"1.5\" y=\"1\" xlink:href=\"#mark\"/></g>\n";
            break;
        case 5:
            // The outer group reads the inner one's attributes too, collapsing
            // its "&amp;" in place before the inner group reads them again.
            d += u"<g id=\"outer" + id + u"\" style=\"fill:#ff0000\"><polyline points=\"" + points() +
                 u"\"/><g id=\"inner\" xlink:href=\"in?a=1&amp;amp;b=" + id + u"\"><text x=\"" + n() + u"\" y=\"" +
                 n() + u"\" class=\"small\">内</text></g></g>\n";
            break;
        default:
            // "late" is defined only by kLateDefs, so the same reference meets a missing symbol or
            // a present one depending on which side of the definition the group stands.
            d += u"<g xlink:href=\"late" + id + u"\"><use x=\"" + n() + u"\" y=\"" + n() +
                 u"\" xlink:href=\"#late\"/><use x=\"" + n() + u"\" y=\"" + n() + u"\" xlink:href=\"#pic\"/></g>\n";
            break;
        }
    }
    // Elements after the drawing part, more than the drawing has, are not
    // part of it.
    d += u"</svg>";
    // An element opened in the drawing and closed after it ends the drawing.
    if (middle == u"<cut>") d += u"</cut>";
    d += u"<after>";
    for (int i = 0; i < groups + 20; ++i)
        d += u"<g id=\"outside\"><polyline points=\"0,0 1,1\" style=\"stroke:#000000\"/></g>";
    d += u"</after></ovsd>";
    return d;
}

// A second definition: groups before it find no "late" symbol, groups after
// it do.
constexpr std::u16string_view kLateDefs =
    u"<defs><symbol id=\"late\" style=\"stroke:#00ff00\"><polyline points=\"1,1 2,2\"/></symbol>"
    u"<style>small{font-size:8,font-family:Gothic;}</style></defs>\n";

// The quotes keep an empty value, shown as '', apart from an absent one, shown as a dash.
std::string text(const SharedText& t) { return t.has_value() ? "'" + valuetext::toUtf8(t.view()) + "'" : "-"; }
std::string color(const SharedValue<QColor>& c) { return c ? std::to_string(c->rgba()) : "-"; }
std::string font(const QFont& f) { return f.family().toStdString() + "/" + std::to_string(f.pixelSize()); }

void dumpPolygon(std::ostream& out, const Polygon& p) {
    for (int i = 0; i < p.npoints; ++i) out << ' ' << p.xpoints[i] << ',' << p.ypoints[i];
}

// Writes one object as a line of text. Its link is written as a position in the drawing's link
// list, because addresses differ between two builds while positions must not; this also shows
// which objects share a link. -1 stands for no link and -2 for a link that the list does not hold.
void dumpObject(std::ostream& out, const SVGObject& o, const std::map<const XlinkInformation*, int>& links) {
    const auto link = links.find(o.xlinkInfo);
    out << o.TYPE << ' ' << o.FontSize << ' ' << (o.font ? font(*o.font) : "-") << ' ' << text(o.fontClass) << ' '
        << text(o.Text) << ' ' << o.TextHeight << ' ' << o.TextWidth << ' ' << o.TextRect.x << ',' << o.TextRect.y
        << ',' << o.TextRect.width << ',' << o.TextRect.height << ' ' << o.LineWidth << ' ' << o.Thinout << ' '
        << color(o.strokeColor) << ' ' << color(o.fillColor) << ' ' << o.x << ' ' << o.y << ' ' << o.r << ' '
        << text(o.ImageName) << ' ' << text(o.ID) << " link "
        << (o.xlinkInfo == nullptr ? -1 : link == links.end() ? -2 : link->second) << " points";
    if (o.points) dumpPolygon(out, *o.points);
    out << '\n';
}

// What one build leaves behind, in a form that can be compared after the drawing itself is gone.
struct Result {
    std::string dump;
    std::string console;
    // Holds the exception's message, and stays empty when the parse ended normally.
    std::optional<std::string> failure;
    int objects = 0;
    // Whether group 0's objects leave a block before it is full. Each range
    // of a threaded build comes with blocks of its own, one thread fills
    // each block before it begins the next: this tells that the groups were
    // built in several ranges.
    bool spliced = false;
};

// Parses the document with the given thread count and turns the outcome into text. A MapException
// is caught and recorded, and the dump is still made, so that the partial results of failing
// builds can be compared as well.
Result build(const std::u16string& document, int threads) {
    DrawingDataList drawing(3);
    OrvessaParser parser;
    parser.drawingList = &drawing;
    parser.drawingThreads = threads;
    Result result;
    // Capturing starts right before the parse and is ended after the catch, so the console lines
    // are collected whether or not the parse threw.
    testing::internal::CaptureStdout();
    try {
        parser.parse(document);
    } catch (const mcutil::MapException& e) {
        result.failure = e.what();
    }
    result.console = testing::internal::GetCapturedStdout();

    std::ostringstream out;
    // Must be filled before any object is dumped, since dumpObject looks up its link numbers here.
    std::map<const XlinkInformation*, int> links;
    for (int i = 0; i < drawing.getXlinkSize(); ++i) {
        const XlinkInformation& l = *drawing.getXlinkInformation(i);
        links[&l] = i;
        out << "link " << i << ' ' << l.TYPE << ' ' << valuetext::toUtf8(l.xlinkhref) << ' ' << l.layerIndex << ' '
            << (l.common ? valuetext::toUtf8(*l.common) : "-") << " layers";
        if (l.layerList)
            for (const std::u16string& layer : *l.layerList) out << ' ' << valuetext::toUtf8(layer);
        out << " area";
        dumpPolygon(out, l.LocalPolygon);
        out << '\n';
    }
    for (int i = 0; i < drawing.getSymbolSize(); ++i) {
        const SVGNode& symbol = *drawing.getSymbol(i);
        out << "symbol " << valuetext::toUtf8(symbol.ID) << '\n';
        for (const auto& o : symbol.objectList) dumpObject(out, *o, links);
    }
    for (const auto& [name, f] : drawing.fontClass) out << "class " << valuetext::toUtf8(name) << ' ' << font(f) << '\n';
    out << "groups " << drawing.getGroupSize() << '\n';
    const SVGNode& group = *drawing.getGroup(0);
    for (const auto& o : group.objectList) dumpObject(out, *o, links);
    // The parser's own state after the build is compared too, not just the drawing.
    out << "group_id " << text(parser.group_id) << '\n';
    result.dump = out.str();
    result.objects = group.getObjectSize();
    // blockEnd is the index just past the block that would hold object i if every block were
    // filled. Where i + 1 equals it, a jump in address is normal; anywhere else neighbours must be
    // adjacent in memory, and a gap means a block was left early. If the first block held 4
    // objects, the step from 3 to 4 would be skipped and a gap between 1 and 2 would count. The
    // condition i + 1 < size also keeps an empty list out of the loop.
    std::size_t blockEnd = 0;
    for (std::size_t b = 0, i = 0; i + 1 < group.objectList.size(); ++i) {
        while (blockEnd <= i) blockEnd += SVGObjectList::blockSize(b++);
        if (i + 1 != blockEnd && group.objectList.at(i + 1) != group.objectList.at(i) + 1) result.spliced = true;
    }
    return result;
}

// Leaves out spliced, which is meant to differ between one thread and several. The checks do not
// stop at the first difference, so a mismatch shows all the parts that deviate.
void expectSame(const Result& one, const Result& many) {
    EXPECT_EQ(many.failure, one.failure);
    EXPECT_EQ(many.console, one.console);
    EXPECT_EQ(many.objects, one.objects);
    EXPECT_EQ(many.dump, one.dump);
}

TEST(BuilderThreads, EveryThreadCountBuildsWhatOneThreadBuilds) {
    const struct {
        const char* name;
        int groups;
        std::u16string_view middle;
    } documents[] = {
        {"groups around a second definition", 60, kLateDefs},
        {"one group", 1, u""},
        {"a definition after the last group", 9, kLateDefs},
        {"an element that ends after the drawing", 40, u"<cut>"},
    };
    for (const auto& doc : documents) {
        SCOPED_TRACE(doc.name);
        const std::u16string document = makeDrawing(doc.groups, doc.middle);
        const Result one = build(document, 1);
        // A failed reference build would reduce the comparison to partial results.
        ASSERT_FALSE(one.failure);
        // For the document with one group, all of these counts exceed the number of groups.
        for (int threads : {2, 3, 5, 16}) {
            SCOPED_TRACE(threads);
            const Result many = build(document, threads);
            expectSame(one, many);
            // Only the document with 60 groups is required to be split; for the others just the
            // equal result matters.
            if (doc.groups == 60) {
                EXPECT_TRUE(many.spliced);
            }
        }
    }
    // What the documents hold, so that the comparison compares something.
    const Result one = build(makeDrawing(60, kLateDefs), 1);
    EXPECT_FALSE(one.spliced);
    EXPECT_EQ(one.dump.find("outside"), std::string::npos);
    // The cut stands before group 20, and 21 is the next multiple of 7, so "road21" would be the
    // first road group after it. Its absence shows that the drawing ended at the cut.
    EXPECT_EQ(build(makeDrawing(40, u"<cut>"), 1).dump.find("road21"), std::string::npos);
    EXPECT_NE(one.console.find("read error at parsing <use>"), std::string::npos);
    EXPECT_NE(one.dump.find("'内'"), std::string::npos);
    EXPECT_NE(one.dump.find(" in?a=1&"), std::string::npos);
    // Group 2 is the first with two layer entries, and both must arrive in document order.
    EXPECT_NE(one.dump.find("layers a2.ovsd b.ovsd"), std::string::npos);
}

// Plants one fatal error in the middle of a drawing and expects each thread count to report the
// same message and keep the same partial result.
TEST(BuilderThreads, AFailureEndsTheBuildWhereOneThreadEndsIt) {
    const struct {
        const char* name;
        std::u16string_view middle;
        const char* message;
    } cases[] = {
        {"a group style", u"<g id=\"wrong\" style=\"stroke-width:2.5\"><polyline points=\"0,0 1,1\"/></g>", "2.5"},
        {"a shape style after objects of its group",
         u"<g id=\"wrong\" xlink:href=\"w\"><polyline points=\"0,0 1,1\" style=\"stroke:#000000\"/>"
         u"<text x=\"1\" y=\"1\" style=\"font-size:1.5\">t</text></g>",
         "1.5"},
        {"a font class rule", u"<defs><style>a}b{font-size:1,x;}</style></defs>", "a}b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string document = makeDrawing(70, c.middle);
        const Result one = build(document, 1);
        ASSERT_TRUE(one.failure);
        // Makes sure that the planted error ended the build and not something else in the
        // document.
        EXPECT_NE(one.failure->find(c.message), std::string::npos) << *one.failure;
        // Groups before the failure were built, those after it were not.
        EXPECT_GT(one.objects, 0);
        // The 70 groups are ten rounds of the seven kinds and the error stands after the fifth
        // round, so about half of the full count is expected. The 3 leaves room for objects of the
        // failing group itself.
        EXPECT_LT(one.objects, build(makeDrawing(70, u""), 1).objects / 2 + 3);
        for (int threads : {2, 3, 6}) {
            SCOPED_TRACE(threads);
            expectSame(one, build(document, threads));
        }
    }
}

// Compares a build told to use one thread with one given a count of 0, which leaves the choice to
// the parser.
TEST(BuilderThreads, ALargeDrawingChoosesItsThreadsAndBuildsTheSame) {
    // Large enough for several ranges when the count is left to the size.
    const std::u16string document = makeDrawing(7000, u"");
    const Result one = build(document, 1);
    const Result chosen = build(document, 0);
    expectSame(one, chosen);
    // With a single hardware thread, or when the library reports 0 because it cannot tell, no
    // split is demanded.
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_TRUE(chosen.spliced);
    }
}

}  // namespace

/*
 * Runs documents through OrvessaParser and compares the lists it fills, its console lines and its
 * failures with expected tables. Documents come from data files decoded from Shift_JIS or from
 * short strings written in the tests; both go through buildText, which hands the parser a fresh
 * pair of lists and returns them in a Built. The Tagset tests call the vocabulary directly, and a
 * few tests drive the parser themselves because they preset a list, share lists between parses or
 * redirect the console. Expected link areas are computed with the program's own text and arc
 * classes, so they follow the fonts of the machine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>

#include "parser/OrvessaParser.h"
#include "parser/Tagset.h"
#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/ExecData.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "render/ValueText.h"
#include "render/XlinkInformation.h"
#include "trans/ArcPolygon.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

namespace {

using std::nullopt;

// Binary mode matters because the same helper loads Shift_JIS text and image data, neither of
// which may have its bytes translated. A file that cannot be opened marks the test as failed by
// name but does not stop it: the caller goes on with an empty string.
std::string readBytes(const std::string& name) {
    std::ifstream in(std::string(BUILDER_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lists one parse filled, what it wrote to the console and the failure
// that ended it, if any.
struct Built {
    // Both lists sit on the heap, so their addresses stay the same when a Built is moved out of a
    // helper. They exist even when the parser was not given them, which lets a test check that
    // such a list stayed untouched.
    std::unique_ptr<ProcessList> process = std::make_unique<ProcessList>();
    std::unique_ptr<DrawingDataList> drawing = std::make_unique<DrawingDataList>();
    std::string console;
    // Holds the text of the MapException that ended the parse; empty means that parse returned
    // normally. What was built before the failure is still in the lists.
    std::optional<std::string> failure;
    std::u16string version, encoding;

    // Objects are read from group 0 of the list, whichever <g> of the document they came from.
    // Throwing on a null object ends the test with the bad index in the message instead of
    // dereferencing null.
    SVGObject& object(int i) const {
        SVGObject* o = drawing->getGroup(0)->getObject(i);
        if (o == nullptr) throw std::out_of_range("no object " + std::to_string(i));
        return *o;
    }
    int objects() const { return drawing->getGroup(0)->getObjectSize(); }
};

// A false flag passes the parser a null list for that part, which is how a caller asks for only
// the process part or only the drawing part. An empty optional is passed on as it is, so the
// parser's own answer to it can be tested.
Built buildText(std::optional<std::u16string> document, bool process = true, bool drawing = true) {
    Built built;
    OrvessaParser parser;
    parser.processList = process ? built.process.get() : nullptr;
    parser.drawingList = drawing ? built.drawing.get() : nullptr;
    testing::internal::CaptureStdout();
    try {
        // Only MapException is turned into a recorded failure. The lists belong to built and not
        // to the parser, so what was filled before the throw can still be examined.
        parser.parse(std::move(document));
    } catch (const mcutil::MapException& e) {
        built.failure = e.what();
    }
    // Collected after the try block so that the capture is ended on the normal path and after a
    // MapException alike; the next call can then start its own capture.
    built.console = testing::internal::GetCapturedStdout();
    // Copied out here because the parser is local to this function and ends with it.
    built.version = parser.version;
    built.encoding = parser.encoding;
    return built;
}

Built buildFile(const std::string& name, bool process = true, bool drawing = true) {
    return buildText(mcutil::decodeShiftJis(readBytes(name)), process, drawing);
}

// npoints bounds the walk, since it and not the length of the coordinate arrays says how many
// vertices are in use.
std::vector<std::pair<int, int>> vertices(const Polygon& p) {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < p.npoints; ++i) v.emplace_back(p.xpoints[i], p.ypoints[i]);
    return v;
}

// An absent polygon and one without vertices both come out as an empty list. Where the difference
// matters, the test has to look at the optional itself, as the last lines of PathData do.
std::vector<std::pair<int, int>> vertices(const BoxedOptional<Polygon>& p) {
    return p ? vertices(*p) : std::vector<std::pair<int, int>>{};
}

// An absent colour becomes 0, which no opaque colour can equal: QColor::rgb() puts 255 in the
// alpha byte, so black is 0xff000000. Expected tables can therefore write 0 for "no colour" and
// still tell it from black.
QRgb rgb(const std::optional<QColor>& c) { return c ? c->rgb() : 0u; }

// Turns 16-bit text into a form that a failure message can show legibly; it is also used for the
// SCOPED_TRACE labels.
std::string utf8(std::u16string_view s) { return valuetext::toUtf8(s); }

// The five corners a text adds to a link area, measured as the builder does.
std::vector<std::pair<int, int>> textCorners(std::u16string_view text, int size, int x, int y) {
    // The text and the font size have to be set before calcFontRect, which measures them.
    // Measuring with SVGObject keeps the expected values right whatever fonts are installed, where
    // fixed numbers would hold on one machine only.
    SVGObject probe;
    probe.Text = text;
    probe.setFontSize(size);
    probe.calcFontRect(x, y);
    const Rectangle& r = probe.TextRect;
    // The width and height of this rectangle are used as the right and bottom coordinates, not as
    // extents, so they are not added to x and y. The first corner is repeated at the end to close
    // the outline.
    return {{r.x, r.y}, {r.width, r.y}, {r.width, r.height}, {r.x, r.height}, {r.x, r.y}};
}

std::vector<std::pair<int, int>> circleArea(float x, float y, float r) {
    // The expected outline is a full turn from 0 to 360 degrees, taken from ArcPolygon so that the
    // number of its points is not fixed here.
    ArcPolygon arc;
    arc.calcArcPolygon(x, y, r, 0.0, 360.0);
    std::vector<std::pair<int, int>> v;
    // The cast cuts the fraction off instead of rounding, so 59.9 counts as 59.
    for (int i = 0; i < arc.npoints; ++i)
        v.emplace_back(static_cast<int>(arc.xpoints[static_cast<std::size_t>(i)]),
                       static_cast<int>(arc.ypoints[static_cast<std::size_t>(i)]));
    return v;
}

template <typename T>
std::vector<T> concat(std::initializer_list<std::vector<T>> parts) {
    // Joins the parts in the order given and keeps repeated points, because a link area is
    // compared vertex by vertex in document order.
    std::vector<T> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ------------------------------------------------------------- the vocabulary

TEST(Tagset, RegistersTheNamesOfEachElement) {
    Tagset tags;
    using N = std::vector<std::u16string_view>;
    // The lists are compared as vectors, so order and repetition count: defs is expected to hold
    // "style" twice. The last two rows show that a name can register nothing, among them
    // "Polyline" with a capital P.
    const struct {
        std::u16string_view element;
        N names;
        bool hasParameter;
    } cases[] = {
        {u"?xml", {u"version", u"encoding"}, true},
        {u"ovsl", {u"dataset", u"param", u"query", u"exec"}, false},
        {u"zoomout", {u"threshold", u"behavior"}, true},
        {u"button", {u"name", u"guititle", u"xlink:type", u"mrl"}, true},
        {u"exec", {u"access", u"pause", u"zoomin", u"delete", u"relaod_all"}, false},
        {u"use", {u"style", u"xlink:href", u"x", u"y"}, true},
        {u"graphics", {u"type", u"xlink:href", u"href", u"xml:link"}, true},
        {u"defs", {u"xlink:href", u"id", u"style", u"symbol", u"style"}, true},
        {u"bookmark", {}, false},
        {u"Polyline", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.element));
        NodeInformation node;
        node.setName(c.element);
        // One Tagset serves all the rows, so the flag is cleared before each call. Otherwise a
        // true left by "?xml" could show up in the row for "ovsl", which expects false.
        tags.hasParameter = false;
        tags.setTag(node);
        EXPECT_EQ(node.tagList, c.names);
        EXPECT_EQ(tags.hasParameter, c.hasParameter);
    }
    // The registered names are the vocabulary's own arrays.
    NodeInformation mrl;
    mrl.setName(u"mrl");
    tags.setTag(mrl);
    ASSERT_EQ(mrl.tagList.size(), 2u);
    // Equal data pointers, not just equal characters, show that the registered name is a view into
    // the vocabulary. Such a view is valid only as long as the Tagset's own strings stay in place.
    EXPECT_EQ(mrl.tagList[1].data(), tags.param_xlinkhref.data());
    // TYPE holds the element name of the latest setTag call, here the one for mrl.
    EXPECT_EQ(tags.TYPE, u"mrl");
    EXPECT_EQ(tags.tag_xml, u"?xml");
    EXPECT_EQ(tags.tag_reload_all, u"relaod_all");
    EXPECT_EQ(tags.param_z, u"x");
    EXPECT_EQ(tags.value_extended, u"extended");
    EXPECT_EQ(tags.value_unit, u"unit");
}

// ------------------------------------------------------------- the process part

TEST(Tagset, ElementsBorrowTheVocabularysNamesUntilTheyAddTheirOwn) {
    Tagset tags;
    NodeInformation use;
    use.setName(u"use");
    tags.setTag(use);
    const std::vector<std::u16string_view> names(use.tagList.begin(), use.tagList.end());
    NodeInformation copy = use;
    // Compares the addresses of the underlying lists: after setTag both the element and its copy
    // point at one shared list.
    EXPECT_EQ(&copy.tagList.list(), &use.tagList.list()) << "a borrowed list is not copied";

    // Adding a name gives the element a list of its own; the vocabulary and
    // the other elements keep theirs.
    copy.registerName(u"extra");
    // The addition has to detach the copy first. The checks then look at all three sides: the copy
    // has one name more, the element it came from is unchanged, and an element set up afterwards
    // still gets the original names, so the vocabulary was not written to.
    ASSERT_EQ(copy.tagList.size(), names.size() + 1);
    EXPECT_EQ(copy.tagList[names.size()], u"extra");
    EXPECT_EQ(use.tagList, names);
    NodeInformation again;
    again.setName(u"use");
    tags.setTag(again);
    EXPECT_EQ(again.tagList, names);

    // An element with names of its own appends the vocabulary's, and its
    // copies own separate lists.
    NodeInformation mixed;
    mixed.setName(u"use");
    // Registering a name before setTag gives the element its own list, and setTag then has to
    // append to it instead of borrowing. For "use" that makes 1 + 4 = 5 names, with the element's
    // own first.
    mixed.registerName(u"first");
    tags.setTag(mixed);
    ASSERT_EQ(mixed.tagList.size(), names.size() + 1);
    EXPECT_EQ(mixed.tagList[0], u"first");
    NodeInformation mixedCopy = mixed;
    // destructor() is an ordinary method here that empties the element while the object lives on.
    // The copy was taken before and must keep its names, which would fail if the two shared one
    // owned list.
    mixed.destructor();
    EXPECT_TRUE(mixed.tagList.empty());
    EXPECT_EQ(mixedCopy.tagList.size(), names.size() + 1);
    EXPECT_EQ(mixedCopy.tagList[0], u"first");
}

TEST(BuilderProcess, SingleDocumentDataset) {
    const Built b = buildFile("single.ovsd");
    ASSERT_FALSE(b.failure) << *b.failure;
    // A reference into the list owned by b, so b has to stay alive for the whole test; the table
    // below refers to its fields in the same way.
    const DatasetData& d = *b.process->dataset;
    const struct {
        const std::u16string& field;
        std::u16string_view expected;
    } texts[] = {
        {d.Name, u"東京都道路図"},          {d.Comment, u"道路レイヤ"},
        {d.Creationtime, u"2026-12-01 10:00"}, {d.Copyright, u"(C) 地図会社"},
        {d.Message, u"データは毎月更新されます"}, {d.Accuracy, u"1/25000"},
        {d.Unit, u"D/WGS84"},                {d.Method, u"GET"},
        {d.Request, u"layer=road&scale=25000"},
    };
    for (const auto& t : texts) EXPECT_EQ(utf8(t.field), utf8(t.expected));

    EXPECT_EQ(d.graphicsData.Href, u"DRAWING.SVG");
    EXPECT_EQ(d.graphicsData.TYPE, GraphicsData::TYPE_SVG);
    EXPECT_EQ(d.RequestAreaCoord, Coordinates(139.5, 35.5, 140.0, 36.0));
    EXPECT_EQ(d.DataAreaCoord, Coordinates(139.25, 35.25, 140.25, 36.25));
    EXPECT_EQ(d.TransCoord.TYPE_TRANSLATION, Translation::TYPE_TRANSLATION_DIAGONAL);
    // Coordinates are given as bottom-left x and y, then top-right x and y. The local area
    // therefore runs from (0, 1000) to (1000, 0), with y growing downwards, while the global area
    // has y growing upwards from 35.5 to 36.0.
    EXPECT_EQ(d.TransCoord.LocalAreaCoord, Coordinates(0, 1000, 1000, 0));
    EXPECT_EQ(d.TransCoord.GlobalAreaCoord, Coordinates(139.5, 35.5, 140.0, 36.0));

    const DeviationControl& dc = d.devControl;
    EXPECT_FLOAT_EQ(dc.ZoomIn.Threshold, 2.0f);
    EXPECT_EQ(dc.ZoomIn.Behavior, DeviationControlData::BH_REPLACE);
    EXPECT_FLOAT_EQ(dc.ZoomOut.Threshold, 0.5f);
    EXPECT_EQ(dc.ZoomOut.Behavior, DeviationControlData::BH_NONE);
    EXPECT_FLOAT_EQ(dc.Decentering.Threshold, 1.5f);
    EXPECT_EQ(dc.Decentering.Behavior, DeviationControlData::BH_ADD);
}

TEST(BuilderProcess, SingleDocumentBlocksAndExec) {
    const Built b = buildFile("single.ovsd");
    // The size checks are ASSERTs because the next line dereferences the entry; with EXPECT a
    // short list would be read past its end.
    ASSERT_EQ(b.process->getParamListSize(), 1);
    const QueryDataList& param = *b.process->getParamDataList(0);
    EXPECT_EQ(param.Name, u"layerparam");
    EXPECT_EQ(utf8(param.Guititle), "表示設定");
    ASSERT_EQ(param.getGuiPartsCount(), 1);
    const QueryData& hidden = *param.getGuiParts(0);
    EXPECT_EQ(hidden.TYPE, QueryData::TYPE_HIDDEN);
    // PROC_TYPE tells which kind of block a part was found in: a part of a param block carries
    // TYPE_PROC_PARAM, one of a query block TYPE_PROC_QUERY.
    EXPECT_EQ(hidden.PROC_TYPE, QueryData::TYPE_PROC_PARAM);
    EXPECT_EQ(hidden.Request, u"session=abc");

    ASSERT_EQ(b.process->getQueryListSize(), 1);
    const QueryData& text = *b.process->getQueryDataList(0)->getGuiParts(0);
    EXPECT_EQ(text.TYPE, QueryData::TYPE_TEXT);
    EXPECT_EQ(text.PROC_TYPE, QueryData::TYPE_PROC_QUERY);
    EXPECT_EQ(utf8(text.Default), "駅");
    EXPECT_EQ(text.Length, u"20");
    EXPECT_EQ(text.Num, 2);
    EXPECT_EQ(text.Layer, u"road");

    ASSERT_EQ(b.process->getExecListSize(), 2);
    const ExecData& access = *b.process->getExecData(0);
    EXPECT_EQ(access.TYPE_EXEC, ExecData::EXEC_ACCESS);
    EXPECT_EQ(access.TYPE_BEHAVIOR, ProcessList::BH_REPLACE);
    EXPECT_EQ(access.TYPE_LINK, 0);
    EXPECT_EQ(access.access_url, u"http://map.example/road.ovsd");
    EXPECT_EQ(access.CommonCoord, Coordinates(139.5, 35.5, 140.0, 36.0));
    // The common text is split up: the corners before the unit become CommonCoord and only the
    // part after "unit=" stays in Common. The console line checked next still shows the text
    // whole, with "140.0" as written and not as a converted number.
    EXPECT_EQ(access.Common, u"D/WGS84");
    EXPECT_NE(b.console.find("common = ?bl=139.5,35.5&tr=140.0,36.0&unit=D/WGS84"), std::string::npos);
    const ExecData& pause = *b.process->getExecData(1);
    EXPECT_EQ(pause.TYPE_EXEC, ExecData::EXEC_PAUSE);
    EXPECT_EQ(pause.Time, 3);
}

TEST(BuilderProcess, GuiPartsOfEveryKind) {
    const Built b = buildFile("process.ovsl", true, false);
    ASSERT_FALSE(b.failure) << *b.failure;
    const QueryDataList& param = *b.process->getParamDataList(0);
    // One row per part in document order, matched by index. An empty string or a 0 stands for a
    // value that the part does not carry, so each row also checks that nothing leaks in from a
    // neighbouring part.
    const struct {
        int type;
        std::u16string_view name;
        int num;
        std::u16string_view def, lower, upper, length, value;
    } parts[] = {
        {QueryData::TYPE_INT, u"level", 1, u"3", u"1", u"9", u"", u"5"},
        {QueryData::TYPE_DOUBLE, u"ratio", 2, u"", u"0.5", u"2.5", u"", u""},
        {QueryData::TYPE_BOOLEAN, u"labels", 3, u"", u"", u"", u"", u"true"},
        {QueryData::TYPE_CHOICE, u"kind", 4, u"", u"", u"", u"", u""},
        {QueryData::TYPE_POSITION, u"pos", 5, u"", u"", u"", u"", u""},
        {QueryData::TYPE_PASSWORD, u"pw", 6, u"", u"", u"", u"8", u""},
        {QueryData::TYPE_OBJECT, u"obj", 7, u"", u"", u"", u"", u""},
        {QueryData::TYPE_PRINT, u"prt", 8, u"", u"", u"", u"", u""},
        {QueryData::TYPE_DRAWINGTOOLS, u"tools", 9, u"", u"", u"", u"", u""},
        // The text of a drawing tool is itself a part: the block walk sees
        // every element inside it.
        {QueryData::TYPE_TEXT, u"", 0, u"", u"", u"", u"", u""},
        {QueryData::TYPE_BUTTON, u"ok", 0, u"", u"", u"", u"", u""},
    };
    // This has to be an ASSERT: the loop runs to the list's own count, and a longer list would
    // index past the end of the table.
    ASSERT_EQ(param.getGuiPartsCount(), static_cast<int>(std::size(parts)));
    for (int i = 0; i < param.getGuiPartsCount(); ++i) {
        const QueryData& q = *param.getGuiParts(i);
        const auto& e = parts[i];
        SCOPED_TRACE(utf8(e.name));
        EXPECT_EQ(q.TYPE, e.type);
        EXPECT_EQ(q.Name, e.name);
        EXPECT_EQ(q.Num, e.num);
        EXPECT_EQ(q.Default, e.def);
        EXPECT_EQ(q.Lower, e.lower);
        EXPECT_EQ(q.Upper, e.upper);
        EXPECT_EQ(q.Length, e.length);
        EXPECT_EQ(q.Value, e.value);
    }
    EXPECT_EQ(param.getGuiParts(0)->Layer, u"base");
    EXPECT_EQ(param.getGuiParts(0)->Request, u"level=5");

    // Items: an item without text is still an item, with no value.
    const QueryData& choice = *param.getGuiParts(3);
    ASSERT_EQ(choice.getItemsCount(), 3);
    EXPECT_EQ(utf8(*choice.getItem(0)->Guititle), "駅");
    EXPECT_EQ(choice.getItem(0)->Item, u"station");
    EXPECT_EQ(choice.getItem(1)->Item, u"empty");
    EXPECT_EQ(utf8(*choice.getItem(2)->Guititle), "なし");
    EXPECT_EQ(choice.getItem(2)->Item, nullopt);
    // The lookup goes from the title shown to the user to the value that stands for it, so 駅 gives
    // "station".
    EXPECT_EQ(choice.getItemValue(u"駅"), u"station");

    ASSERT_EQ(b.process->getQueryListSize(), 2);
    EXPECT_EQ(b.process->getQueryDataList(0)->Name, u"q1");
    EXPECT_EQ(utf8(b.process->getQueryDataList(0)->getGuiParts(0)->Value), "東京 駅");
    EXPECT_EQ(b.process->getQueryDataList(1)->getGuiParts(0)->Default, u"100");
}

TEST(BuilderProcess, MatrixGraphicsAndExecEntries) {
    const Built b = buildFile("process.ovsl", true, false);
    const DatasetData& d = *b.process->dataset;
    EXPECT_EQ(d.TransCoord.TYPE_TRANSLATION, Translation::TYPE_TRANSLATION_MATRIX);
    EXPECT_EQ(d.TransCoord.MatrixParam, MatrixParameter(1, 0, 0, -1, 100, 200));
    EXPECT_EQ(d.graphicsData.Href, u"BASE.GIF");
    EXPECT_EQ(d.graphicsData.TYPE, GraphicsData::TYPE_GIF);

    ASSERT_EQ(b.process->getExecListSize(), 4);
    const ExecData& extended = *b.process->getExecData(0);
    EXPECT_EQ(extended.TYPE_BEHAVIOR, ProcessList::BH_ADD);
    // TYPE_LINK 1 goes with a layer list, here of two addresses. The entries with TYPE_LINK 0
    // carry a single address in access_url instead.
    EXPECT_EQ(extended.TYPE_LINK, 1);
    ASSERT_NE(extended.getLayerList(), nullptr);
    EXPECT_EQ(*extended.getLayerList(),
              (std::vector<std::u16string>{u"http://map.example/a.ovsd", u"http://map.example/b.ovsd"}));
    // "unit" at the very start leaves no area before it: the common text
    // falls back to the default.
    EXPECT_EQ(extended.Common, u"d/wgs84");

    const ExecData& reload = *b.process->getExecData(1);
    EXPECT_EQ(reload.TYPE_BEHAVIOR, ProcessList::BH_RELOAD_ALL);
    EXPECT_EQ(reload.TYPE_LINK, 0);
    EXPECT_EQ(reload.Common, u"/MAPS/BASE.MRL");
    EXPECT_EQ(reload.access_url, u"./next.ovsd");

    EXPECT_EQ(b.process->getExecData(2)->TYPE_EXEC, ExecData::EXEC_PAUSE);
    EXPECT_EQ(b.process->getExecData(2)->Time, 0);
    EXPECT_EQ(b.process->getExecData(3)->Time, 0);
    // The drawing list was not given: nothing of a drawing part is built.
    EXPECT_EQ(b.objects(), 0);
}

// ------------------------------------------------------------- the drawing part

TEST(BuilderDrawing, SingleDocumentGroupsSymbolsAndFonts) {
    const Built b = buildFile("single.ovsd");
    // The font class is looked up by the name given in the style rule, and a name without a class
    // gives a null pointer, hence the ASSERT before the font is used.
    const QFont* label = b.drawing->getFont(u"roadlabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->family(), "Serif");
    EXPECT_EQ(label->pixelSize(), 14);

    ASSERT_EQ(b.drawing->getSymbolSize(), 1);
    const SVGNode& station = *b.drawing->getSymbol(0);
    EXPECT_EQ(station.TYPE, SVGNode::TYPE_DEFS);
    EXPECT_EQ(station.ID, u"station");
    ASSERT_EQ(station.getObjectSize(), 1);
    EXPECT_EQ(station.getObject(0)->TYPE, SVGObject::CIRCLE_STROKE);
    EXPECT_EQ(rgb(station.getObject(0)->strokeColor), QColor(255, 0, 0).rgb());

    ASSERT_EQ(b.objects(), 3);
    const SVGObject& road = b.object(0);
    EXPECT_EQ(road.TYPE, SVGObject::POLYLINE_STROKE);
    EXPECT_EQ(rgb(road.strokeColor), QColor(0x33, 0x66, 0x99).rgb());
    EXPECT_EQ(road.LineWidth, 3);
    EXPECT_EQ(road.ID, u"roads");
    EXPECT_EQ(vertices(road.points), (std::vector<std::pair<int, int>>{{0, 0}, {100, 0}, {100, 100}}));
    const SVGObject& label1 = b.object(1);
    EXPECT_EQ(label1.TYPE, SVGObject::TEXT);
    EXPECT_EQ(utf8(label1.Text), "国道１号");
    EXPECT_EQ(label1.fontClass, u"roadlabel");

    ASSERT_EQ(b.drawing->getXlinkSize(), 1);
    const XlinkInformation& link = *b.drawing->getXlinkInformation(0);
    EXPECT_EQ(link.TYPE, XlinkInformation::TYPE_XLINK_SINGLE);
    EXPECT_EQ(link.xlinkhref, u"http://map.example/info?road=1");
    // Compares addresses: the object points at the very entry held by the drawing list and not at
    // a copy. The list has to outlive such a pointer.
    EXPECT_EQ(road.getXlink(), &link);
    // The area is the road's three vertices followed by the text's five corners. The text is
    // measured at size 10 although its font class "roadlabel" is 14 pixels high, so the size of
    // the object decides and not that of the class.
    EXPECT_EQ(vertices(link.LocalPolygon),
              concat({std::vector<std::pair<int, int>>{{0, 0}, {100, 0}, {100, 100}},
                      textCorners(u"国道１号", 10, 10, 20)}));

    // The use in the second group copies the symbol (identifier compared
    // without case) at its position, without a link.
    const SVGObject& copy = b.object(2);
    EXPECT_EQ(copy.TYPE, SVGObject::CIRCLE_STROKE);
    EXPECT_EQ(copy.x, 50.0);
    EXPECT_EQ(copy.y, 60.0);
    EXPECT_EQ(copy.r, 5.0);
    EXPECT_EQ(copy.ID, u"stations");
    EXPECT_EQ(copy.getXlink(), nullptr);
}

TEST(BuilderDrawing, ArchiveDrawingWithSymbolImages) {
    // Only the drawing list is passed in. Parsing stores image names alone; the pictures are added
    // afterwards by the test, under the same upper-case names.
    const Built b = buildFile("drawing.ovsd", false, true);
    ASSERT_FALSE(b.failure) << *b.failure;
    // The archive's images, registered under the names the symbols use.
    b.drawing->createSymbolImage(QByteArray::fromStdString(readBytes("mark.gif")), u"MARK.GIF");
    b.drawing->createSymbolImage(QByteArray::fromStdString(readBytes("photo.jpg")), u"PHOTO.JPG");
    // Forty bytes are too few to decode the picture. Such data has to raise MapException, so that
    // no unusable image is registered under the name.
    const std::string broken = readBytes("photo.jpg").substr(0, 40);
    EXPECT_THROW(b.drawing->createSymbolImage(QByteArray::fromStdString(broken), u"BAD.JPG"),
                 mcutil::MapException);

    ASSERT_EQ(b.drawing->getSymbolSize(), 3);
    EXPECT_EQ(b.drawing->getSymbol(0)->getObject(0)->ImageName, u"MARK.GIF");
    // Without a style of its own a symbol takes the one of its defs.
    EXPECT_EQ(rgb(b.drawing->getSymbol(2)->getObject(0)->strokeColor), QColor(0, 255, 0).rgb());

    ASSERT_EQ(b.objects(), 4);
    const SVGObject& gif = b.object(0);
    EXPECT_EQ(gif.TYPE, SVGObject::IMAGE);
    EXPECT_EQ(gif.x, 10.0);
    // Goes from the placed object to its picture by ImageName, which shows that the name copied
    // from the symbol is the key the image was stored under.
    ASSERT_NE(b.drawing->getSymbolImage(gif.ImageName), nullptr);
    EXPECT_EQ(b.drawing->getSymbolImage(gif.ImageName)->size(), QSize(1, 1));
    const SVGObject& jpg = b.object(1);
    ASSERT_NE(b.drawing->getSymbolImage(jpg.ImageName), nullptr);
    EXPECT_EQ(b.drawing->getSymbolImage(jpg.ImageName)->size(), QSize(5, 2));
    const SVGObject& text = b.object(2);
    EXPECT_EQ(text.TYPE, SVGObject::TEXT);
    EXPECT_EQ(text.x, 32.0);
    EXPECT_EQ(text.y, 43.0);
    // A polyline symbol placed at (100, 200): its vertices reversed and moved.
    const std::vector<std::pair<int, int>> tri{{105, 205}, {105, 200}, {100, 200}};
    EXPECT_EQ(vertices(b.object(3).points), tri);

    // Each kind of copy adds its own sort of points: an image only its position, here (10, 20) and
    // (30, 40), the text five corners and the polyline its three moved vertices. Taking (100, 200)
    // off the last three leaves (5, 5), (5, 0), (0, 0), the symbol's points from last to first.
    const XlinkInformation& link = *b.drawing->getXlinkInformation(0);
    EXPECT_EQ(vertices(link.LocalPolygon),
              concat({std::vector<std::pair<int, int>>{{10, 20}, {30, 40}},
                      textCorners(u"写", 10, 32, 43), tri}));
}

TEST(BuilderDrawing, EveryShapeKind) {
    const Built b = buildFile("shapes.ovsd");
    ASSERT_FALSE(b.failure) << *b.failure;
    const QRgb black = QColor(0, 0, 0).rgb(), red = QColor(255, 0, 0).rgb(),
               green = QColor(0, 255, 0).rgb(), blue = QColor(0, 0, 255).rgb(),
               grey = QColor(128, 128, 128).rgb(), white = QColor(255, 255, 255).rgb();
    using V = std::vector<std::pair<int, int>>;
    // A row stands for an object and not for an element: a polyline with both colours gives two
    // rows with the same points, the fill before the stroke. A colour of 0 means that none is set.
    // Width 1 and size 10 are what an object holds when its style names neither.
    const struct {
        int type;
        QRgb stroke, fill;
        int width;
        V points;
        double x, y, r;
        std::u16string_view text;
        int size;
        std::u16string_view id;
    } objects[] = {
        // The unstyled polyline of the first group makes no object at all.
        {SVGObject::POLYLINE_FILL, 0, blue, 2, {{0, 0}, {10, 0}, {10, -10}}, 0, 0, 0, u"", 10, u"linked"},
        {SVGObject::POLYLINE_STROKE, red, 0, 2, {{0, 0}, {10, 0}, {10, -10}}, 0, 0, 0, u"", 10, u"linked"},
        {SVGObject::TEXT, black, 0, 1, {}, 5.5, 6.5, 0, u"無色", 12, u"linked"},
        {SVGObject::TEXT, red, 0, 1, {}, 1, 1, 0, u"赤", 10, u"linked"},
        {SVGObject::CIRCLE_STROKE, green, 0, 1, {}, 50, 60, 10, u"", 10, u"linked"},
        // A circle without r stays as it was made.
        {SVGObject::POLYLINE_STROKE, 0, 0, 1, {}, 0, 0, 0, u"", 10, u"linked"},
        {SVGObject::PATH_LINE, blue, 0, 1, {{0, 0}, {10, 10}, {20, 0}}, 0, 0, 0, u"", 10, u"linked"},
        {SVGObject::POLYLINE_STROKE, grey, 0, 1, {{7, 8}, {9, 10}}, 0, 0, 0, u"", 10, u"plain"},
        {SVGObject::PATH_CURVE, grey, 0, 1, {{0, 0}, {10, 10}, {20, 20}, {30, 0}}, 0, 0, 0, u"", 10, u"plain"},
        {SVGObject::TEXT, grey, 0, 1, {}, 0, 0, 0, u"灰", 10, u"plain"},
        // The extended link group: its shapes do not take the group's style.
        {SVGObject::POLYLINE_STROKE, black, 0, 1, {{0, 0}, {1, 1}}, 0, 0, 0, u"", 10, u""},
        {SVGObject::CIRCLE_FILL, 0, white, 1, {}, 0, 0, 1, u"", 10, u""},
        {SVGObject::TEXT, black, 0, 1, {}, 0, 0, 0, u"三", 12, u""},
        // The group of an unknown link kind is skipped; the broken group
        // keeps what its shapes read before the bad number.
        {SVGObject::POLYLINE_STROKE, black, 0, 1, {{0, 0}}, 0, 0, 0, u"", 10, u"broken"},
        {SVGObject::CIRCLE_STROKE, black, 0, 1, {}, 1, 0, 0, u"", 10, u"broken"},
        {SVGObject::POLYLINE_STROKE, black, 0, 1, {}, 0, 0, 0, u"", 10, u"broken"},
    };
    ASSERT_EQ(b.objects(), static_cast<int>(std::size(objects)));
    for (int i = 0; i < b.objects(); ++i) {
        SCOPED_TRACE(i);
        const SVGObject& o = b.object(i);
        const auto& e = objects[i];
        EXPECT_EQ(o.TYPE, e.type);
        EXPECT_EQ(rgb(o.strokeColor), e.stroke);
        EXPECT_EQ(rgb(o.fillColor), e.fill);
        EXPECT_EQ(o.LineWidth, e.width);
        EXPECT_EQ(vertices(o.points), e.points);
        EXPECT_EQ(o.x, e.x);
        // Exact comparison is fine here, because the fractions used, 5.5 and 6.5, have an exact
        // binary form.
        EXPECT_EQ(o.y, e.y);
        EXPECT_EQ(o.r, e.r);
        EXPECT_EQ(o.Text, e.text);
        EXPECT_EQ(o.FontSize, e.size);
        EXPECT_EQ(o.ID, e.id);
    }

    ASSERT_EQ(b.drawing->getXlinkSize(), 2);
    // The area uses whole numbers although the objects keep fractions: the text stored at (5.5,
    // 6.5) is expected to be measured at (5, 6).
    const XlinkInformation& single = *b.drawing->getXlinkInformation(0);
    EXPECT_EQ(b.object(0).getXlink(), &single);
    EXPECT_EQ(b.object(7).getXlink(), nullptr);
    // Fill and stroke objects both add their vertices; the path adds its
    // own; the text corners and the circle outline are in document order.
    EXPECT_EQ(vertices(single.LocalPolygon),
              concat({V{{0, 0}, {10, 0}, {10, -10}, {0, 0}, {10, 0}, {10, -10}},
                      textCorners(u"無色", 12, 5, 6), textCorners(u"赤", 10, 1, 1),
                      circleArea(50, 60, 10), V{{0, 0}, {10, 10}, {20, 0}}}));

    const XlinkInformation& extended = *b.drawing->getXlinkInformation(1);
    EXPECT_EQ(extended.TYPE, XlinkInformation::TYPE_XLINK_EXTENDED);
    ASSERT_TRUE(extended.layerList);
    EXPECT_EQ(*extended.layerList,
              (std::vector<std::u16string>{u"http://map.example/a.ovsd", u"http://map.example/b.ovsd"}));
    EXPECT_EQ(extended.common, u"?bl=1,2&tr=3,4");
    EXPECT_EQ(b.object(10).getXlink(), &extended);

    // These lines belong to the last three objects in the table. A shape with a bad number reports
    // itself, still leaves its object behind and lets the parse go on, so b.failure is empty all
    // the same. The text that failed kept the type every object starts with.
    EXPECT_EQ(b.console,
              "read error at parsing <polyline>\nread error at parsing <circle>\n"
              "read error at parsing <text>\n");

    const struct {
        std::u16string_view name;
        const char* family;
        int size;
    } fonts[] = {{u"plain", "Dialog", 9}, {u"wide", "Serif", 20}};
    for (const auto& f : fonts) {
        const QFont* font = b.drawing->getFont(std::u16string(f.name));
        ASSERT_NE(font, nullptr) << utf8(f.name);
        EXPECT_EQ(font->family(), f.family);
        EXPECT_EQ(font->pixelSize(), f.size);
    }
}

// A document with one group holding one element, built into a drawing list.
Built buildGroup(std::u16string_view element, std::u16string_view groupAttrs = u"") {
    // The attributes are put directly behind "<g", so a caller has to begin them with a space;
    // without it they would run into the element name.
    return buildText(u"<svg><g" + std::u16string(groupAttrs) + u">" + std::u16string(element) +
                     u"</g></svg>");
}

// Shapes that repeat, change and return to a style, beside a shape that takes
// the group's: each gets the style of its own text.
TEST(BuilderDrawing, NeighbouringShapesKeepTheirOwnStyles) {
    const std::u16string_view red2 = u"<polyline points=\"0,0\" style=\"stroke:#ff0000;stroke-width:2\"/>";
    const Built b = buildGroup(std::u16string(red2) + std::u16string(red2) +
                                   u"<polyline points=\"0,0\" style=\"stroke:#0000ff\"/>"
                                   u"<polyline points=\"0,0\"/>" + std::u16string(red2),
                               u" style=\"stroke:#00ff00\"");
    const QRgb red = QColor(255, 0, 0).rgb(), blue = QColor(0, 0, 255).rgb(),
               green = QColor(0, 255, 0).rgb();
    // The third shape gives no width and must get 1, not the 2 of the shape before it. The fourth
    // has no style and must take the group's green, not the blue just read. The fifth returns to
    // the first style, which catches a remembered style that was overwritten in between.
    const std::pair<QRgb, int> expected[] = {{red, 2}, {red, 2}, {blue, 1}, {green, 1}, {red, 2}};
    ASSERT_EQ(b.objects(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < b.objects(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rgb(b.object(i).strokeColor), expected[i].first);
        EXPECT_EQ(b.object(i).LineWidth, expected[i].second);
    }
}

TEST(BuilderDrawing, RepeatedLinkedTextsAreMeasuredForTheirOwnSizeAndPlace) {
    // The first and last text agree in words and size but not in place, the second differs in size
    // and the third in its words. A measurement carried over from one text to the next is
    // therefore right only for the last one, and even there the position has to be its own.
    const Built b = buildText(
        u"<svg><g xlink:href=\"http://map.example/\">"
        u"<text x=\"1\" y=\"20\" style=\"font-size:10\">AB</text>"
        u"<text x=\"5\" y=\"40\" style=\"font-size:20\">AB</text>"
        u"<text x=\"9\" y=\"60\" style=\"font-size:10\">ABC</text>"
        u"<text x=\"2\" y=\"80\" style=\"font-size:10\">AB</text>"
        u"</g></svg>");
    ASSERT_EQ(b.objects(), 4);
    ASSERT_EQ(b.drawing->getXlinkSize(), 1);
    EXPECT_EQ(vertices(b.drawing->getXlinkInformation(0)->LocalPolygon),
              concat({textCorners(u"AB", 10, 1, 20), textCorners(u"AB", 20, 5, 40), textCorners(u"ABC", 10, 9, 60),
                      textCorners(u"AB", 10, 2, 80)}));
    EXPECT_EQ(b.object(3).TextWidth, b.object(0).TextWidth);
    EXPECT_EQ(b.object(3).TextHeight, b.object(0).TextHeight);
    // Widths depend on the fonts of the machine, so they are only compared with each other: the
    // larger size and the longer text must both come out wider than "AB" at size 10.
    EXPECT_GT(b.object(1).TextWidth, b.object(0).TextWidth);
    EXPECT_GT(b.object(2).TextWidth, b.object(0).TextWidth);
}

TEST(BuilderDrawing, PathData) {
    using V = std::vector<std::pair<int, int>>;
    // Line coordinates lose their fraction towards zero, so 2.7 gives 2 and -3.9 gives -3, while a
    // fraction within a curve stops the reading. One pair is taken per letter, a "z" ends the
    // path, an unknown letter is passed over and a doubled space ends the reading. The points read
    // so far are kept. The type becomes a path type only when a line or curve was read in full.
    const struct {
        std::u16string_view d;
        int type;
        V points;
    } cases[] = {
        {u"M 0 0 L 10 10 L 20 0", SVGObject::PATH_LINE, {{0, 0}, {10, 10}, {20, 0}}},
        {u"m 0 0 c 10 10 20 20 30 0 z", SVGObject::PATH_CURVE, {{0, 0}, {10, 10}, {20, 20}, {30, 0}}},
        {u"M 0 0 L 1.5 2.7", SVGObject::PATH_LINE, {{0, 0}, {1, 2}}},
        {u"M 0 0 L 10 10 20 20", SVGObject::PATH_LINE, {{0, 0}, {10, 10}}},
        {u"M 0 0 C 1 2 3.5 4 5 6", SVGObject::POLYLINE_STROKE, {{0, 0}, {1, 2}}},
        {u"M 0 0 C 1 2 3 4", SVGObject::POLYLINE_STROKE, {{0, 0}}},
        {u"M 1 1 M 5 5 z L 9 9", SVGObject::POLYLINE_STROKE, {{1, 1}, {5, 5}}},
        {u"M 0 0  L 5 5", SVGObject::POLYLINE_STROKE, {{0, 0}}},
        {u"M  0 0", SVGObject::POLYLINE_STROKE, {}},
        {u"M 0 x L 1 1", SVGObject::POLYLINE_STROKE, {}},
        {u"Q 1 2 M -3.9 4", SVGObject::POLYLINE_STROKE, {{-3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.d));
        // The group is given a link so that the points each path adds to a link area can be
        // checked as well.
        const Built b = buildGroup(u"<path d=\"" + std::u16string(c.d) + u"\"/>", u" xlink:href=\"x\"");
        ASSERT_EQ(b.objects(), 1);
        EXPECT_EQ(b.object(0).TYPE, c.type);
        EXPECT_EQ(vertices(b.object(0).points), c.points);
        // Curve control points stay out of the link area.
        V area = c.points;
        // Of a curve only the starting point counts, so "c 10 10 20 20 30 0" after "m 0 0" leaves
        // (0, 0) alone. Each curve in the table has at least that point, so the resize only cuts
        // and does not invent one.
        if (c.d.find_first_of(u"Cc") != std::u16string_view::npos) area.resize(1);
        EXPECT_EQ(vertices(b.drawing->getXlinkInformation(0)->LocalPolygon), area);
        // Broken path data stays silent, unlike a bad number in a polyline or circle, which writes
        // a read error.
        EXPECT_EQ(b.console, "");
    }
    const Built none = buildGroup(u"<path style=\"stroke:#ff0000\"/>");
    ASSERT_EQ(none.objects(), 1);
    // Tests the optional itself, since vertices() would also give an empty list for a polygon
    // without points. Without path data the style is not applied either, so the red stroke is
    // expected to be absent.
    EXPECT_FALSE(none.object(0).points);
    EXPECT_FALSE(none.object(0).strokeColor);
}

TEST(BuilderDrawing, SymbolUse) {
    // The text stops inside an open group, and each case adds its <use> and the closing tags. The
    // two identifiers differ only in case, so "#Sym" has to match both.
    const std::u16string defs =
        u"<svg><defs><symbol id=\"sym\" style=\"stroke:#ff0000\"><polyline points=\"0,0 5,0 5,5\"/>"
        u"</symbol><symbol id=\"SYM\"><circle cx=\"1\" cy=\"2\" r=\"3\" style=\"fill:#00ff00\"/>"
        u"</symbol></defs><g xlink:href=\"l\">";
    // Both symbols of the identifier are copied, in order.
    const Built both = buildText(defs + u"<use x=\"10\" y=\"20\" xlink:href=\"#Sym\"/></g></svg>");
    ASSERT_EQ(both.objects(), 2);
    // Moving (0, 0), (5, 0), (5, 5) by (10, 20) gives (10, 20), (15, 20), (15, 25), and the copy
    // holds them from last to first. The circle below has only its centre moved, from (1, 2) to
    // (11, 22); its radius stays 3.
    EXPECT_EQ(vertices(both.object(0).points),
              (std::vector<std::pair<int, int>>{{15, 25}, {15, 20}, {10, 20}}));
    EXPECT_EQ(both.object(1).TYPE, SVGObject::CIRCLE_FILL);
    EXPECT_EQ(both.object(1).x, 11.0);
    EXPECT_EQ(both.object(1).y, 22.0);
    EXPECT_EQ(both.object(1).r, 3.0);
    EXPECT_EQ(vertices(both.drawing->getXlinkInformation(0)->LocalPolygon),
              concat({std::vector<std::pair<int, int>>{{15, 25}, {15, 20}, {10, 20}},
                      circleArea(11, 22, 3)}));

    // Four ways to copy nothing. A position with a fraction counts as a read error and is
    // reported; a position without y, a reference without "#" and an unknown identifier are passed
    // over in silence.
    const struct {
        std::u16string_view use;
        int objects;
        const char* console;
    } cases[] = {
        {u"<use x=\"10.5\" y=\"1\" xlink:href=\"#sym\"/>", 0, "read error at parsing <use>\n"},
        {u"<use x=\"1\" xlink:href=\"#sym\"/>", 0, ""},
        {u"<use x=\"1\" y=\"1\" xlink:href=\"sym\"/>", 0, ""},
        {u"<use x=\"1\" y=\"1\" xlink:href=\"#other\"/>", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.use));
        const Built b = buildText(defs + std::u16string(c.use) + u"</g></svg>");
        EXPECT_EQ(b.objects(), c.objects);
        EXPECT_EQ(b.console, c.console);
    }
}

TEST(BuilderDrawing, LinkOnlyForItsOwnGroup) {
    const Built b = buildText(
        u"<svg><g xlink:href=\"a\" style=\"stroke:#000000\"><polyline points=\"1,1 2,2\"/></g>"
        u"<g style=\"stroke:#000000\"><polyline points=\"3,3 4,4\"/></g></svg>");
    ASSERT_EQ(b.objects(), 2);
    EXPECT_NE(b.object(0).getXlink(), nullptr);
    EXPECT_EQ(b.object(1).getXlink(), nullptr);
    EXPECT_EQ(vertices(b.drawing->getXlinkInformation(0)->LocalPolygon),
              (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));

    // An extended group with its own href: that single link stays, without
    // an area; the shapes are built once.
    const Built e = buildText(
        u"<svg><g xlink:href=\"a\" xlink:type=\"extended\"><mrl xlink:href=\"m1\"/>"
        u"<mrl xlink:href=\"m2\" common=\"c&amp;d\"/><polyline points=\"1,1\" style=\"stroke:#000000\"/>"
        u"<text>t</text><circle cx=\"0\" cy=\"0\" r=\"1\" style=\"stroke:#000000\"/></g></svg>");
    // Entry 0 is the group's own single link and entry 1 the extended one, which gathers the
    // addresses of both mrl elements in one layer list.
    ASSERT_EQ(e.drawing->getXlinkSize(), 2);
    EXPECT_EQ(e.drawing->getXlinkInformation(0)->LocalPolygon.npoints, 0);
    EXPECT_EQ(e.drawing->getXlinkInformation(1)->layerList->size(), 2u);
    EXPECT_EQ(e.drawing->getXlinkInformation(1)->common, u"c&d");
    // Three shapes must give three objects. Building the group once for each of its two links
    // would give six.
    EXPECT_EQ(e.objects(), 3);
}

// ------------------------------------------------------------- texts and rules

TEST(BuilderRules, TextRules) {
    // Blanks before a text are dropped and those after it kept, as UTParse::sortDocument skips
    // leading white space only. It also makes text a chunk of its own only before a tag holding
    // "/": "ab<b/>" is cut into "ab" and "<b/>", but "ab<b>" stays one chunk, so that name comes
    // out empty.
    const struct {
        std::u16string_view element;
        std::u16string_view name;
    } ruleT[] = {
        {u"<name>abc  </name>", u"abc  "},
        {u"<name/>", u""},
        {u"<name><b/></name>", u""},
        {u"<name>ab<b/>cd</name>", u"ab"},
        {u"<name>ab<b>cd</b></name>", u""},
        {u"<name>  x\t</name>", u"x\t"},
    };
    for (const auto& c : ruleT) {
        SCOPED_TRACE(utf8(c.element));
        const Built b = buildText(u"<ovsl><dataset>" + std::u16string(c.element) + u"</dataset></ovsl>");
        EXPECT_EQ(b.process->dataset->Name, c.name);
    }

    // A default or an item takes its text only when nothing else stands inside the element, so
    // "7<b/>" gives no value here, although a name would keep the "ab" of "ab<b/>cd". Left without
    // text, a default is an empty string and an item has no value at all.
    const struct {
        std::u16string_view content;
        std::u16string_view def;
        std::optional<std::u16string_view> item;
    } ruleE[] = {
        {u"<default>7</default><item>a</item>", u"7", u"a"},
        {u"<default></default><item></item>", u"", nullopt},
        {u"<default>7<b/></default><item>a<b/></item>", u"", nullopt},
        {u"<default><b/>7</default><item><b/>a</item>", u"", nullopt},
    };
    for (const auto& c : ruleE) {
        SCOPED_TRACE(utf8(c.content));
        const Built b = buildText(u"<ovsl><query><int>" + std::u16string(c.content) +
                                  u"</int></query></ovsl>");
        const QueryData& part = *b.process->getQueryDataList(0)->getGuiParts(0);
        EXPECT_EQ(part.Default, c.def);
        ASSERT_EQ(part.getItemsCount(), 1);
        EXPECT_EQ(part.getItem(0)->Item, c.item);
    }

    // The area starts out as four nines, so a 9 in the expected result marks a side that was not
    // written. ",2" sets only the second number of its corner, and "12" without a comma sets
    // neither. "1,2,3" fails, but the 1 stored before the failure remains.
    const struct {
        std::u16string_view area;
        Coordinates expected;
        bool fails;
    } ruleP[] = {
        {u"<bl>1,2</bl><tr>3,4</tr>", {1, 2, 3, 4}, false},
        {u"<bl> 1.5e1 , -2 </bl>", {15, -2, 9, 9}, false},
        {u"<bl>,2</bl><tr>3,</tr>", {9, 2, 3, 9}, false},
        {u"<bl>12</bl>", {9, 9, 9, 9}, false},
        {u"<bl>1,2,3</bl>", {1, 9, 9, 9}, true},
    };
    for (const auto& c : ruleP) {
        SCOPED_TRACE(utf8(c.area));
        // The list is made here and not by buildText, because the area has to be filled with nines
        // before the parse starts. It is declared outside the try block so that it can be examined
        // after a failure too.
        ProcessList process;
        process.dataset->RequestAreaCoord = Coordinates(9, 9, 9, 9);
        OrvessaParser parser;
        parser.processList = &process;
        std::optional<std::string> failure;
        try {
            parser.parse(u"<ovsl><dataset><requestarea>" + std::u16string(c.area) +
                         u"</requestarea></dataset></ovsl>");
        } catch (const mcutil::MapException& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure.has_value(), c.fails);
        EXPECT_EQ(process.dataset->RequestAreaCoord, c.expected);
    }
}

TEST(BuilderRules, RequestAndGraphicsForms) {
    // The third request loses both "amp;", so "a=1&amp;amp;b" ends as "a=1&b", the result
    // UTParse::removeXMLKeyword gives for it. The picture name may stand in any of three
    // attributes and xlink:href wins over href. The type is matched without regard to case and is
    // SVG when none is given.
    const struct {
        std::u16string_view element;
        std::u16string_view request, href;
        int type;
    } cases[] = {
        {u"<request>a=1&amp;b=2</request>", u"a=1&b=2", u"", GraphicsData::TYPE_SVG},
        {u"<request>a=1</request>", u"a=1", u"", GraphicsData::TYPE_SVG},
        {u"<request>a=1&amp;amp;b</request>", u"a=1&b", u"", GraphicsData::TYPE_SVG},
        {u"<graphics type=\"jpeg\" href=\"pic.jpg\"/>", u"", u"PIC.JPG", GraphicsData::TYPE_JPEG},
        {u"<graphics xml:link=\"x.gif\" type=\"Gif\"/>", u"", u"X.GIF", GraphicsData::TYPE_GIF},
        {u"<graphics href=\"b\" xlink:href=\"a\"/>", u"", u"A", GraphicsData::TYPE_SVG},
        // Written with a separate end tag, graphics is not read.
        {u"<graphics type=\"gif\" href=\"p.gif\"></graphics>", u"", u"", GraphicsData::TYPE_SVG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.element));
        const Built b = buildText(u"<ovsl><dataset>" + std::u16string(c.element) + u"</dataset></ovsl>");
        EXPECT_EQ(b.process->dataset->Request, c.request);
        EXPECT_EQ(b.process->dataset->graphicsData.Href, c.href);
        EXPECT_EQ(b.process->dataset->graphicsData.TYPE, c.type);
    }
}

TEST(BuilderRules, AccessCommonTexts) {
    // The spelling tells where the text came from: "D/WGS84" was read from the document, "d/wgs84"
    // is the fallback. Without a unit the whole text is kept and its corners are still read. An
    // unreadable corner gives the fallback and an untouched area, not a failure. A closing "unit"
    // without a value gives the fallback but keeps the area.
    const struct {
        std::u16string_view common;
        std::u16string_view text;
        Coordinates area;
    } cases[] = {
        {u"?bl=139.5,35.5&amp;tr=140.0,36.0&amp;unit=D/WGS84", u"D/WGS84", {139.5, 35.5, 140, 36}},
        {u"unit=D/WGS84", u"d/wgs84", {}},
        {u"?bl=1,2&amp;tr=3,4", u"?bl=1,2&tr=3,4", {1, 2, 3, 4}},
        {u"?bl=x,2&amp;tr=3,4&amp;unit=M", u"d/wgs84", {}},
        {u"?bl=1,2&amp;tr=3,4&amp;unit", u"d/wgs84", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.common));
        const Built b = buildText(u"<ovsl><exec><access><mrl common=\"" + std::u16string(c.common) +
                                  u"\"/></access></exec></ovsl>");
        ASSERT_EQ(b.process->getExecListSize(), 1);
        EXPECT_EQ(b.process->getExecData(0)->Common, c.text);
        EXPECT_EQ(b.process->getExecData(0)->CommonCoord, c.area);
    }
}

TEST(BuilderRules, FontClassRules) {
    // Declarations are separated by commas, and a ";" may stand only before the closing brace;
    // with one in the middle, or without the brace, no class is made. A later width replaces the
    // size, so 12 followed by 30 gives 30. 明朝 becomes Serif and the other families used here
    // Dialog. A rule without a name is stored as "dialog".
    const struct {
        std::u16string_view rule;
        std::u16string_view name;
        const char* family;  // nullptr: no class
        int size;
    } cases[] = {
        {u"roadlabel{font-family:明朝,font-size:14;}", u"roadlabel", "Serif", 14},
        {u"roadlabel {font-size:14,font-family:明朝;}", u"roadlabel", "Serif", 14},
        {u"a{font-size:12,font-family:Gothic }", u"a", "Dialog", 12},
        {u"a{font-size:12,width:30;}", u"a", "Dialog", 30},
        {u"a{font-size:12;font-family:x}", u"a", nullptr, 0},
        {u"a{font-size:12,font-family:x", u"a", nullptr, 0},
        {u"{font-size:11,font-family:x;}", u"dialog", "Dialog", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.rule));
        const Built b =
            buildText(u"<svg><defs><style>" + std::u16string(c.rule) + u"</style></defs></svg>");
        // A rule that defines no class is not an error: the parse has to finish, unlike with the
        // malformed font documents in FailuresThatEndTheBuild.
        ASSERT_FALSE(b.failure) << *b.failure;
        const QFont* font = b.drawing->getFont(std::u16string(c.name));
        if (c.family == nullptr) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->family(), c.family);
        EXPECT_EQ(font->pixelSize(), c.size);
    }
}

TEST(BuilderRules, DeclarationHeader) {
    // The lists and the parser keep separate values. Given only an encoding, the lists' version
    // stays empty while the parser has "1.0"; given no declaration at all, the lists stay empty
    // with an unknown kind and the parser has "1.0" and "shift_jis".
    const struct {
        std::u16string_view declaration;
        std::u16string_view version, encoding;
        int kind;
        std::u16string_view parserVersion, parserEncoding;
    } cases[] = {
        {u"<?xml version=\"1.1\" encoding=\"SJIS\"?>", u"1.1", u"SJIS", XMLDocumentHeader::TYPE_SHIFT_JIS,
         u"1.1", u"SJIS"},
        {u"<?xml version=\"2.0\"?>", u"1.0", u"SJIS", XMLDocumentHeader::TYPE_SHIFT_JIS, u"2.0",
         u"shift_jis"},
        {u"<?xml encoding=\"UTF8\"?>", u"", u"UTF8", XMLDocumentHeader::TYPE_UTF8, u"1.0", u"UTF8"},
        {u"", u"", u"", XMLDocumentHeader::TYPE_UNKNOWN, u"1.0", u"shift_jis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.declaration));
        const Built b = buildText(std::u16string(c.declaration) + u"<ovsd><ovsl/><svg/></ovsd>");
        // Both lists derive from XMLDocumentHeader. The casts give the two pointers one common
        // type, which the braced list needs, so a single loop can check both records.
        for (const XMLDocumentHeader* record :
             {static_cast<const XMLDocumentHeader*>(b.process.get()),
              static_cast<const XMLDocumentHeader*>(b.drawing.get())}) {
            EXPECT_EQ(record->Version, c.version);
            EXPECT_EQ(record->Encoding, c.encoding);
            EXPECT_EQ(record->TYPE_ENCODING, c.kind);
        }
        EXPECT_EQ(b.version, c.parserVersion);
        EXPECT_EQ(b.encoding, c.parserEncoding);
    }
}

TEST(BuilderRules, DeviationControlAsLastElement) {
    const Built b = buildText(
        u"<ovsl><dataset><deviationctrl><zoomin threshold=\"3\" behavior=\"auto\"/>"
        u"<decentering threshold=\"x\" behavior=\"none\"/></deviationctrl></dataset></ovsl>");
    ASSERT_FALSE(b.failure);
    EXPECT_FLOAT_EQ(b.process->dataset->devControl.ZoomIn.Threshold, 3.0f);
    EXPECT_EQ(b.process->dataset->devControl.ZoomIn.Behavior, DeviationControlData::BH_AUTO);
    // The threshold "x" is no number: the value is then 1.1, the parse does not fail, and the
    // behavior attribute after it is still read.
    EXPECT_FLOAT_EQ(b.process->dataset->devControl.Decentering.Threshold, 1.1f);
    EXPECT_EQ(b.process->dataset->devControl.Decentering.Behavior, DeviationControlData::BH_NONE);
}

// ------------------------------------------------------------- the whole parse

TEST(BuilderParse, FailuresThatEndTheBuild) {
    // The message column is only a part of the exception text, namely the piece of the document
    // that could not be read. The two counts pin down how far the build had come when it stopped.
    const struct {
        const char* file;
        const char* message;
        int queries, objects;
    } cases[] = {
        // The second query fails on its num: the first stays, the drawing
        // part of the same document is not read.
        {"malformed/num.ovsd", "1.5", 2, 0},
        {"malformed/area.ovsd", "abc", 0, 0},
        {"malformed/matrix.ovsd", "one", 0, 0},
        {"malformed/style.ovsd", "2.5", 0, 1},
        {"malformed/fontorder.ovsd", "b}font-size", 0, 0},
        {"malformed/fontcomma.ovsd", "c{font-size:12,}", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Built b = buildFile(c.file);
        ASSERT_TRUE(b.failure);
        EXPECT_NE(b.failure->find(c.message), std::string::npos) << *b.failure;
        EXPECT_EQ(b.process->getQueryListSize(), c.queries);
        EXPECT_EQ(b.objects(), c.objects);
    }
    // A failure does not roll anything back. The name read earlier stays, and the second query
    // remains in the list with the one part whose number could not be read.
    const Built num = buildFile("malformed/num.ovsd");
    EXPECT_EQ(utf8(num.process->dataset->Name), "途中");
    EXPECT_EQ(num.process->getQueryDataList(1)->getGuiPartsCount(), 1);
    // The numbers before the bad one have been stored by the time the exception is thrown, so the
    // first side of the area and the first matrix value are both 1.
    EXPECT_EQ(buildFile("malformed/area.ovsd").process->dataset->RequestAreaCoord.L, 1.0);
    EXPECT_EQ(buildFile("malformed/matrix.ovsd").process->dataset->TransCoord.MatrixParam.a, 1.0);
    // The font class before the malformed one is defined.
    EXPECT_NE(buildFile("malformed/fontorder.ovsd").drawing->getFont(u"a"), nullptr);
}

TEST(BuilderParse, DocumentsThatBuildNothing) {
    // "no tags" counts as empty because UTParse::sortDocument cuts chunks at ">" and drops the
    // text after the last one, which leaves no chunk here. An absent document has a message of its
    // own, and a document with tags but neither part builds nothing without a word.
    const struct {
        std::optional<std::u16string> document;
        const char* console;
    } cases[] = {
        {nullopt, "file error.\n"},
        {u"", "Document is empty.\n"},
        {u"no tags", "Document is empty.\n"},
        {u"<ovsd><other/></ovsd>", ""},
    };
    for (const auto& c : cases) {
        const Built b = buildText(c.document);
        EXPECT_FALSE(b.failure);
        EXPECT_EQ(b.console, c.console);
        EXPECT_EQ(b.objects(), 0);
        EXPECT_EQ(b.process->getExecListSize(), 0);
        EXPECT_EQ(b.process->dataset->Name, u"");
    }
}

TEST(BuilderParse, ListsAreAppendedAndScratchListsEmptied) {
    ProcessList process;
    DrawingDataList drawing;
    ChunkList chunks;
    NodeList nodes;
    const std::u16string doc =
        u"<ovsd><ovsl><query name=\"q\"/><exec><pause time=\"1\"/></exec></ovsl>"
        u"<svg><g style=\"stroke:#000000\"><polyline points=\"0,0\"/></g></svg></ovsd>";
    // The second round uses the same four lists with a new parser, so anything the first round
    // left in the scratch lists would show up in its result.
    for (int round = 1; round <= 2; ++round) {
        OrvessaParser parser;
        parser.readData = &chunks;
        parser.nodeList = &nodes;
        parser.processList = &process;
        parser.drawingList = &drawing;
        parser.parse(doc);
        // The two scratch lists are emptied at different times: the nodes by parse itself, the
        // chunks only by destructor(). The chunks are views into the document text, so they must
        // not be read once that text is gone.
        EXPECT_TRUE(nodes.empty());
        EXPECT_FALSE(chunks.empty());
        parser.destructor();
        EXPECT_TRUE(chunks.empty());
        // The counts equal the round number, 1 and then 2, because results are added to lists that
        // already hold some and do not replace them.
        EXPECT_EQ(process.getQueryListSize(), round);
        EXPECT_EQ(process.getExecListSize(), round);
        EXPECT_EQ(drawing.getGroup(0)->getObjectSize(), round);
    }
}

}  // namespace

// A caller can send the console lines elsewhere: they come in document
// order, on one thread or several, and none reach standard output.
TEST(BuilderParse, ConsoleSink) {
    std::u16string document = u"<svg>";
    std::string lines;
    for (int g = 0; g < 6; ++g) {
        // Each group holds one text that reads well and two shapes with a bad number. That makes
        // two console lines per group, always polyline before circle, so lines that were lost,
        // doubled or swapped would change the text compared below.
        document += u"<g xlink:href=\"l\"><text x=\"1\" y=\"2\">AB</text>"
                    u"<polyline points=\"1,1 x,2\" style=\"stroke:#000000\"/>"
                    u"<circle cx=\"1\" cy=\"y\" r=\"1\" style=\"stroke:#000000\"/></g>";
        lines += "read error at parsing <polyline>\nread error at parsing <circle>\n";
    }
    document += u"</svg>";
    // With three threads the six groups have to share them, so keeping the document order is a
    // real demand; the run with one thread shows that the expected text is the same.
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        DrawingDataList drawing;
        OrvessaParser parser;
        parser.drawingList = &drawing;
        parser.drawingThreads = threads;
        std::ostringstream console;
        parser.consoleSink = mcutil::Console::to(console);
        testing::internal::CaptureStdout();
        parser.parse(document);
        // Standard output is captured only to prove that it stays empty once a sink is set.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(console.str(), lines);
        // Six groups of three shapes make 18 objects, since the shapes that reported an error
        // leave an object as well.
        EXPECT_EQ(drawing.getGroup(0)->getObjectSize(), 18);
    }
}

/*
 * Exercises the drawing model of the map renderer: the per-layer container of groups, symbols,
 * links, pictures and fonts, the objects stored in it, and the small records that describe a data
 * set. Each test builds its own objects on the stack, so no state passes between tests and they
 * can run in any order. Several tests walk a table of inputs and expected results, with a label or
 * the input itself in the failure message where one is streamed. Two helpers support the picture
 * tests: one encodes a JPEG in memory, the other turns a thrown MapException into its text so that
 * messages can be compared. The font and text tests need a working Qt font system.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>

#include "render/DatasetData.h"
#include "render/DeviationControl.h"
#include "render/DrawingDataList.h"
#include "render/GraphicsData.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"

namespace {

// A 1 x 1 GIF: header, screen descriptor with a two-colour table, a
// graphic control extension, one image and the trailer.
const QByteArray kGif = QByteArray::fromHex(
    "474946383961010001008000000000" "00ffffff"
    "21f90401000000" "00"
    "2c000000000100010000" "02024401" "00"
    "3b");

// The buffer writes straight into the byte array, so the encoded picture is complete when the
// function returns. The result depends on Qt's JPEG writer, so tests compare sizes and cut
// positions relative to its length, not fixed bytes.
QByteArray jpegOf(int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

// Only MapException is caught; another exception type escapes and fails the running test. The
// fallback text matches no expected message, so a call that wrongly succeeds shows up as a plain
// string mismatch.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const mcutil::MapException& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(DrawingDataList, StartsWithOneEmptyGroupAndGivesNoneOutsideItsLists) {
    DrawingDataList list(3);
    ASSERT_EQ(list.getGroupSize(), 1);
    ASSERT_NE(list.getGroup(0), nullptr);
    EXPECT_EQ(list.getGroup(0)->TYPE, SVGNode::TYPE_GROUP);
    EXPECT_EQ(list.getGroup(0)->getObjectSize(), 0);
    EXPECT_EQ(list.getSymbolSize(), 0);
    EXPECT_EQ(list.getXlinkSize(), 0);
    EXPECT_FALSE(list.isImage());
    // The list holds one group, so index 0 is the last valid one. Both 1 and -1 must give null
    // instead of throwing, and lookups by an unknown name behave the same way.
    EXPECT_EQ(list.getGroup(1), nullptr);
    EXPECT_EQ(list.getGroup(-1), nullptr);
    EXPECT_EQ(list.getSymbol(0), nullptr);
    EXPECT_EQ(list.getXlinkInformation(-1), nullptr);
    EXPECT_EQ(list.getXlinkInformation(0), nullptr);
    EXPECT_EQ(list.getGroup(0)->getObject(0), nullptr);
    EXPECT_EQ(list.getSymbolImage(u"A.GIF"), nullptr);
    EXPECT_EQ(list.getFont(u"dialog"), nullptr);

    // The add methods return a reference to the stored element, not to a copy. Callers fill in the
    // element through that reference, which is why the addresses are compared.
    SVGNode& symbol = list.addSymbol();
    EXPECT_EQ(symbol.TYPE, SVGNode::TYPE_DEFS);
    EXPECT_EQ(list.getSymbol(0), &symbol);
    SVGObject& object = symbol.addObject();
    EXPECT_EQ(symbol.getObject(0), &object);
    EXPECT_EQ(symbol.getObject(1), nullptr);

    XlinkInformation& first = list.addXlink();
    // A link takes the layer index in force when it is added. The list starts at 3, so the first
    // link keeps 3 after the change to 5, and only the second gets 5. Reading the first link
    // afterwards also relies on its reference surviving the second add.
    list.setLayerIndex(5);
    XlinkInformation& second = list.addXlink();
    EXPECT_EQ(first.layerIndex, 3);
    EXPECT_EQ(second.layerIndex, 5);
    EXPECT_EQ(list.getLayerIndex(), 5);
    EXPECT_EQ(list.getXlinkInformation(1), &second);
}

// Fills each kind of content before the reset, so that what survives can be told from what was
// never there.
TEST(DrawingDataList, ResetDropsGroupsAndSymbolsButKeepsLinksImagesAndFonts) {
    DrawingDataList list;
    list.getGroup(0)->addObject();
    list.addSymbol().addObject();
    list.addXlink().xlinkhref = u"http://example.org/";
    list.createSymbolImage(kGif, u"A.GIF");
    list.createImage(kGif);
    list.setFont(u"title", u"Gothic", u"12");
    list.setEncoding(u"SJIS");
    list.Version = u"1.0";

    list.reset();
    // After a reset the list is back to one empty group, not to zero groups, so code that draws
    // into group 0 keeps working. The object added above went away with the old group.
    ASSERT_EQ(list.getGroupSize(), 1);
    EXPECT_EQ(list.getGroup(0)->getObjectSize(), 0);
    EXPECT_EQ(list.getSymbolSize(), 0);
    EXPECT_EQ(list.getXlinkSize(), 1);
    EXPECT_NE(list.getSymbolImage(u"A.GIF"), nullptr);
    EXPECT_TRUE(list.isImage());
    EXPECT_NE(list.getFont(u"title"), nullptr);
    // The document header is cleared along with the groups: version and encoding text become empty
    // and the encoding type returns to unknown.
    EXPECT_EQ(list.Version, u"");
    EXPECT_EQ(list.Encoding, u"");
    EXPECT_EQ(list.TYPE_ENCODING, XMLDocumentHeader::TYPE_UNKNOWN);
}

TEST(DrawingDataList, FontClassesByFamilyAndIntegerSize) {
    // The field family is the input name, while family_ is the Qt family expected from it. No
    // value in family_ means that the size is refused and no font is stored. The key storedAs
    // differs from className only for the empty class, which is filed under "dialog".
    struct Case {
        const char* name;
        std::u16string className;
        std::u16string family;
        std::u16string size;
        std::u16string storedAs;
        std::optional<QString> family_;
        // Compared with pixelSize(), so the number counts pixels.
        int points;
    };
    // A family containing 明朝 maps to Serif, the others here to Dialog. The size must be a positive
    // whole number: "+9" gives 9, while "1.5", " 12" with its leading blank, "0", "-3" and the
    // empty text are refused.
    const Case cases[] = {
        {"mincho, no class", u"", u"ＭＳ 明朝", u"14", u"dialog", QString("Serif"), 14},
        {"gothic", u"title", u"ＭＳ ゴシック", u"12", u"title", QString("Dialog"), 12},
        {"plus sign", u"plus", u"x", u"+9", u"plus", QString("Dialog"), 9},
        {"fraction", u"frac", u"x", u"1.5", u"frac", std::nullopt, 0},
        {"blank", u"blank", u"x", u" 12", u"blank", std::nullopt, 0},
        {"zero", u"zero", u"x", u"0", u"zero", std::nullopt, 0},
        {"negative", u"neg", u"x", u"-3", u"neg", std::nullopt, 0},
        {"empty", u"empty", u"x", u"", u"empty", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        DrawingDataList list;
        list.setFont(c.className, c.family, c.size);
        const QFont* font = list.getFont(c.storedAs);
        if (!c.family_) {
            EXPECT_EQ(font, nullptr) << c.name;
            // The map itself must stay empty, so a refused size does not leave an entry behind
            // under some other key.
            EXPECT_TRUE(list.fontClass.empty()) << c.name;
            continue;
        }
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->family(), *c.family_) << c.name;
        EXPECT_EQ(font->pixelSize(), c.points) << c.name;
        EXPECT_EQ(font->style(), QFont::StyleNormal) << c.name;
        EXPECT_EQ(font->weight(), QFont::Normal) << c.name;
    }

    // Setting a class a second time replaces its font: Dialog at 10 pixels becomes Serif at 16.
    DrawingDataList list;
    list.setFont(u"road", u"x", u"10");
    list.setFont(u"road", u"明朝", u"16");
    ASSERT_NE(list.getFont(u"road"), nullptr);
    EXPECT_EQ(list.getFont(u"road")->family(), "Serif");
    EXPECT_EQ(list.getFont(u"road")->pixelSize(), 16);
}

// QFont::family() returns only the requested name, whereas QFontInfo reports the face Qt actually
// matched. The test therefore needs both IPA faces to be available to Qt, with Serif and Dialog
// resolving to them.
TEST(DrawingDataList, FontsDrawWithTheJapaneseFaces) {
    DrawingDataList list;
    list.setFont(u"m", u"明朝", u"12");
    list.setFont(u"g", u"x", u"12");
    EXPECT_EQ(QFontInfo(*list.getFont(u"m")).family(), "IPAMincho");
    EXPECT_EQ(QFontInfo(*list.getFont(u"g")).family(), "IPAGothic");
}

TEST(DrawingDataList, DecodesOnlyCompleteGifAndJpegPictures) {
    // A size of 6 x 4 differs from the 1 x 1 GIF and is not square, so the checks reveal which
    // picture is held and whether width and height were swapped.
    const QByteArray jpeg = jpegOf(6, 4);
    DrawingDataList list;
    EXPECT_EQ(list.createImage(kGif).size(), QSize(1, 1));
    EXPECT_EQ(list.createImage(jpeg).size(), QSize(6, 4));
    ASSERT_TRUE(list.isImage());
    // The list holds a single layer picture, and the later JPEG has replaced the GIF. Symbol
    // images are kept by name instead, and the name is matched with regard to case.
    EXPECT_EQ(list.getImage()->size(), QSize(6, 4));
    EXPECT_EQ(list.createSymbolImage(kGif, u"SIGN.GIF").size(), QSize(1, 1));
    ASSERT_NE(list.getSymbolImage(u"SIGN.GIF"), nullptr);
    EXPECT_EQ(list.getSymbolImage(u"sign.gif"), nullptr);

    struct Case {
        const char* name;
        QByteArray bytes;
        std::string reason;
    };
    // The first bytes decide which format is reported, and the end decides completeness. The GIF
    // cut to 13 bytes stops after the screen descriptor, and the one cut to 30 stops inside the
    // image block that starts at byte 27. Dropping the last two JPEG bytes removes just the end
    // marker.
    const Case failures[] = {
        {"empty", QByteArray(), "the data is neither GIF nor JPEG"},
        {"text", QByteArray("<svg/>"), "the data is neither GIF nor JPEG"},
        {"gif without trailer", kGif.left(kGif.size() - 1), "the GIF data is incomplete"},
        {"gif cut in the image", kGif.left(30), "the GIF data is incomplete"},
        {"gif header only", kGif.left(13), "the GIF data is incomplete"},
        {"jpeg without end", jpeg.left(jpeg.size() - 2), "the JPEG data is incomplete"},
        {"jpeg cut in half", jpeg.left(jpeg.size() / 2), "the JPEG data is incomplete"},
        {"jpeg start only", jpeg.left(3), "the JPEG data is incomplete"},
    };
    // Each input goes through both decoders, since they share the reason but word the message
    // differently: the symbol version names the image.
    for (const Case& c : failures) {
        EXPECT_EQ(messageOf([&] { list.createImage(c.bytes); }),
                  "The picture of the layer could not be decoded: " + c.reason + ".")
            << c.name;
        EXPECT_EQ(messageOf([&] { list.createSymbolImage(c.bytes, u"SIGN.GIF"); }),
                  "The symbol image SIGN.GIF could not be decoded: " + c.reason + ".")
            << c.name;
    }
    // Failures leave what was decoded before.
    EXPECT_EQ(list.getImage()->size(), QSize(6, 4));
    // The failed calls used the name of an existing symbol. The old image must still be there, and
    // no second entry may have been added.
    EXPECT_EQ(list.getSymbolImage(u"SIGN.GIF")->size(), QSize(1, 1));
    EXPECT_EQ(list.symbolImageList.size(), 1u);
}

TEST(DrawingDataList, PlacesTheRasterPictureOnTheLocalGrid) {
    // Global 0..100 over local 0..10; the view 7..57 on a 100 x 100 canvas
    // (2 pixels per unit). The view's corners fall on local (0.7, 0.7) and
    // (5.7, 5.7), truncated to (0, 0) and (5, 5).
    TranslationNormal t;
    t.setMapGlobalCoordinates(Coordinates(0, 0, 100, 100));
    t.setMapLocalCoordinates(Coordinates(0, 0, 10, 10));
    t.setViewCoordinates(Coordinates(7, 7, 57, 57));
    t.setDisplaySize(Dimension(100, 100));

    DrawingDataList list;
    list.setImageTranslation(t);
    // At 2 pixels per unit the global width of 100 gives 200 pixels, so one local unit is 20
    // pixels. The truncated view starts at local x 0, hence no horizontal shift. Its top is local
    // 5 while the picture's top is local 10, so the picture begins 5 x 20 = 100 pixels above the
    // canvas.
    EXPECT_EQ(list.getImageSize(), Dimension(200, 200));
    EXPECT_EQ(list.getImageShift(), Point(0, -100));
    // Truncation to the local grid affects only the placement; the stored translation keeps the
    // exact view.
    EXPECT_EQ(list.imageTrans.getViewCoordinates(), Coordinates(7, 7, 57, 57));
    EXPECT_EQ(list.imageTrans.getMapGlobalCoordinates(), Coordinates(0, 0, 100, 100));
}

TEST(SVGObject, DefaultsAndFontSize) {
    SVGObject o;
    EXPECT_EQ(o.TYPE, SVGObject::POLYLINE_STROKE);
    EXPECT_EQ(o.FontSize, 10);
    EXPECT_FALSE(o.font.has_value());
    EXPECT_FALSE(o.fontClass.has_value());
    EXPECT_EQ(o.LineWidth, 1);
    EXPECT_EQ(o.TextRect, Rectangle());
    EXPECT_FALSE(o.Thinout);
    EXPECT_FALSE(o.points.has_value());
    EXPECT_FALSE(o.strokeColor.has_value());
    EXPECT_FALSE(o.fillColor.has_value());
    EXPECT_EQ(o.getXlink(), nullptr);

    // Zero and negative sizes fall back to 8, not to the initial 10, while 1 is accepted as it is.
    // Each call also builds the font, which a new object lacks.
    const std::vector<std::pair<int, int>> sizes{{0, 8}, {-4, 8}, {1, 1}, {14, 14}};
    for (const auto& [given, expected] : sizes) {
        o.setFontSize(given);
        EXPECT_EQ(o.FontSize, expected) << given;
        ASSERT_TRUE(o.font.has_value());
        EXPECT_EQ(o.font->family(), "Dialog") << given;
        EXPECT_EQ(o.font->pixelSize(), expected) << given;
        EXPECT_EQ(o.font->style(), QFont::StyleNormal) << given;
    }

    // The link lives on the stack, so the object only borrows the pointer. Whoever owns the link
    // has to keep it alive while the object uses it.
    XlinkInformation link;
    o.setXlink(&link);
    EXPECT_EQ(o.getXlink(), &link);
}

// Callers hold references to objects while more are added, so growth must never move an existing
// object. Each x doubles as a serial number that proves the order.
TEST(SVGNode, ObjectsKeepTheirAddressAndOrderWhileTheListGrows) {
    SVGNode node;
    std::vector<const SVGObject*> made;
    for (int i = 0; i < 3000; ++i) {
        SVGObject& o = node.addObject();
        o.x = i;
        made.push_back(&o);
    }
    ASSERT_EQ(node.getObjectSize(), 3000);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(node.getObject(i), made[static_cast<size_t>(i)]) << i;
        ASSERT_EQ(node.getObject(i)->x, i) << i;
    }
    EXPECT_EQ(node.getObject(3000), nullptr);
    // Iteration is checked separately from access by index, as the two may walk the storage
    // differently but must agree on order and addresses.
    int seen = 0;
    for (const auto& object : node.objectList) {
        ASSERT_EQ(object.get(), made[static_cast<size_t>(seen)]) << seen;
        EXPECT_EQ(object->x, seen);
        ++seen;
    }
    EXPECT_EQ(seen, 3000);
    // At most one block's tail stays unused.
    EXPECT_GE(node.objectList.capacity(), 3000u);
    EXPECT_LT(node.objectList.capacity(), 3000u + SVGObjectList::kLargestBlock);
}

TEST(SVGNode, SplicedListsKeepEveryObjectInPlaceAndInOrder) {
    // Sizes that end inside a block, on a block's end and past the growing
    // blocks, spliced after lists of such sizes and into an empty list.
    const std::vector<std::vector<int>> cases{{0, 5}, {5, 0}, {70, 3}, {64, 1000, 1}, {600, 960, 7, 0, 2}};
    for (const std::vector<int>& sizes : cases) {
        SCOPED_TRACE(::testing::PrintToString(sizes));
        SVGObjectList list;
        std::vector<const SVGObject*> made;
        // Each part is built as its own list and then joined on. The serial number runs across all
        // parts, because made.size() is read before the new object is pushed.
        for (int n : sizes) {
            SVGObjectList part;
            for (int i = 0; i < n; ++i) {
                SVGObject& o = part.emplace_back();
                o.x = static_cast<double>(made.size());
                made.push_back(&o);
            }
            list.splice(part);
            // Splicing hands the objects over, so the source must be a proper empty list
            // afterwards, with equal begin and end iterators.
            EXPECT_TRUE(part.empty());
            EXPECT_EQ(part.begin(), part.end());
        }
        // The list grows on after a splice.
        for (int i = 0; i < 600; ++i) {
            SVGObject& o = list.emplace_back();
            o.x = static_cast<double>(made.size());
            made.push_back(&o);
        }
        ASSERT_EQ(list.size(), made.size());
        // A lookup by index has to cope with blocks that a splice left partly filled. With sizes
        // 70 and 3, index 70 must be the first object of the second part, and index 73 the first
        // one added after the splices.
        for (std::size_t i = 0; i < made.size(); ++i) ASSERT_EQ(list.at(i), made[i]) << i;
        std::size_t seen = 0;
        for (const auto& object : list) {
            ASSERT_EQ(object.get(), made[seen]) << seen;
            EXPECT_EQ(object->x, static_cast<double>(seen));
            ++seen;
        }
        EXPECT_EQ(seen, made.size());
        list.clear();
        EXPECT_EQ(list.begin(), list.end());
        // Clearing gives the blocks back as well, so the capacity drops to zero along with the
        // size.
        EXPECT_EQ(list.capacity(), 0u);
    }
}

// Copying an object shares its text storage but duplicates its points. Changing the copy must
// therefore never show in the original.
TEST(SVGObject, CopiesShareTextsAndOwnTheirPoints) {
    SVGObject o;
    o.ID = u"road7";
    o.fontClass = u"";
    o.points = Polygon({1, 2}, {3, 4}, 2);
    SVGObject copy = o;
    EXPECT_TRUE(copy.ID.sharesWith(o.ID));
    EXPECT_EQ(copy.ID, u"road7");
    ASSERT_TRUE(copy.fontClass.has_value()) << "an empty class name is still a class name";
    EXPECT_EQ(*copy.fontClass, u"");
    // A missing text compares equal to an empty one, so only has_value() can tell the two apart.
    EXPECT_FALSE(copy.ImageName.has_value());
    EXPECT_EQ(copy.ImageName, u"");
    // The copy now has three points and the original still two. Assigning a new ID gives the copy
    // another text and leaves the shared one untouched.
    copy.points->addPoint(5, 6);
    copy.ID = u"road8";
    EXPECT_EQ(o.points->npoints, 2);
    EXPECT_EQ(o.ID, u"road7");
    // Assignment follows the same rule as copy construction: the copy goes back from three points
    // to two, held in a polygon of its own.
    copy = o;
    EXPECT_EQ(copy.points->npoints, 2);
    EXPECT_NE(&*copy.points, &*o.points);
}

TEST(SVGObject, MeasuresTextWithItsOwnFont) {
    SVGObject o;
    o.TYPE = SVGObject::TEXT;
    o.Text = u"東京タワー";
    o.calcFontRect(10, 50);
    EXPECT_EQ(o.TextRect, Rectangle()) << "no font yet";

    o.setFontSize(12);
    // The class name must not influence the measurement; only the font held by the object counts.
    o.fontClass = u"huge";
    o.calcFontRect(10, 50);
    const QFontMetrics metrics(*o.font);
    ASSERT_GT(o.TextHeight, 0);
    ASSERT_GT(o.TextWidth, 0);
    EXPECT_EQ(o.TextHeight, metrics.ascent() + metrics.descent() + metrics.leading());
    // The given y is the bottom edge and the text extends upwards from it. A height of 15, for
    // example, would give top 35 and bottom 50, with the right edge at 10 plus the width.
    EXPECT_EQ(o.TextRect, Rectangle(10, 50 - o.TextHeight, 10 + o.TextWidth, 50));

    // A longer text is wider; the rectangle carries edges, not extents.
    const int width = o.TextWidth;
    o.Text = *o.Text + u"東京タワー";
    o.calcFontRect(-20, 0);
    EXPECT_GT(o.TextWidth, width);
    EXPECT_EQ(o.TextRect, Rectangle(-20, -o.TextHeight, -20 + o.TextWidth, 0));

    // Without a text the call returns without touching the rectangle, so an earlier value stays
    // and the width remains 0.
    SVGObject empty;
    empty.setFontSize(12);
    empty.TextRect = Rectangle(1, 2, 3, 4);
    empty.calcFontRect(10, 50);
    EXPECT_EQ(empty.TextRect, Rectangle(1, 2, 3, 4));
    EXPECT_EQ(empty.TextWidth, 0);

    // Edges that would overflow are clamped: the right edge stays at the largest int and the top
    // edge at the smallest. The smallest int is written as a subtraction because 2147483648 does
    // not fit an int literal.
    SVGObject edge;
    edge.setFontSize(12);
    edge.Text = u"x";
    edge.calcFontRect(2147483647, -2147483647 - 1);
    EXPECT_EQ(edge.TextRect, Rectangle(2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1));
}

TEST(XlinkInformation, AddsTrimmedLayersAndMakesDisplayPolygons) {
    XlinkInformation link;
    EXPECT_EQ(link.TYPE, XlinkInformation::TYPE_XLINK_SINGLE);
    EXPECT_EQ(link.xlinkhref, u"");
    // Blank names are dropped after trimming, and they do not create the list either. An absent
    // list therefore means that no real layer was ever added.
    link.addLayer(u"   ");
    link.addLayer(u"");
    EXPECT_FALSE(link.layerList.has_value());
    link.addLayer(u"  http://a/map.ovsd \t");
    link.addLayer(u"b");
    ASSERT_TRUE(link.layerList.has_value());
    EXPECT_EQ(*link.layerList, (std::vector<std::u16string>{u"http://a/map.ovsd", u"b"}));

    link.DisplayPolygon = Polygon({1, 2}, {3, 4}, 2);
    // Any earlier polygon is discarded, and the reference leads to the stored replacement, so
    // points added through it belong to the link.
    Polygon& fresh = link.createDisplayXlinkPolygon();
    EXPECT_EQ(fresh.npoints, 0);
    EXPECT_EQ(&fresh, &*link.DisplayPolygon);
}

// The word is trimmed and lowercased before it is compared. Unknown words, the empty one included,
// fall back to SVG and store "svg". An absent word also selects SVG but leaves the stored text
// alone, which is why the last row expects "before".
TEST(GraphicsData, SetTypeByWord) {
    struct Case {
        std::optional<std::u16string> word;
        int type;
        std::u16string strType;
    };
    const Case cases[] = {
        {u" JPEG ", GraphicsData::TYPE_JPEG, u"jpeg"},
        {u"Gif", GraphicsData::TYPE_GIF, u"gif"},
        {u"SVG", GraphicsData::TYPE_SVG, u"svg"},
        {u"png", GraphicsData::TYPE_SVG, u"svg"},
        {u"", GraphicsData::TYPE_SVG, u"svg"},
        {std::nullopt, GraphicsData::TYPE_SVG, u"before"},
    };
    for (const Case& c : cases) {
        GraphicsData g;
        g.TYPE = GraphicsData::TYPE_GIF;
        g.str_type = u"before";
        // The view points into the table row, which outlives the call.
        g.setType(c.word ? std::optional<std::u16string_view>(*c.word) : std::nullopt);
        EXPECT_EQ(g.TYPE, c.type);
        EXPECT_EQ(g.str_type, c.strType);
    }
}

// Only the text members of the data set are emptied. The nested graphics record, the coordinates
// and the deviation thresholds pass through a reset unchanged, so a caller that reuses the record
// must overwrite those itself.
TEST(DatasetData, ResetEmptiesTextsAndKeepsRecords) {
    DatasetData d;
    d.Name = u"n";
    d.Comment = u"User Drawing";
    d.Copyright = u"(c)";
    d.Message = u"m";
    d.DrawingMargin = u"5";
    d.graphicsData.Href = u"MAP.SVG";
    d.DataAreaCoord = Coordinates(1, 2, 3, 4);
    d.devControl.ZoomIn.Threshold = 2.0f;
    d.reset();
    // The list also covers texts that were not filled above, so it serves as the full set that
    // must be empty after a reset.
    for (const std::u16string* s : {&d.Name, &d.Creationtime, &d.Comment, &d.Media, &d.Method, &d.RequestArea,
                                    &d.DataArea, &d.DrawingMargin, &d.Unit, &d.Accuracy, &d.Request, &d.Copyright,
                                    &d.Message}) {
        EXPECT_EQ(*s, u"");
    }
    EXPECT_EQ(d.graphicsData.Href, u"MAP.SVG");
    EXPECT_EQ(d.DataAreaCoord, Coordinates(1, 2, 3, 4));
    EXPECT_EQ(d.devControl.ZoomIn.Threshold, 2.0f);
}

TEST(DeviationControl, ThresholdRectanglesOfTheDataArea) {
    DeviationControl dc;
    EXPECT_EQ(dc.ZoomIn.TYPE, DeviationControlData::DC_ZOOMIN);
    EXPECT_EQ(dc.ZoomOut.TYPE, DeviationControlData::DC_ZOOMOUT);
    EXPECT_EQ(dc.Decentering.TYPE, DeviationControlData::DC_DECENTERING);
    EXPECT_EQ(dc.ZoomIn.Threshold, 1.1f);
    EXPECT_EQ(dc.ZoomOut.Threshold, 0.9f);
    EXPECT_EQ(dc.Decentering.Threshold, 1.1f);
    // The rectangles stay at their default until a data area is set.
    EXPECT_EQ(dc.ZoomInCoord, Coordinates());

    dc.setDataArea(Coordinates(0, 0, 100, 100));
    // 1.1f and 0.9f widen to 1.100000023841858 and 0.8999999761581421.
    const double in = 5.000001192092896;
    const double out = 5.000001192092896;
    EXPECT_EQ(dc.DataAreaCoord, Coordinates(0, 0, 100, 100));
    // The tolerance is far below float precision at this magnitude, so the arithmetic has to be
    // done in double after widening the factor.
    EXPECT_NEAR(dc.ZoomInCoord.L, in, 1e-12);
    EXPECT_NEAR(dc.ZoomInCoord.B, in, 1e-12);
    EXPECT_NEAR(dc.ZoomInCoord.R, 100 - in, 1e-12);
    EXPECT_NEAR(dc.ZoomInCoord.T, 100 - in, 1e-12);
    EXPECT_NEAR(dc.ZoomOutCoord.L, -out, 1e-12);
    EXPECT_NEAR(dc.ZoomOutCoord.T, 100 + out, 1e-12);
    EXPECT_NEAR(dc.DecenteringCoord.L, -in, 1e-12);
    EXPECT_NEAR(dc.DecenteringCoord.B, -in, 1e-12);
    EXPECT_NEAR(dc.DecenteringCoord.R, 100 + in, 1e-12);
    EXPECT_NEAR(dc.DecenteringCoord.T, 100 + in, 1e-12);

    // Other factors and an off-origin, non-square area.
    dc.ZoomIn.Threshold = 1.5f;
    dc.ZoomOut.Threshold = 0.5f;
    dc.Decentering.Threshold = 2.0f;
    // The rectangles are computed in this call, so the factors must be set first. The area is 40 x
    // 20: a factor of 1.5 gives margins 10 and 5 inwards, 0.5 gives 10 and 5 outwards, and 2.0
    // gives 20 and 10 outwards. These factors are exact in binary, which allows exact comparison.
    dc.setDataArea(Coordinates(100, 200, 140, 220));
    EXPECT_EQ(dc.ZoomInCoord, Coordinates(110, 205, 130, 215));
    EXPECT_EQ(dc.ZoomOutCoord, Coordinates(90, 195, 150, 225));
    EXPECT_EQ(dc.DecenteringCoord, Coordinates(80, 190, 160, 230));
}

TEST(DeviationControlData, BehaviourWords) {
    struct Case {
        std::u16string word;
        int code;
        std::u16string kept;
    };
    // Words are trimmed but matched whole and with regard to case, so "None" and "reload" count as
    // unknown and become BH_STAY. The trimmed word is kept as written even when it is unknown.
    const Case cases[] = {
        {u" none ", DeviationControlData::BH_NONE, u"none"},
        {u"None", DeviationControlData::BH_STAY, u"None"},
        {u"stay", DeviationControlData::BH_STAY, u"stay"},
        {u"replace_all", DeviationControlData::BH_REPLACE_ALL, u"replace_all"},
        {u"replace", DeviationControlData::BH_REPLACE, u"replace"},
        {u"add", DeviationControlData::BH_ADD, u"add"},
        {u"\tauto\n", DeviationControlData::BH_AUTO, u"auto"},
        {u"reload", DeviationControlData::BH_STAY, u"reload"},
        {u"", DeviationControlData::BH_STAY, u""},
    };
    for (const Case& c : cases) {
        // Starting from BH_ADD shows that an unknown word actively sets BH_STAY and does not leave
        // the previous behaviour in place.
        DeviationControlData d(DeviationControlData::DC_ZOOMOUT, 0.9f, DeviationControlData::BH_ADD);
        d.setBehavior(c.word);
        EXPECT_EQ(d.Behavior, c.code);
        EXPECT_EQ(d.BehaviorString, c.kept);
        EXPECT_EQ(d.TYPE, DeviationControlData::DC_ZOOMOUT);
    }
    const DeviationControlData plain;
    EXPECT_EQ(plain.TYPE, 0);
    EXPECT_EQ(plain.Threshold, 1.0f);
    EXPECT_EQ(plain.Behavior, 0);
    EXPECT_EQ(plain.BehaviorString, u"");
}

TEST(DeviationControlData, ThresholdTexts) {
    struct Case {
        std::u16string text;
        float expected;
    };
    // Differs from every parsed value in the table, so a result of 1.25 can only mean that the
    // text was refused and the old threshold kept.
    const float kept = 1.25f;
    // Accepted are plain decimal numbers with optional sign, fraction and exponent, surrounded by
    // blanks or not: "-.5e1" gives -5. Refused are trailing characters, a decimal comma, NaN,
    // infinity, hexadecimal, a lone point and an exponent without digits. The text "1e40" is well
    // formed but exceeds the range of a float.
    const Case cases[] = {
        {u"1.5", 1.5f},     {u" 2 ", 2.0f},      {u"0.1", 0.1f},    {u"-.5e1", -5.0f}, {u"+3.", 3.0f},
        {u"1E-2", 0.01f},   {u"", kept},         {u"   ", kept},    {u"abc", kept},    {u"1.5x", kept},
        {u"1,5", kept},     {u"NaN", kept},      {u"Infinity", kept}, {u"1e40", kept}, {u".", kept},
        {u"1e", kept},      {u"0x10", kept},
    };
    for (const Case& c : cases) {
        DeviationControlData d(DeviationControlData::DC_ZOOMIN, kept, 0);
        d.setThreshold(c.text);
        // Narrowing each character to char is enough for the message, because the texts in the
        // table are plain ASCII.
        EXPECT_EQ(d.Threshold, c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

}  // namespace

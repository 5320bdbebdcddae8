/*
 * Checks generated map documents by reading them back instead of comparing their text. A document
 * is built from a small geography or the capitals, serialised, decoded from Shift_JIS and parsed
 * into the client's lists, whose contents the tests then inspect. Archives are checked through
 * their entries, and pictures are decoded by Qt, so writer and reader are separate code.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "Documents.h"
#include "Images.h"
#include "parser/OrvessaParser.h"
#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "util/ShiftJis.h"

using namespace mapserver;

namespace {

// The lists the map client's builder makes of a served document.
struct Built {
    // Held on the heap so that the addresses given to the parser stay the same when a Built is
    // moved.
    std::unique_ptr<ProcessList> process = std::make_unique<ProcessList>();
    std::unique_ptr<DrawingDataList> drawing = std::make_unique<DrawingDataList>();
};

// The parser fills the lists through raw pointers and is gone on return; the lists live on in the
// result.
Built build(const std::string& shiftJis) {
    Built built;
    OrvessaParser parser;
    parser.processList = built.process.get();
    parser.drawingList = built.drawing.get();
    parser.parse(mcutil::decodeShiftJis(shiftJis));
    return built;
}

// Converts the client's UTF-16 strings so that they compare with the narrow literals below and
// print readably when a check fails.
std::string utf8(const std::u16string& s) {
    return QString::fromStdU16String(s).toUtf8().toStdString();
}

// A closed square of one degree. Points are given as level, latitude, longitude; the first has
// level 0 as the start of a line, and the last repeats its position to close the outline.
Geography squareIsland() {
    Geography g;
    g.add(FeatureKind::Islands, {PntLine{5001,
                                         {{0, 35.0, 139.0},
                                          {1, 35.0, 140.0},
                                          {1, 36.0, 140.0},
                                          {1, 36.0, 139.0},
                                          {1, 35.0, 139.0}}}});
    return g;
}

}  // namespace

TEST(Documents, FeatureDocumentMapsTheViewOntoItsGrid) {
    // The box runs west, south, east, north. Three degrees over 300 pixels make 100 pixels per
    // degree.
    const View view{Box{138.0, 34.0, 141.0, 37.0}, 300, 300};
    const Built built = build(
        singleDocument(featureDocument(squareIsland(), FeatureKind::Islands, view, Theme::Day)));
    const DatasetData& dataset = *built.process->dataset;
    EXPECT_EQ(utf8(dataset.Name), "島");
    EXPECT_EQ(dataset.RequestAreaCoord.L, 138.0);
    EXPECT_EQ(dataset.RequestAreaCoord.T, 37.0);
    // The data area reaches a quarter of the view beyond every side, at
    // ten local points per pixel.
    EXPECT_EQ(dataset.DataAreaCoord.L, 137.25);
    EXPECT_EQ(dataset.TransCoord.GlobalAreaCoord.R, 141.75);
    // The data area is 3 + 2 * 0.75 = 4.5 degrees high, so 450 pixels or 4500 local points. One
    // degree is thus 1000 points, which the vertex checks below rely on.
    EXPECT_EQ(dataset.TransCoord.LocalAreaCoord.B, 4500.0);
    // One outline, filled and stroked: two objects on the same vertices.
    SVGNode* group = built.drawing->getGroup(0);
    // ASSERT rather than EXPECT, because the lines below use the first object and its points.
    ASSERT_EQ(group->getObjectSize(), 2);
    const Polygon& p = *group->getObject(0)->points;
    ASSERT_EQ(p.npoints, 5);
    EXPECT_EQ(p.xpoints[0], 1750);  // 139.0 is 1.75 degrees east of 137.25
    EXPECT_EQ(p.ypoints[0], 2750);  // 35.0 is 2.75 degrees south of 37.75
}

TEST(Documents, CapitalsCarryParametersQueryAndMessage) {
    // The view ends at 30 degrees north, yet Naha lies near 26.2. The quarter margin adds 16 / 4 =
    // 4 degrees and reaches down to 26.0, so Naha still counts among the 47.
    const View japan{Box{128.0, 30.0, 146.0, 46.0}, 614, 320};
    const Built plain =
        build(singleDocument(capitalsDocument(japan, Theme::Day, CapitalOptions{})));
    EXPECT_TRUE(plain.process->dataset->Message.empty());
    ASSERT_EQ(plain.process->getParamListSize(), 1);
    EXPECT_EQ(plain.process->getParamDataList(0)->getGuiPartsCount(), 2);
    ASSERT_EQ(plain.process->getQueryListSize(), 2);
    EXPECT_EQ(utf8(plain.process->getQueryDataList(0)->Name), "search");
    EXPECT_EQ(utf8(plain.process->getQueryDataList(1)->Name), "near");
    ASSERT_EQ(plain.process->getQueryDataList(1)->getGuiPartsCount(), 1);
    EXPECT_EQ(plain.process->getQueryDataList(1)->getGuiParts(0)->TYPE, QueryData::TYPE_POSITION);
    // All 47 lie in the data area: a text and the symbol's filled and
    // stroked circle each.
    EXPECT_EQ(plain.drawing->getGroup(0)->getObjectSize(), 3 * 47);

    CapitalOptions search;
    // A keyword in Latin letters finds a capital that the message names in Japanese, and the
    // search block keeps the keyword as it was sent.
    search.keyword = "sendai";
    const Built found = build(singleDocument(capitalsDocument(japan, Theme::Day, search)));
    EXPECT_EQ(utf8(found.process->dataset->Message), "「sendai」: 1件 (仙台・宮城県)");
    EXPECT_EQ(utf8(found.process->getQueryDataList(0)->getGuiParts(0)->Value), "sendai");

    // The nearest capital to a point; a point that does not read as two
    // numbers is said so, and the block keeps what was sent either way.
    const struct {
        // Longitude comes first. The message quotes the input unchanged, so the second case shows
        // that spaces around the comma are accepted for reading and still kept in the text.
        const char* point;
        const char* message;
    } near[] = {
        {"139.77,35.68", "(139.77,35.68) に最も近い県庁所在地: 東京・東京都"},
        {"141.0 , 43.2", "(141.0 , 43.2) に最も近い県庁所在地: 札幌・北海道"},
        {"135.5,34.7", "(135.5,34.7) に最も近い県庁所在地: 大阪・大阪府"},
        {"139.77", "位置「139.77」を経度,緯度として読めません。"},
        {"east,north", "位置「east,north」を経度,緯度として読めません。"},
    };
    for (const auto& c : near) {
        CapitalOptions options;
        options.point = c.point;
        const Built b = build(singleDocument(capitalsDocument(japan, Theme::Day, options)));
        EXPECT_EQ(utf8(b.process->dataset->Message), c.message) << c.point;
        EXPECT_EQ(utf8(b.process->getQueryDataList(1)->getGuiParts(0)->Value), c.point);
    }

    CapitalOptions empty;
    empty.keyword = "";
    EXPECT_TRUE(build(singleDocument(capitalsDocument(japan, Theme::Day, empty)))
                    .process->dataset->Message.empty());
}

TEST(Documents, ArchiveNamesItsDrawingAndPicture) {
    const View view{Box{138.0, 34.0, 141.0, 37.0}, 64, 48};
    // The options are set by position, so this list has to follow the field order of
    // CapitalOptions.
    const auto vector = archiveEntries(
        capitalsDocument(view, Theme::Day, CapitalOptions{false, true, true, {}, {}}), "CAPITALS");
    ASSERT_EQ(vector.size(), 3u);
    EXPECT_EQ(vector[0].name, "CAPITALS.XML");
    EXPECT_EQ(vector[1].name, "CAPITALS.SVG");
    EXPECT_EQ(vector[2].name, "CAPITAL.GIF");
    // The document comes first in the archive and refers to its drawing by entry name, so the two
    // names have to agree.
    const Built process = build(vector[0].bytes);
    EXPECT_EQ(utf8(process.process->dataset->graphicsData.Href), "CAPITALS.SVG");

    for (const char* format : {"jpeg", "gif"}) {
        const auto raster =
            archiveEntries(landSeaDocument(squareIsland(), view, Theme::Day, format), "LANDSEA");
        ASSERT_EQ(raster.size(), 2u);
        const Built p = build(raster[0].bytes);
        // The graphics type tells the client which picture format to expect: 1 for JPEG, 2 for
        // GIF.
        EXPECT_EQ(p.process->dataset->graphicsData.TYPE, std::string(format) == "jpeg" ? 1 : 2);
        EXPECT_EQ(utf8(p.process->dataset->graphicsData.Href), raster[1].name);
        // No format is passed, so Qt recognises it from the bytes themselves and not from the
        // entry's name.
        const QImage picture =
            QImage::fromData(reinterpret_cast<const uchar*>(raster[1].bytes.data()),
                             static_cast<int>(raster[1].bytes.size()));
        // The picture covers the data area, one pixel per canvas pixel.
        EXPECT_EQ(picture.width(), 96) << format;
        EXPECT_EQ(picture.height(), 72) << format;
    }
}

TEST(Images, GifReadsBackPixelForPixel) {
    std::vector<std::uint8_t> pixels(300 * 7);
    // 7 leaves 1 when divided by 3, so the palette indexes run 0, 1, 2, 0 and so on, and
    // neighbouring pixels always differ. The width of 300 also needs both bytes of the GIF's size
    // field.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7) % 3);
    const std::string gif = writeGif(300, 7, pixels, {0xff0000, 0x00ff00, 0x0000ff});
    const QImage image =
        QImage::fromData(reinterpret_cast<const uchar*>(gif.data()), static_cast<int>(gif.size()));
    // Stops here when decoding failed, since a null image has no pixels to read in the loops
    // below.
    ASSERT_EQ(image.size(), QSize(300, 7));
    // In the same order as the palette given to writeGif, so that a pixel's index selects the
    // colour expected for it.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 300; ++x) {
            ASSERT_EQ(image.pixel(x, y), colours[pixels[static_cast<std::size_t>(y * 300 + x)]])
                << x << "," << y;
        }
    }
}

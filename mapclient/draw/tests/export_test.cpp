/*
 * Checks the export formats and the upload of a user drawing, mostly by writing them and reading
 * them back. The Drawing fixture records one of each shape under a fixed clock. Its documents go
 * through buildDocument, the ZIP package through libzip and the Palm database through documentsOf
 * or a Perl script, and the results are compared with the layers drawn. Further tests make a write
 * fail over an earlier file, or catch the send call of an upload. The build has to define
 * DRAW_TEST_DATA and DRAW_SCREENSHOT_DIR.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include <zip.h>

#include "draw/DrawingManager.h"
#include "draw/PalmDatabase.h"
#include "draw/tests/DrawingScene.h"
#include "parser/LayerDocument.h"
#include "render/DatasetData.h"
#include "render/LayerDataList.h"
#include "render/MRLInformation.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "render/XlinkInformation.h"
#include "util/ShiftJis.h"

namespace {

using Clock = std::chrono::system_clock;

// 2026-01-01 00:00:00 UTC: 3 850 070 400 seconds after 1904, beyond the
// signed 32-bit range.
const Clock::time_point kFixedTime = Clock::from_time_t(1767225600);

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Five points with the first repeated at the end, so the outline is closed.
Polygon ring(int l, int t, int r, int b) {
    return Polygon({l, r, r, l, l}, {t, t, b, b, t}, 5);
}

// One of each shape on a 500 x 400 canvas without a map layer.
struct Drawing {
    // Declared before the manager, which keeps using the canvas and layers until it is destroyed.
    DrawingScene scene;
    DrawingManager manager{&scene.tools, &scene.handler, scene.canvas, scene.layers, false};

    // With both flags set the manager's list gets seven entries. The colours and width are state
    // of the manager and hold until changed, so the order of the assignments between the shapes
    // matters.
    explicit Drawing(bool withLink = true, bool withLine = true) {
        // Palm dates and ZIP entry times come from this clock; with a fixed time, two exports of
        // one drawing have the same bytes.
        manager.setClock([] { return kFixedTime; });
        manager.LineColor = QColor(Qt::black);
        manager.LineWidth = 2;
        if (withLine) {
            Polygon line({10, 60, 110}, {300, 250, 300}, 3);
            manager.setPathLineData(line);
        }
        manager.FillColor = QColor(255, 0, 0);
        Polygon polygon({200, 260, 230, 200}, {50, 50, 120, 50}, 4);
        manager.setPolygonData(polygon);
        // Without this the rectangle would be filled in the polygon's red.
        manager.FillColor.reset();
        manager.LineColor = QColor(0, 128, 0);
        Polygon rect = ring(300, 40, 420, 100);
        manager.setRectData(rect);
        manager.FillColor = QColor(255, 255, 0);
        manager.setCircleData(100, 100, 30);
        manager.FillColor.reset();
        manager.LineColor = QColor(Qt::black);
        manager.setTextData(QStringLiteral("東京駅"), 250, 200);
        if (withLink) {
            Polygon area = ring(300, 250, 400, 330);
            manager.setHyperLinkData(area, QStringLiteral("http://example.org/a?x=1&y=2"));
        }
        // Four points, exactly one curve segment, so none is left over.
        std::vector<ControlPoint> curve = {{20, 380}, {80, 330}, {140, 390}, {200, 340}};
        manager.setCurveData(curve);
    }

    const LayerDataList& user() { return scene.layer(0); }
};

// Leaves alpha out of the comparison, and keeps "no colour" apart from black.
std::optional<QColor> rgb(const SharedValue<QColor>& c) {
    if (!c) return std::nullopt;
    return QColor(c->red(), c->green(), c->blue());
}

// The objects and links of group 0 read back from markup equal those the
// manager drew; a line is read back as a stroked polyline.
void expectSameDrawing(const DrawingDataList& drawn, const DrawingDataList& read) {
    const SVGNode& a = *drawn.getGroup(0);
    const SVGNode& b = *read.getGroup(0);
    // Ends the comparison on a difference, since the loop uses the indexes of the first group on
    // the second.
    ASSERT_EQ(a.getObjectSize(), b.getObjectSize());
    for (int i = 0; i < a.getObjectSize(); ++i) {
        const SVGObject& x = *a.getObject(i);
        const SVGObject& y = *b.getObject(i);
        SCOPED_TRACE("object " + std::to_string(i));
        EXPECT_EQ(x.TYPE == SVGObject::PATH_LINE ? SVGObject::POLYLINE_STROKE : x.TYPE, y.TYPE);
        EXPECT_EQ(rgb(x.strokeColor), rgb(y.strokeColor));
        EXPECT_EQ(rgb(x.fillColor), rgb(y.fillColor));
        // Texts and curves are drawn without a line width.
        if (x.TYPE != SVGObject::TEXT && x.TYPE != SVGObject::PATH_CURVE) {
            EXPECT_EQ(x.LineWidth, y.LineWidth);
        }
        // Both or neither: the points of the two objects are read right after this.
        ASSERT_EQ(x.points.has_value(), y.points.has_value());
        if (x.points) {
            EXPECT_EQ(x.points->npoints, y.points->npoints);
            EXPECT_EQ(x.points->xpoints, y.points->xpoints);
            EXPECT_EQ(x.points->ypoints, y.points->ypoints);
        }
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.y, y.y);
        EXPECT_EQ(x.r, y.r);
        EXPECT_EQ(x.Text.value_or(u""), y.Text.value_or(u""));
        if (x.TYPE == SVGObject::TEXT) {
            EXPECT_EQ(x.FontSize, y.FontSize);
        }
        // A link on one side only stops here, before either pointer is followed.
        ASSERT_EQ(x.getXlink() != nullptr, y.getXlink() != nullptr);
        if (x.getXlink()) {
            EXPECT_EQ(x.getXlink()->xlinkhref, y.getXlink()->xlinkhref);
            EXPECT_EQ(x.getXlink()->LocalPolygon.xpoints, y.getXlink()->LocalPolygon.xpoints);
            EXPECT_EQ(x.getXlink()->LocalPolygon.ypoints, y.getXlink()->LocalPolygon.ypoints);
        }
    }
    EXPECT_EQ(drawn.getXlinkSize(), read.getXlinkSize());
}

// The area that the document gives for the data has to equal the global area of the transform,
// while the requested area is passed in, as it comes from the layer's view and not from the
// dataset.
void expectSameDescription(const DatasetData& drawn, const DatasetData& read,
                           const Coordinates& requestArea) {
    EXPECT_EQ(read.Name, drawn.Name);
    EXPECT_EQ(read.Comment, drawn.Comment);
    EXPECT_EQ(read.Unit, u"D//WGS84");
    // The reference comes back in capitals, so it is compared with a fixed text and not with the
    // name in the drawn dataset.
    EXPECT_EQ(read.graphicsData.Href, u"USERDRAWING.OVSD");
    EXPECT_EQ(read.DataAreaCoord, drawn.TransCoord.GlobalAreaCoord);
    EXPECT_EQ(read.RequestAreaCoord, requestArea);
    EXPECT_EQ(read.TransCoord.TYPE_TRANSLATION, Translation::TYPE_TRANSLATION_DIAGONAL);
    EXPECT_EQ(read.TransCoord.LocalAreaCoord, drawn.TransCoord.LocalAreaCoord);
    EXPECT_EQ(read.TransCoord.GlobalAreaCoord, drawn.TransCoord.GlobalAreaCoord);
}

// The text view borrows the bytes. A temporary array passed in lives until the call is over, which
// is long enough for the parser.
BuiltDocument build(const QByteArray& bytes) {
    return buildDocument(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0,
        mcutil::Console::none());
}

// Compares byte for byte. On a difference the document just written is put into the temporary
// folder, where it can be held against the committed one. A committed file that cannot be read
// counts as empty and fails as well.
TEST(Type2, EqualsTheCommittedDocument) {
    Drawing d;
    const QByteArray golden = readFile(QStringLiteral(DRAW_TEST_DATA "/UserDrawing.ovsd"));
    const QByteArray written = d.manager.type2Document();
    if (written != golden) {
        QFile out(QDir::temp().filePath("UserDrawing.actual.ovsd"));
        if (out.open(QIODevice::WriteOnly)) out.write(written);
        ADD_FAILURE() << "differs from the committed file; written to "
                      << out.fileName().toStdString();
    }
}

TEST(Type2, ReadsBackAsTheSameDrawing) {
    Drawing d;
    const BuiltDocument read = build(d.manager.type2Document());
    // A stopped document may lack the parts that the comparisons below look into.
    ASSERT_FALSE(read.stopped);
    expectSameDrawing(*d.user().drawList, *read.drawingList);
    expectSameDescription(*d.user().procList->dataset, *read.processList->dataset,
                          d.user().layerTrans.getViewCoordinates());
}

// The user layer painted alone on a white canvas.
QImage paintUserLayer(LayerManager& layers) {
    // Starts from white in a fixed size, so two results can be compared pixel by pixel.
    QImage image(500, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layers.drawLayerData(painter, 0);
    return image;
}

TEST(Type2, ReadBackPaintsTheSamePicture) {
    // A line is read back as a polyline, which the painter widens in
    // another way; the objects test covers it.
    Drawing d(true, false);
    const QImage drawn = paintUserLayer(d.scene.layers);
    QDir().mkpath(QStringLiteral(DRAW_SCREENSHOT_DIR));
    drawn.save(QStringLiteral(DRAW_SCREENSHOT_DIR "/user-drawing.png"));

    // The same canvas and binding, with the document read back installed.
    DrawingScene other;
    // This manager draws nothing. Its constructor gives the second scene the same made-up area and
    // transform, so it has to come before the document is installed.
    DrawingManager bound(nullptr, nullptr, other.canvas, other.layers, false);
    installDocument(other.layer(0), build(d.manager.type2Document()));
    const QImage read = paintUserLayer(other.layers);
    read.save(QStringLiteral(DRAW_SCREENSHOT_DIR "/user-drawing-read-back.png"));
    EXPECT_EQ(read, drawn);
    QImage blank(500, 400, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // Rules out that the two pictures are equal only because nothing was painted.
    EXPECT_NE(drawn, blank);
}

// The expected bytes are built a second time after the save, which works because the drawing and
// the clock have not changed.
TEST(Type2, SavedFileIsTheDocument) {
    Drawing d;
    QTemporaryDir dir;
    d.manager.setExportFolder(dir.path());
    ASSERT_TRUE(d.manager.saveUserDrawingType2());
    EXPECT_EQ(readFile(dir.filePath("UserDrawing.ovsd")), d.manager.type2Document());
}

// Even without shapes the document has one group with the default style, and the svg element has
// the size of the canvas.
TEST(Type2, EmptyDrawingKeepsTheDefaultGroup) {
    DrawingScene scene;
    DrawingManager manager(nullptr, nullptr, scene.canvas, scene.layers, false);
    const QString text = QString::fromLatin1(manager.type2Document());
    EXPECT_TRUE(
        text.contains("  <svg width=\"500px\" height=\"400px\">\n"
                      "    <g style=\"stroke:black;fill:none;font-size:10\">\n"
                      "    </g>\n"
                      "  </svg>\n</ovsd>\n"));
}

// The entries of an archive in memory, in order.
std::vector<std::pair<std::string, QByteArray>> unzip(const QByteArray& archive) {
    std::vector<std::pair<std::string, QByteArray>> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The source only borrows the archive bytes (the 0 means they are not freed), so the array has
    // to outlive zip_close.
    zip_source_t* source = zip_source_buffer_create(
        archive.constData(), static_cast<zip_uint64_t>(archive.size()), 0, &error);
    zip_t* zip =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (zip == nullptr) {
        // After a failed open the source still belongs to the caller. The empty list returned then
        // fails the size check of the test.
        zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // A failed read returns a negative count, which is cut to 0 and leaves the entry empty
        // instead of full of zeros.
        data.resize(static_cast<qsizetype>(std::max<zip_int64_t>(n, 0)));
        entries.emplace_back(st.name, data);
    }
    zip_close(zip);
    return entries;
}

// The description comes first and the drawing second. Each entry has its own XML declaration and
// is read as a document by itself; the drawing entry begins directly with svg, without an ovsd
// element around it.
TEST(Type1, HoldsTheDescriptionThenTheDrawing) {
    Drawing d;
    QTemporaryDir dir;
    d.manager.setExportFolder(dir.path());
    ASSERT_TRUE(d.manager.saveUserDrawingType1());
    const QByteArray file = readFile(dir.filePath("UserDrawing.ovsa"));
    EXPECT_EQ(file, d.manager.type1Package());  // same clock, same bytes
    const auto entries = unzip(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "UserDrawing.ovsl");
    EXPECT_EQ(entries[1].first, "UserDrawing.ovsd");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"shift_jis\"?>\n";
    EXPECT_TRUE(entries[0].second.startsWith(head + "<ovsl>\r\n  <dataset>\r\n"));
    EXPECT_TRUE(entries[1].second.startsWith(head + "<svg width=\"500px\" height=\"400px\">\n"));

    const BuiltDocument description = build(entries[0].second);
    expectSameDescription(*d.user().procList->dataset, *description.processList->dataset,
                          d.user().layerTrans.getViewCoordinates());
    const BuiltDocument drawing = build(entries[1].second);
    expectSameDrawing(*d.user().drawList, *drawing.drawingList);
}

TEST(PalmDatabaseFile, HeaderBytesWithAFixedClock) {
    Drawing d;
    // Only the last ".PDB" is taken off, so the database is called "x.pdb".
    const QByteArray file = d.manager.pdbFile(QStringLiteral("x.pdb.PDB"));
    QByteArray header("x.pdb", 5);
    // Five name bytes and 31 zeros make 36: the 32-byte name field and the two 16-bit fields for
    // attributes and version.
    header.append(31, '\0');
    // The same moment twice, as creation and modification date: 0xE57B6980 is 3 850 070 400.
    header.append("\xE5\x7B\x69\x80\xE5\x7B\x69\x80", 8);
    header.append(16, '\0');
    header.append("TmpDOvSd", 8);
    header.append(8, '\0');
    header.append("\x00\x01", 2);                  // one record: the user layer's document
    // The single entry of the record list. Its data begins right after the list, at 78 + 8 = 86 or
    // 0x56.
    header.append("\x00\x00\x00\x56\0\0\0\0", 8);  // at 86
    EXPECT_EQ(file.left(86), header);
    // The document fits into one record and is padded to its full 4096 bytes.
    EXPECT_EQ(file.size(), 86 + 4096);
    EXPECT_TRUE(
        file.mid(86).startsWith("<?xml version=\"1.0\" encoding=\"shift_jis\"?>\n<ovsd>\n"));
}

TEST(PalmDatabaseFile, RecordsAndOffsets) {
    struct Case {
        std::vector<qsizetype> lengths;
        std::vector<uint32_t> offsets;
    };
    // The first offset is 78 plus 8 for each record, the others follow at steps of 4096. Lengths
    // 100, 8193 and 5 need 1 + 3 + 1 = 5 records, so the data starts at 78 + 40 = 118.
    const std::vector<Case> cases = {
        {{4096}, {86}},
        {{4097}, {94, 4190}},
        {{1, 1}, {94, 4190}},
        {{100, 8193, 5}, {118, 4214, 8310, 12406, 16502}},
    };
    for (const Case& c : cases) {
        std::vector<QByteArray> documents;
        qsizetype padded = 0;
        for (qsizetype n : c.lengths) {
            documents.emplace_back(n, 'a');
            // Rounds up to whole records: 4096 stays 4096, 4097 becomes 8192 and 8193 becomes
            // 12288.
            padded += (n + 4095) / 4096 * 4096;
        }
        const std::optional<QByteArray> file = palmdb::build("n", 0, documents);
        ASSERT_TRUE(file);
        const auto count = static_cast<uint32_t>(c.offsets.size());
        ASSERT_EQ(file->size(), 78 + 8 * qsizetype(count) + padded) << c.lengths.size();
        EXPECT_EQ(qFromBigEndian<uint16_t>(file->constData() + 76), count);
        std::vector<uint32_t> offsets;
        for (uint32_t j = 0; j < count; ++j)
            offsets.push_back(qFromBigEndian<uint32_t>(file->constData() + 78 + 8 * j));
        EXPECT_EQ(offsets, c.offsets);
        // Each document starts at its first record; padding is zeros.
        EXPECT_EQ(file->at(qsizetype(c.offsets[0])), 'a');
        // A last document that fills its record exactly has no padding, so the file ends with its
        // text.
        EXPECT_EQ(file->back(), c.lengths.back() % 4096 == 0 ? 'a' : '\0');
    }
    // The count is 16 bits wide: more records are refused, not wrapped.
    EXPECT_FALSE(palmdb::build("n", 0, std::vector<QByteArray>(65536, QByteArray("a"))));
}

TEST(PalmDatabaseFile, NamesAndDates) {
    // Twenty characters of two bytes are 40 bytes. Fifteen of them, 30 bytes, fit into the limit
    // of 31; after "a" they fill it exactly, and after "ab" only fourteen fit, as fifteen would
    // need 32.
    const std::vector<std::pair<QString, QByteArray>> names = {
        {"x.pdb.PDB", "x.pdb"},
        {"Map.Pdb", "Map"},
        {"plain", "plain"},
        {QString(40, 'n'), QByteArray(31, 'n')},
        // Two bytes a character in Shift_JIS: cut before the character
        // that would not fit whole.
        {QString(20, QChar(0x6771)), QByteArray("\x93\x8C").repeated(15)},
        {"a" + QString(20, QChar(0x6771)) + ".pdb", "a" + QByteArray("\x93\x8C").repeated(15)},
        {"ab" + QString(20, QChar(0x6771)), "ab" + QByteArray("\x93\x8C").repeated(14)},
        {QStringLiteral("ﾏｯﾌﾟ.PDB"), "\xCF\xAF\xCC\xDF"},
    };
    for (const auto& [file, name] : names)
        EXPECT_EQ(palmdb::databaseName(file), name) << file.toStdString();

    // A name ending in ".Pdb" gets a second ending here, while databaseName above takes off the
    // ending in any case.
    const std::vector<std::pair<QString, QString>> files = {
        {" x.pdb ", "x.pdb.PDB"}, {"x.PDB", "x.PDB"}, {"x.Pdb", "x.Pdb.PDB"}, {"x", "x.PDB"}};
    for (const auto& [chosen, saved] : files) EXPECT_EQ(palmdb::pdbFileName(chosen), saved);

    // From 1904 to 1970 there are 66 years with 17 leap days, 24107 days of 86400 seconds.
    EXPECT_EQ(palmdb::palmTime(Clock::from_time_t(0)), 2082844800u);
    EXPECT_EQ(palmdb::palmTime(kFixedTime), 3850070400u);
}

// Splits a database into its documents: the records' text without the
// zero padding, cut after each "</ovsd>" and two line ends.
std::vector<QByteArray> documentsOf(const QByteArray& file) {
    // The count stands in the last two bytes of the 78-byte header.
    const int n = qFromBigEndian<uint16_t>(file.constData() + 76);
    QByteArray text;
    for (int j = 0; j < n; ++j) {
        const uint32_t at = qFromBigEndian<uint32_t>(file.constData() + 78 + 8 * j);
        // Cutting off the zeros gives back the text, since a document has no zero bytes of its
        // own.
        QByteArray record = file.mid(at, 4096);
        while (record.endsWith('\0')) record.chop(1);
        text += record;
    }
    // The documents are cut from the joined text and not record by record, because an end mark may
    // lie across two records.
    std::vector<QByteArray> out;
    const QByteArray end = "</ovsd>\n\n";
    for (qsizetype from = 0, at = 0; (at = text.indexOf(end, from)) >= 0; from = at + end.size())
        out.push_back(text.mid(from, at + end.size() - from));
    return out;
}

// The drawing with a map layer built from a small document.
struct DrawingOverMap : Drawing {
    // The base class is complete before the map is added, so the drawing keeps the area made up
    // without a map. The user layer stays at index 0 and the map is read at index 1.
    explicit DrawingOverMap(bool withLink) : Drawing(withLink) {
        LayerDataList& map = scene.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
        // Encoded to match the declaration in its first line; the text 川 would otherwise be read
        // wrongly.
        const std::string doc = mcutil::encodeShiftJis(
            u"<?xml version=\"1.0\" encoding=\"shift_jis\"?><ovsd><ovsl><dataset><name>base</name>"
            "<translation style=\"diagonal\"><localarea><bl>0,0</bl><tr>500,400</tr></localarea>"
            "<globalarea><bl>139.0,35.0</bl><tr>140.0,36.0</tr></globalarea></translation></"
            "dataset></ovsl>"
            "<svg><g style=\"stroke:#0000ff; stroke-width:3\"><polyline points=\"1,2 30,40 \" />"
            "<circle cx=\"50\" cy=\"60\" r=\"7\" /><text x=\"5\" y=\"9\" "
            "style=\"fill:#ff0000;font-size:12\">川</text>"
            u"</g></svg></ovsd>");
        installDocument(map, build(QByteArray::fromStdString(doc)));
    }
};

TEST(PalmDatabaseFile, EachDocumentReadsBackAsItsLayer) {
    // Drawn without the link: the database puts a linked object into a group of its own, while
    // expectSameDrawing compares group 0 alone.
    DrawingOverMap d(false);
    const std::vector<QByteArray> documents =
        documentsOf(d.manager.pdbFile(QStringLiteral("two.PDB")));
    ASSERT_EQ(documents.size(), 2u);
    // Only the first document of a database starts with the XML declaration; the next one begins
    // with its ovsd element.
    EXPECT_TRUE(documents[1].startsWith("<ovsd>\n  <ovsl>\r\n"));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("layer " + std::to_string(k));
        const BuiltDocument read = build(documents[static_cast<std::size_t>(k)]);
        expectSameDrawing(*d.scene.layer(k).drawList, *read.drawingList);
        EXPECT_EQ(read.processList->dataset->Name,
                  d.scene.layer(k).procList->dataset->Name);
    }
}

TEST(PalmDatabaseFile, LinkedObjectsStandInTheirLinksGroup) {
    Drawing d;
    const QString text =
        QString::fromLatin1(documentsOf(d.manager.pdbFile(QStringLiteral("l.PDB")))[0]);
    // In this format each shape carries its own style, and no group has one.
    EXPECT_FALSE(text.contains("<g style="));
    // Each of the three lines is a fragment line; the shape is set in by two blanks more.
    EXPECT_TRUE(
        text.contains("        <g xlink:href=\"http://example.org/a?x=1&amp;y=2\" >\n"
                      "          <polyline points=\"300,250 400,250 400,330 300,330 300,250 \" "
                      "style=\"stroke:#0000ff; stroke-width:1\" />\n"
                      "        </g>\n"));
    // A shape without a link stands at the depth at which the link's group opens.
    EXPECT_TRUE(text.contains("\n        <polyline points=\"10,300 60,250 110,300 \" "));
}

TEST(PalmDatabaseFile, ThinnedOutTextsAreLeftOutOnlyWhileThinOutIsOn) {
    DrawingOverMap d(false);
    // The map is layer 1. Marking its text as thinned out has no effect by itself; the switch on
    // the layer stack decides.
    SVGNode& group = *d.scene.layer(1).drawList->getGroup(0);
    for (SVGObject* o : group.objectList)
        if (o->TYPE == SVGObject::TEXT) o->Thinout = true;
    // Writes a new database at each call, so it sees the current switch. The user drawing's own
    // text is in document 0 and cannot disturb the result.
    const auto mapText = [&] {
        return QString::fromUtf8(documentsOf(d.manager.pdbFile(QStringLiteral("t.PDB")))[1])
            .contains("<text");
    };
    d.scene.layers.setThinout(false);
    EXPECT_TRUE(mapText());
    d.scene.layers.setThinout(true);
    EXPECT_FALSE(mapText());
}

TEST(PalmDatabaseFile, ReadByPalmPDB) {
    DrawingOverMap d(true);
    QTemporaryDir dir;
    // "two.pdb" does not end in the exact ".PDB", so the file becomes "two.pdb.PDB" while the name
    // inside the database is "two.pdb".
    const QString name = palmdb::pdbFileName(QStringLiteral("two.pdb"));
    ASSERT_TRUE(d.manager.savePDBFormat(dir.path(), name));
    const QString path = dir.filePath(QStringLiteral("two.pdb.PDB"));
    ASSERT_TRUE(QFile::exists(path));
    QProcess perl;
    // Needs perl on the search path and whatever the script loads; if it cannot start, the wait
    // below fails.
    perl.start(QStringLiteral("perl"), {QStringLiteral(DRAW_TEST_DATA "/readpdb.pl"), path});
    ASSERT_TRUE(perl.waitForFinished(30000));
    const QString out = QString::fromUtf8(perl.readAllStandardOutput());
    ASSERT_EQ(perl.exitCode(), 0) << perl.readAllStandardError().toStdString();
    const QByteArray file = readFile(path);
    const std::vector<QByteArray> documents = documentsOf(file);
    ASSERT_EQ(documents.size(), 2u);
    QString expected = QStringLiteral(
        "name=two.pdb\nattributes=0 version=0\ntype=TmpD creator=OvSd\n"
        "created=2026-01-01T00:00:00Z modified=2026-01-01T00:00:00Z\n");
    const int records = qFromBigEndian<uint16_t>(file.constData() + 76);
    expected += QStringLiteral("records=%1\n").arg(records);
    // The offsets are worked out anew from the record count, independently of the record list in
    // the file.
    for (int j = 0; j < records; ++j)
        expected += QStringLiteral("record %1 at %2\n").arg(j).arg(78 + 8 * records + 4096 * j);
    expected += QStringLiteral("document 0 bytes=%1 text=東京駅\n").arg(documents[0].size());
    expected += QStringLiteral("document 1 bytes=%1 text=川\n").arg(documents[1].size());
    EXPECT_EQ(out.toStdString(), expected.toStdString());
}

// For each format a failed save has to return false, report exactly one error, and leave both the
// file on disk and the drawing in memory as they were.
TEST(Exports, AFailedWriteKeepsTheEarlierFileAndSaysWhy) {
    struct Case {
        const char* file;
        std::function<bool(DrawingManager&, const QString&)> save;
        QString message;  // empty: the system's reason naming the file
    };
    const std::vector<Case> cases = {
        {"UserDrawing.ovsa",
         [](DrawingManager& m, const QString&) { return m.saveUserDrawingType1(); },
         {}},
        {"UserDrawing.ovsd",
         [](DrawingManager& m, const QString&) { return m.saveUserDrawingType2(); },
         {}},
        {"x.PDB",
         [](DrawingManager& m, const QString& dir) { return m.savePDBFormat(dir, "x.PDB"); },
         QString::fromUtf8(DrawingManager::MESSAGE_PDB_FAILED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Drawing d;
        QTemporaryDir dir;
        d.manager.setExportFolder(dir.path());
        const QString target = dir.filePath(c.file);
        {
            // The block closes the file, so "earlier" is on disk before the permissions change and
            // the save begins.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("earlier");
        }
        // Read-only for everyone, the superuser included.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        EXPECT_FALSE(c.save(d.manager, dir.path()));
        EXPECT_EQ(readFile(target), "earlier");
        // Hidden files are listed too, so a temporary file left behind by the failed save would be
        // noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{c.file});
        ASSERT_EQ(d.scene.handler.errors.size(), 1u);
        const QString shown = QString::fromStdString(d.scene.handler.errors[0]);
        // The ZIP and document exports name the target in their message; the Palm export shows its
        // fixed text.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(shown.startsWith("can't write " + target)) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.message);
        }
        EXPECT_EQ(d.manager.drawingList.size(), 7u);  // the drawing is kept
    }
}

// The pair FB FF needs both "+" and "/", the two characters in which the URL variant of the
// alphabet differs.
TEST(Base64, StandardAlphabetOnOneLine) {
    const std::vector<std::pair<QByteArray, QString>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [bytes, text] : vectors) EXPECT_EQ(DrawingManager::base64Encode(bytes), text);
    const QString large = DrawingManager::base64Encode(QByteArray(100000, '\x5a'));
    // 100000 bytes make 33334 groups of three, the last one padded, and each gives four
    // characters.
    EXPECT_EQ(large.size(), 133336);
    EXPECT_FALSE(large.contains('\n'));
}

// A map layer whose query block "up" carries a drawing-tools part "drawing".
QueryData& addUploadQuery(DrawingScene& scene, const std::u16string& name) {
    // Each call adds a map layer of its own, so two calls give two layers with one query block
    // each.
    LayerDataList& map = scene.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
    QueryDataList& block = map.procList->addQueryDataList();
    block.Name = name;
    // An ordinary text part comes first, so the search has to look beyond the first part of the
    // block.
    block.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_TEXT).Name = u"note";
    QueryData& part = block.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_DRAWINGTOOLS);
    part.Name = u"drawing";
    return part;
}

TEST(Upload, ThePartCarriesTheType1PackageInBase64) {
    Drawing d;
    addUploadQuery(d.scene, u"first");
    QueryData& part = addUploadQuery(d.scene, u"up");  // the last one counts
    d.scene.addAddress(u"localhost/map");
    std::vector<std::u16string> sent;
    // The first callback stands for the name dialog, the second for sending; here it only notes
    // the name of the block chosen.
    const bool ok = d.manager.uploadUserDrawingToBBSServer(
        [] { return std::optional<QString>(QStringLiteral("mine")); },
        [&](ProcessList&, QueryDataList& block) { sent.push_back(block.Name); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(sent, std::vector<std::u16string>{u"up"});
    const QByteArray package = d.manager.type1Package();
    // The package is built again for the comparison, which needs the fixed clock to give the same
    // bytes.
    EXPECT_EQ(QByteArray::fromBase64(QString::fromStdU16String(part.Value).toLatin1()), package);
    // The request text holds the value URL-encoded, on one line.
    const QString request = QString::fromStdU16String(part.Request);
    ASSERT_TRUE(request.startsWith("drawing="));
    EXPECT_FALSE(request.contains('\n'));
    // The 8 skips "drawing=". Percent-decoding comes before Base64, as the "+", "/" and "=" of the
    // value are escaped in a request.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromPercentEncoding(request.mid(8).toLatin1())),
              package);
    EXPECT_TRUE(d.scene.handler.errors.empty());
}

// The target is checked before anything else happens: no name is asked for, nothing is sent, and
// one error is reported. Each case lacks a single condition: the part, the address, or the right
// kind of block.
TEST(Upload, WithoutTargetNothingIsSent) {
    struct Case {
        const char* name;
        std::function<void(DrawingScene&)> prepare;
    };
    const std::vector<Case> cases = {
        {"no drawing-tools part",
         [](DrawingScene& s) {
             s.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0)
                 .procList->addQueryDataList()
                 .Name = u"q";
             s.addAddress(u"localhost/map");
         }},
        {"no address", [](DrawingScene& s) { addUploadQuery(s, u"up"); }},
        {"the part stands in a parameter block",
         [](DrawingScene& s) {
             // The part has the right type but belongs to a parameter block, which is not searched
             // as a query block.
             s.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0)
                 .procList->addParamDataList()
                 .addGuiParts(QueryData::TYPE_PROC_PARAM, QueryData::TYPE_DRAWINGTOOLS);
             s.addAddress(u"localhost/map");
         }},
    };
    for (const Case& c : cases) {
        Drawing d;
        c.prepare(d.scene);
        int asked = 0;
        int sent = 0;
        EXPECT_FALSE(d.manager.uploadUserDrawingToBBSServer(
            [&] {
                ++asked;
                return std::optional<QString>(QStringLiteral("x"));
            },
            [&](ProcessList&, QueryDataList&) { ++sent; }))
            << c.name;
        EXPECT_EQ(asked, 0) << c.name;
        EXPECT_EQ(sent, 0) << c.name;
        EXPECT_EQ(d.scene.handler.errors,
                  std::vector<std::string>{"Drawingtools request not found."})
            << c.name;
    }
}

// An empty optional from the dialog means cancel. That is no error, so no message appears, and the
// part's value stays empty because the package is stored only after a name is given.
TEST(Upload, CancelInTheNameDialogStopsIt) {
    Drawing d;
    QueryData& part = addUploadQuery(d.scene, u"up");
    d.scene.addAddress(u"localhost/map");
    int sent = 0;
    EXPECT_FALSE(d.manager.uploadUserDrawingToBBSServer(
        [] { return std::optional<QString>(); }, [&](ProcessList&, QueryDataList&) { ++sent; }));
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(part.Value.empty());
    EXPECT_TRUE(d.scene.handler.errors.empty());
}

}  // namespace

// The parse step of a layer request: archives and single documents into new
// lists, with its status and debug texts; the received files saved under
// bare names in one folder; pictures looked up and bounded.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "ZipFixture.h"
#include "app/Main.h"
#include "app/ParseProcess.h"
#include "base/MessageHandler.h"
#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

namespace {

using zipfixture::makeZip;

QByteArray sjis(std::u16string_view text) {
    const std::string bytes = mcutil::encodeShiftJis(text);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A process document naming its drawing or picture.
QByteArray process(std::u16string_view type, std::u16string_view href, std::u16string_view extra = u"") {
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ovsl><dataset><name>\u5730\u56f3</name>"
                          u"<graphics type=\"";
    text += type;
    text += u"\" href=\"";
    text += href;
    text += u"\"/><unit>M/WGS84</unit><dataarea><bl>0,0</bl><tr>100,100</tr></dataarea>"
            u"<translation style=\"diagonal\"><localarea><bl>0,100</bl><tr>100,0</tr></localarea>"
            u"<globalarea><bl>0,0</bl><tr>100,100</tr></globalarea></translation></dataset>";
    text += extra;
    text += u"</ovsl>";
    return sjis(text);
}

// A drawing document of n polylines.
QByteArray drawing(int n = 2) {
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><svg><g style=\"stroke:#ff0000\">";
    for (int i = 0; i < n; ++i) text += u"<polyline points=\"0,0 10,10\"/>";
    return sjis(text + u"</g></svg>");
}

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(PARSER_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The one-pixel GIF fixture with its screen and image said to be width x
// height: what a reader learns before decoding any pixel.
QByteArray gif(int width, int height) {
    QByteArray bytes = fixture("mark.gif");
    for (const int at : {6, 0x20}) {
        bytes[at] = static_cast<char>(width & 0xff);
        bytes[at + 1] = static_cast<char>(width >> 8);
        bytes[at + 2] = static_cast<char>(height & 0xff);
        bytes[at + 3] = static_cast<char>(height >> 8);
    }
    return bytes;
}

// Status and debug texts in the order they came.
class Messages : public MessageHandler {
public:
    std::vector<std::string> status;
    std::vector<std::string> debug;
    void alertMessage(const std::string&) override {}
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string& text) override { debug.push_back(text); }
    void errorMessage(const std::string&) override {}
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string& text) override { status.push_back(text); }
    void updateURLManager() override {}
};

// The time in a "... Time : s sec." text, replaced by "T".
std::string withoutTime(const std::string& text) {
    const size_t at = text.find("Time : ");
    if (at == std::string::npos) return text;
    return text.substr(0, at + 7) + "T sec.";
}

std::vector<std::string> withoutTimes(std::vector<std::string> texts) {
    for (std::string& t : texts) t = withoutTime(t);
    return texts;
}

struct Parse {
    Messages messages;
    std::vector<std::string> console;
    ParseProcess parse{mcutil::Console([this](std::string_view line) { console.push_back(withoutTime(std::string(line))); }),
                       ParseProcess::Saving{}};
    explicit Parse(int format, int type = ParseProcess::TYPE_REQUEST_NEW) {
        parse.setRequestParameter(nullptr, &messages, type);
        parse.setSaving({[] { return false; }, [] { return QString(); }});
        parse.FORMAT_TYPE = format;
    }
    ReceivedDocument run(const QByteArray& reply, int type = ParseProcess::TYPE_REQUEST_NEW) {
        return parse.parse(reply, false, type);
    }
};

int objects(const ReceivedDocument& r) { return r.built.drawingList->getGroup(0)->getObjectSize(); }

constexpr int kArchive = LayerManager::TYPE_FORMAT_1;
constexpr int kDocument = LayerManager::TYPE_FORMAT_2;

}  // namespace

// Both documents of an archive are built, its symbol images registered,
// and the layer becomes a vector layer; each stage is reported.
TEST(ParseProcess, ArchiveWithProcessAndDrawing) {
    Parse p(kArchive);
    const ReceivedDocument r = p.run(makeZip({{"USERDRAWING.OVSL", process(u"svg", u"UserDrawing.ovsd")},
                                              {"USERDRAWING.OVSD", drawing(3)},
                                              {"icons/mark.gif", fixture("mark.gif")}}));
    ASSERT_TRUE(r.hasDocument);
    EXPECT_EQ(r.layerType, LayerManager::TYPE_LAYER_VECTOR);
    EXPECT_EQ(r.built.processList->dataset->Name, u"\u5730\u56f3");
    EXPECT_EQ(objects(r), 3);
    EXPECT_NE(r.built.drawingList->getSymbolImage(u"ICONS/MARK.GIF"), nullptr);
    EXPECT_FALSE(r.built.stopped);
    EXPECT_EQ(withoutTimes(p.messages.status),
              (std::vector<std::string>{" ダウンロード・解凍中...", " USERDRAWING.OVSL 解析中.",
                                        "< USERDRAWING.OVSL > Parsing Time : T sec.", " USERDRAWING.OVSD 解析中.",
                                        "< USERDRAWING.OVSD > Parsing Time : T sec."}));
    EXPECT_EQ(withoutTimes(p.messages.debug),
              (std::vector<std::string>{"ダウンロード・解凍中...", "USERDRAWING.OVSL 解析中.",
                                        "< USERDRAWING.OVSL > Parsing Time : T sec.", "USERDRAWING.OVSD 解析中.",
                                        "< USERDRAWING.OVSD > Parsing Time : T sec."}));
    EXPECT_EQ(p.console, (std::vector<std::string>{"\"USERDRAWING.OVSL\" in ovsa.", "\"USERDRAWING.OVSD\" in ovsa.",
                                                   "\"ICONS/MARK.GIF\" in ovsa.", "Download & Extract Time : T sec."}));
}

// The other cases of a reply, each with the failure it must end in (none:
// it succeeds) and what it leaves.
TEST(ParseProcess, RepliesAndTheirOutcomes) {
    struct Case {
        const char* what;
        int format;
        int type;
        QByteArray reply;
        std::string failure;
        bool hasDocument;
        std::optional<int> layerType;
        int objects;
    };
    const int query = ParseProcess::TYPE_REQUEST_QUERY;
    const int fresh = ParseProcess::TYPE_REQUEST_NEW;
    const Case cases[] = {
        {"drawing entry other than the one named", kArchive, fresh,
         makeZip({{"data.xml", process(u"svg", u"other.svg")}, {"map.svg", drawing()}}),
         "Error! svg data name [ MAP.SVG ] and <graphics href = \"OTHER.SVG\" > were different.", true, {}, 0},
        {"the same for a query: built anyway", kArchive, query,
         makeZip({{"data.xml", process(u"svg", u"other.svg")}, {"map.svg", drawing()}}), "", true,
         LayerManager::TYPE_LAYER_VECTOR, 2},
        {"no process entry", kArchive, fresh, makeZip({{"map.svg", drawing()}, {"a.gif", fixture("mark.gif")}}), "",
         false, {}, 0},
        {"raster picture named in another case", kArchive, fresh,
         makeZip({{"data.xml", process(u"gif", u"legend.gif")}, {"Legend.GIF", fixture("mark.gif")}}), "", true,
         LayerManager::TYPE_LAYER_RASTER, 0},
        {"raster picture missing", kArchive, fresh,
         makeZip({{"data.xml", process(u"gif", u"legend.gif")}, {"other.gif", fixture("mark.gif")}}),
         "The picture LEGEND.GIF is not in the archive.", true, {}, 0},
        {"truncated picture", kArchive, fresh,
         makeZip({{"data.xml", process(u"gif", u"legend.gif")}, {"legend.gif", fixture("mark.gif").left(20)}}),
         "The picture of the layer could not be decoded: the GIF data is incomplete.", true, {}, 0},
        {"picture of too many pixels", kArchive, fresh,
         makeZip({{"data.xml", process(u"gif", u"huge.gif")}, {"huge.gif", gif(8000, 4200)}}),
         "The picture HUGE.GIF is too large: 8000x4200 pixels.", true, {}, 0},
        {"symbol image of too many pixels", kArchive, fresh,
         makeZip({{"data.xml", process(u"svg", u"map.svg")}, {"map.svg", drawing()}, {"huge.gif", gif(8000, 4200)}}),
         "The picture HUGE.GIF is too large: 8000x4200 pixels.", true, {}, 0},
        {"malformed drawing", kArchive, fresh,
         makeZip({{"data.xml", process(u"svg", u"map.svg")},
                  {"map.svg", sjis(u"<svg><g style=\"font-size:x\"><text x=\"1\" y=\"1\">a</text></g></svg>")}}),
         "*", true, {}, 0},
        {"not an archive", kArchive, fresh, "<html><body>Error</body></html>",
         "The archive can't be read: Not a zip archive", false, {}, 0},
        {"single document", kDocument, fresh, fixture("single.ovsd"), "", true, {}, -1},
    };
    for (const Case& c : cases) {
        Parse p(c.format, c.type);
        try {
            const ReceivedDocument r = p.run(c.reply, c.type);
            EXPECT_EQ(c.failure, "") << c.what;
            EXPECT_EQ(r.hasDocument, c.hasDocument) << c.what;
            EXPECT_EQ(r.layerType, c.layerType) << c.what;
            if (c.objects >= 0) {
                EXPECT_EQ(objects(r), c.objects) << c.what;
            }
            if (c.layerType == LayerManager::TYPE_LAYER_RASTER) {
                ASSERT_TRUE(r.built.drawingList->isImage()) << c.what;
                EXPECT_EQ(r.built.drawingList->getImage()->size(), QSize(1, 1)) << c.what;
            }
        } catch (const mcutil::MapException& e) {
            if (c.failure == "*") continue;  // the builder's own message
            EXPECT_EQ(e.what(), c.failure) << c.what;
        }
    }
}

// A malformed num in a single document's GUI part ends the process part
// there; the drawing part is not built, and it is no failure: the message
// comes back and goes to the debug output.
TEST(ParseProcess, MalformedNumberStopsWithoutFailing) {
    Parse p(kDocument);
    const ReceivedDocument r = p.run(fixture("malformed/num.ovsd"));
    ASSERT_TRUE(r.built.stopped);
    EXPECT_EQ(objects(r), 0);
    EXPECT_EQ(r.built.processList->queryList.size(), 2u);
    ASSERT_GE(p.messages.debug.size(), 3u);
    EXPECT_EQ(p.messages.debug[2], "<  > " + *r.built.stopped);
    EXPECT_EQ(p.messages.status[1], "  解析中.");
}

// Documents are always read as Shift_JIS, whatever the host's character set.
TEST(ParseProcess, DecodesShiftJis) {
    Parse p(kDocument);
    const ReceivedDocument r = p.run(process(u"svg", u"x", u"<query name=\"q\" guititle=\"\u691c\u7d22\"></query>"));
    EXPECT_EQ(r.built.processList->dataset->Name, u"\u5730\u56f3");
}

// A query reply's block of the same Guititle is copied into the block the
// query was sent from; the server message is handed back.
TEST(ParseProcess, QueryCopiesTheReplysBlock) {
    Parse p(kDocument, ParseProcess::TYPE_REQUEST_QUERY);
    QueryDataList current;
    current.Guititle = u"\u540d\u79f0\u691c\u7d22";  // 名称検索
    p.parse.setCurrentQueryDataList(&current);
    const ReceivedDocument r = p.run(
        process(u"svg", u"x",
                u"<query name=\"other\" guititle=\"\u7bc4\u56f2\"><text name=\"t\" num=\"1\"/></query>"
                u"<query name=\"q1\" guititle=\"\u540d\u79f0\u691c\u7d22\"><text name=\"word\" num=\"1\"><value>\u99c5</value></text></query>")
            .replace("<name>", sjis(u"<message>\u6df7\u96d1</message><name>")),
        ParseProcess::TYPE_REQUEST_QUERY);
    EXPECT_EQ(current.Name, u"q1");
    ASSERT_EQ(current.getGuiPartsCount(), 1);
    EXPECT_EQ(p.parse.serverMessage, u"\u6df7\u96d1");
    EXPECT_EQ(r.built.processList->queryList.size(), 2u);
}

// With saving on, the process and drawing documents are written into the
// one folder under their upper-case entry names; names that would climb
// out of it are cut to their last segment, and names that are no file name
// at all are refused in the debug output.
TEST(ParseProcess, SavesUnderBareNamesOnly) {
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("save"));
    const auto saving = [&] { return ParseProcess::Saving{[] { return true; }, [folder] { return folder; }}; };

    Parse archive(kArchive);
    archive.parse.setSaving(saving());
    archive.run(makeZip({{"../../Data.xml", process(u"svg", u"..\\..\\Map.svg")}, {"..\\..\\map.svg", drawing()}}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("DATA.XML"), QStringLiteral("MAP.SVG")}));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(archive.messages.debug[1], "write file : " + QDir(folder).filePath(QStringLiteral("DATA.XML")).toStdString());

    Parse single(kDocument);
    single.parse.setSaving(saving());
    single.parse.type2_name = u"http://host/maps/../town.ovsd";
    single.run(fixture("single.ovsd"));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("town.ovsd"))));

    for (const std::u16string name : {u"", u"http://host/maps/", u"maps/..", u"."}) {
        Parse refused(kDocument);
        refused.parse.setSaving(saving());
        refused.parse.type2_name = name;
        refused.run(fixture("single.ovsd"));
        ASSERT_GE(refused.messages.debug.size(), 2u);
        EXPECT_EQ(refused.messages.debug[1].substr(refused.messages.debug[1].size() - 14), " write error!!");
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);

    EXPECT_EQ(ParseProcess::saveName(u"a/b\\c.xml"), QStringLiteral("c.xml"));
    EXPECT_EQ(ParseProcess::saveName(u".."), std::nullopt);
}

// Received files are saved under the user's data folder, never in the
// application folder (a web address when embedded, the working directory
// standalone).
TEST(ParseProcess, SavesUnderTheUsersDataFolder) {
    const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                 .filePath(QStringLiteral("palm-suite/mapclient/received"));
    Main::IsEmbedded = true;
    Main::app_path = "http://host/maps";
    EXPECT_EQ(ParseProcess::defaultSaving().folder(), expected);
    Main::IsEmbedded = false;
    Main::app_path = "/home/user/map";
    EXPECT_EQ(ParseProcess::defaultSaving().folder(), expected);
    EXPECT_FALSE(ParseProcess::defaultSaving().enabled());  // no preference store
}

// Installing takes the layer's type and places a raster picture in the
// view; a reply without a document leaves the layer as it was.
TEST(ParseProcess, InstallsIntoTheLayer) {
    LayerDataList layer(LayerManager::TYPE_LAYER_VECTOR, nullptr, nullptr, 1);
    Parse p(kArchive);
    ReceivedDocument r = p.run(makeZip({{"data.xml", process(u"jpeg", u"photo.jpg")}, {"photo.jpg", fixture("photo.jpg")}}));
    const DrawingDataList* list = r.built.drawingList.get();
    installReceived(layer, std::move(r), Coordinates(0, 0, 100, 100));
    EXPECT_EQ(layer.TYPE, LayerManager::TYPE_LAYER_RASTER);
    EXPECT_EQ(layer.drawList.get(), list);
    EXPECT_TRUE(layer.drawList->isImage());

    Parse none(kArchive);
    installReceived(layer, none.run(makeZip({{"map.svg", drawing()}})));
    EXPECT_EQ(layer.drawList.get(), list);
}

// A new connection from bytes to shown layers: an MRL read from its bytes,
// each map layer's document fetched from a source and built, the view of
// the common area applied; and the building done outside the layer lock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "app/NewConnection.h"
#include "parser/LayerDocument.h"
#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

namespace {

// A map document whose dataset is named name, with a parameter block part
// "level" that has no value of its own and one red square.
QByteArray document(std::u16string_view name, std::u16string_view extra = u"") {
    std::u16string text =
        u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ovsd><ovsl><dataset><name>";
    text += name;
    text += u"</name><unit>M/WGS84</unit><dataarea><bl>10,20</bl><tr>30,40</tr></dataarea>"
            u"<translation style=\"diagonal\"><localarea><bl>0,1000</bl><tr>1000,0</tr></localarea>"
            u"<globalarea><bl>0,0</bl><tr>100,100</tr></globalarea></translation></dataset>"
            u"<param name=\"p\" guititle=\"v\"><text name=\"level\" num=\"1\"></text></param>";
    text += extra;
    text += u"</ovsl><svg><g style=\"stroke:none;fill:#ff0000\">"
            u"<polyline points=\"100,100 400,100 400,400 100,100\"/></g></svg></ovsd>";
    const std::string bytes = mcutil::encodeShiftJis(text);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Documents held in memory, as a reply would bring them; records what was
// asked for.
class MemorySource : public DocumentSource {
public:
    std::map<std::u16string, QByteArray> documents;
    std::vector<std::pair<std::u16string, std::u16string>> fetched;

    QByteArray fetch(const DocumentRequest& request) override {
        fetched.emplace_back(request.scheme, request.address);
        const auto found = documents.find(request.address);
        if (found == documents.end()) throw mcutil::MapException("not here");
        return found->second;
    }
};

struct Stack {
    FixedCanvas canvas{Dimension{200, 100}};
    LayerManager manager{LayerSettings{u"Layers", true}};
    std::vector<std::string> console;
    Stack() { manager.setPanelDrawing(&canvas); }
    mcutil::Console sink() {
        return mcutil::Console([this](std::string_view line) { console.emplace_back(line); });
    }
};

TEST(NewConnection, RequestListLayersAreFetchedBuiltAndShown) {
    Stack s;
    MemorySource source;
    source.documents[u"a.ovsd"] = document(u"\u5730\u56f3");  // 地図
    source.documents[u"c.ovsd"] = document(u"c");
    NewConnection connection(s.manager, source, s.sink());
    connection.readRequestList("file://{a.ovsd;b.html;c.ovsd}{&bl=0,0&tr=100,100&unit=M/WGS84&level=5}");
    ASSERT_EQ(s.manager.size(), 4);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(connection.loadLayer(i), std::nullopt);
    // The page is not requested, as the client never asks for it.
    EXPECT_EQ(source.fetched, (std::vector<std::pair<std::u16string, std::u16string>>{{u"file://", u"a.ovsd"},
                                                                                      {u"file://", u"c.ovsd"}}));
    EXPECT_EQ(s.console, (std::vector<std::string>{"bl = 0.0,0.0", "tr = 100.0,100.0", "unit = M/WGS84"}));

    // The 100 x 100 area widened to the 2:1 canvas about its centre.
    const Coordinates view = connection.startView();
    EXPECT_EQ(view, Coordinates(-50, 0, 150, 100));
    for (int i = 1; i < 4; ++i) connection.showLayer(i, view);

    const mcutil::MutexLock held(s.manager.mutex());
    EXPECT_EQ(s.manager.getLayerDataList(0)->layerTrans.getMapGlobalCoordinates(), view);
    const LayerDataList& a = *s.manager.getLayerDataList(1);
    EXPECT_EQ(a.procList->dataset->Name, u"\u5730\u56f3");
    EXPECT_EQ(a.drawList->layerIndex, 0);
    EXPECT_EQ(a.drawList->getGroup(0)->getObjectSize(), 1);
    EXPECT_EQ(a.drawList->Encoding, a.procList->Encoding);
    EXPECT_EQ(a.drawList->Version, a.procList->Version);
    EXPECT_EQ(a.layerTrans.getViewCoordinates(), view);
    EXPECT_EQ(a.RequestString, u"?bl=-50.0%2C0.0&tr=150.0%2C100.0&cw=200&ch=100&unit=M%2FWGS84");
    EXPECT_EQ(a.PrevURLString, u"a.ovsd");
    // The MRL's extra parameter fills the part that has no value.
    EXPECT_EQ(a.procList->getParamDataList(0)->getGuiParts(0)->Value, u"5");
    EXPECT_EQ(s.manager.getLayerDataList(3)->drawList->layerIndex, 2);
    EXPECT_EQ(s.manager.getLayerDataList(3)->procList->dataset->Name, u"c");
}

TEST(NewConnection, LoneDocumentShowsItsDataArea) {
    Stack s;
    MemorySource source;
    source.documents[u"/maps/one.ovsd"] = document(u"one");
    NewConnection connection(s.manager, source, s.sink());
    connection.openDocument(u"/maps/one.ovsd");
    ASSERT_EQ(s.manager.size(), 2);
    EXPECT_EQ(connection.loadLayer(1), std::nullopt);
    EXPECT_EQ(source.fetched.at(0).first, u"file://");
    connection.useDocumentArea(1);
    const mcutil::MutexLock held(s.manager.mutex());
    EXPECT_EQ(static_cast<const Coordinates&>(*s.manager.MRL), Coordinates(10, 20, 30, 40));
    EXPECT_EQ(s.manager.MRL->UNIT_TYPE_STRING, u"M");
    EXPECT_EQ(s.manager.MRL->UNIT_POINT_STRING, u"WGS84");
}

// A malformed number ends the build without failing it: what was read
// before it is installed, and the message comes back. Fetch failures are
// errors, for archives as for documents.
TEST(NewConnection, StoppedBuildsAndFailures) {
    Stack s;
    MemorySource source;
    source.documents[u"bad.ovsd"] = document(u"bad", u"<query name=\"q\"><text name=\"t\" num=\"x\"></text></query>");
    NewConnection connection(s.manager, source, s.sink());
    connection.readRequestList("file://{bad.ovsd;map.ovsa;gone.ovsd}{&bl=0,0&tr=1,1&unit=M/WGS84}");
    const std::optional<std::string> stopped = connection.loadLayer(1);
    ASSERT_TRUE(stopped);
    EXPECT_NE(stopped->find("\"x\""), std::string::npos) << *stopped;
    {
        const mcutil::MutexLock held(s.manager.mutex());
        EXPECT_EQ(s.manager.getLayerDataList(1)->procList->dataset->Name, u"bad");
    }
    EXPECT_THROW(connection.loadLayer(2), mcutil::MapException);
    EXPECT_EQ(source.fetched.size(), 2u);
    EXPECT_THROW(connection.loadLayer(3), mcutil::MapException);
    EXPECT_THROW(connection.loadLayer(4), mcutil::MapException);
}

// A source whose reply arrives when the test says so.
class HeldSource : public DocumentSource {
public:
    QByteArray bytes;
    std::promise<void> asked;
    std::promise<void> reply;

    QByteArray fetch(const DocumentRequest&) override {
        asked.set_value();
        reply.get_future().wait();
        return bytes;
    }
};

// While another thread holds the layer lock (a painter), a layer request
// fetches and builds its document; only the installation waits for the
// lock.
TEST(NewConnection, BuildsWithoutTheLayerLock) {
    Stack s;
    HeldSource source;
    source.bytes = document(u"x", u"</ovsl><svg><g style=\"stroke:#000000\"><polyline points=\"1,1 x,2\"/></g></svg><ovsl>");
    std::promise<void> built;
    // The builder's console line for the malformed polyline comes while it
    // builds.
    NewConnection connection(s.manager, source, mcutil::Console([&built](std::string_view line) {
                                 if (line.find("polyline") != std::string_view::npos) built.set_value();
                             }));
    connection.openDocument(u"x.ovsd");
    std::thread request([&] { connection.loadLayer(1); });
    source.asked.get_future().wait();
    // A painter holds the lock.
    s.manager.mutex().lock();
    source.reply.set_value();
    const bool builtWhileLocked = built.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(builtWhileLocked);
    EXPECT_EQ(s.manager.getLayerDataList(1)->procList->dataset->Name, u"");
    s.manager.mutex().unlock();
    request.join();
    const mcutil::MutexLock held(s.manager.mutex());
    EXPECT_EQ(s.manager.getLayerDataList(1)->procList->dataset->Name, u"x");
}

// A source during whose fetch a newer action rebuilds the stack, as the
// event thread may while a request thread fetches.
class RebuildingSource : public DocumentSource {
public:
    QByteArray bytes;
    std::function<void()> meanwhile;

    QByteArray fetch(const DocumentRequest&) override {
        meanwhile();
        return bytes;
    }
};

// The document went to the layer read before the fetch, which the rebuild
// had released; now it goes to layer i only while that asks for its address.
TEST(NewConnection, ADocumentForAReplacedLayerIsDropped) {
    Stack s;
    RebuildingSource source;
    source.bytes = document(u"old");
    NewConnection connection(s.manager, source, s.sink());
    NewConnection newer(s.manager, source, s.sink());
    const auto nameOfLayer1 = [&s] {
        const mcutil::MutexLock held(s.manager.mutex());
        const LayerDataList* layer = s.manager.getLayerDataList(1);
        return layer != nullptr ? layer->procList->dataset->Name : u"(none)";
    };

    connection.openDocument(u"old.ovsd");
    source.meanwhile = [&newer] { newer.openDocument(u"new.ovsd"); };
    EXPECT_EQ(connection.loadLayer(1), std::nullopt);
    EXPECT_EQ(nameOfLayer1(), u"");

    connection.openDocument(u"old.ovsd");
    source.meanwhile = [&newer] { newer.openDocument(u"old.ovsd"); };
    EXPECT_EQ(connection.loadLayer(1), std::nullopt);
    EXPECT_EQ(nameOfLayer1(), u"old");
}

TEST(FileDocumentSource, ReadsFromTheListsFolder) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("m.ovsd")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    FileDocumentSource files(dir.path());
    EXPECT_EQ(files.pathOf(u"m.ovsd"), file.fileName());
    EXPECT_EQ(files.pathOf(u" file://m.ovsd "), file.fileName());
    EXPECT_EQ(files.pathOf(u"/abs/m.ovsd"), QStringLiteral("/abs/m.ovsd"));
    EXPECT_EQ(files.fetch({.scheme = u"file://", .address = u"m.ovsd"}), QByteArray("bytes"));
    try {
        files.fetch({.scheme = u"file://", .address = u"none.ovsd"});
        ADD_FAILURE() << "no failure";
    } catch (const mcutil::MapException& e) {
        EXPECT_EQ(std::string(e.what()).rfind(dir.filePath(QStringLiteral("none.ovsd")).toStdString() + ": cannot read: ", 0),
                  0u)
            << e.what();
    }
}

}  // namespace

// Whole actions against the map-server program on a loopback port: the
// layers of one action fetched side by side, Stop during stalled transfers,
// and a result that a rebuilt layer stack no longer wants.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/RequestFixture.h"
#include "app/ConnectionControl.h"
#include "app/RequestControl.h"
#include "app/RequestCounter.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"
#include "render/DrawingDataList.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/RequestHistory.h"
#include "render/URLManager.h"
#include "render/XlinkInformation.h"
#include "app/Main.h"
#include "app/WebPageHost.h"
#include "util/Mutex.h"

namespace {

using namespace requestfixture;

// An MRL file naming the server's Japan layers under a prefix.
QString mrlFile(const QTemporaryDir& dir, const MapServer& server, const std::string& prefix) {
    std::string text = server.get("/mrl/japan.mrl");
    text = std::regex_replace(text, std::regex("/map/"), prefix + "/map/");
    const QString path = dir.filePath("japan.mrl");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.data(), static_cast<qsizetype>(text.size()));
    return "file://" + path;
}

// A host page that records the pages it is asked to open.
class FakeHostPage : public WebPageHost {
public:
    std::optional<std::string> getParameter(const std::string&) const override { return std::nullopt; }
    std::string getDocumentBase() const override { return Main::document_base; }
    std::string getCodeBase() const override { return Main::document_base; }
    void showDocument(const std::string& address) override { shown.push_back(address); }
    std::vector<std::string> shown;
};

// The count of requests, token by token: an action finishes once, only when
// its control and every layer request have ended; stopped requests say
// nothing; a token ends only once.
TEST(RequestCounterTest, FinishesOnceWhenTheLastTokenEnds) {
    Recorder recorder;
    int idle = 0;
    RequestCounter counter(recorder, [&] { ++idle; });
    using Report = RequestCounter::Report;

    RequestCounter::Token control = counter.start(Report::Quiet);
    RequestCounter::Token first = counter.start(Report::Progress);
    first.end();
    first.end();
    // The control still starts layers: not finished yet.
    EXPECT_EQ(idle, 0);
    RequestCounter::Token second = counter.start(Report::Progress);
    RequestCounter::Token stopped = counter.start(Report::Progress);
    control.end();
    stopped.endSilently();
    EXPECT_EQ(idle, 0);
    second.end();
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(recorder.count("progressStart"), 3);
    EXPECT_EQ(recorder.count("progressEnd"), 2);
    EXPECT_EQ(recorder.count("status", "Process finished."), 1);

    // Stopped last: the panel shows Stop itself, nothing is finished.
    counter.start(Report::Progress).endSilently();
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(counter.count(), 0);

    // A new action does not reset the count of an older one still running.
    RequestCounter::Token older = counter.start(Report::Progress);
    {
        RequestCounter::Token newer = counter.start(Report::Progress);
    }
    EXPECT_EQ(counter.count(), 1);
    EXPECT_EQ(idle, 1);
    older.end();
    EXPECT_EQ(idle, 2);
    EXPECT_EQ(counter.count(), 0);
}

TEST(RequestTest, ActionFetchesItsLayersSideBySideAndFinishesOnce) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    // Every reply comes 300 ms late, so that all are asked for before the
    // first one ends, even on a slow machine.
    auto control = connect(panel, server.url("/delay/300/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));

    const int layers = 7;
    EXPECT_EQ(panel.recorder.count("progressStart"), layers);
    EXPECT_EQ(panel.recorder.count("progressEnd"), layers);
    EXPECT_EQ(panel.recorder.count("connectSuccess"), layers);
    EXPECT_EQ(panel.recorder.count("error"), 0);
    // All started before the first ended: side by side, not one by one.
    EXPECT_EQ(panel.recorder.mostOpen(), layers);
    EXPECT_EQ(filledLayers(panel), layers);
    // "Process finished." once, after the last step ended.
    std::vector<Recorder::Call> calls = panel.recorder.calls();
    ASSERT_EQ(panel.recorder.count("status", "Process finished."), 1);
    auto last = std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) { return c.name == "progressEnd"; });
    auto finished = std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) { return c.text == "Process finished."; });
    EXPECT_LT(finished - calls.rbegin(), last - calls.rbegin());
    ASSERT_NE(control->history(), nullptr);
    EXPECT_EQ(panel.urls.getPresent(), control->history());

    // A scroll asks each layer for the new view in the drawing form, after
    // one repaint with the data held.
    auto scroll = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_SCROLL);
    scroll->setShift(Point(300, 0));
    scroll->start();
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_EQ(panel.repaints.load(), 1);
    EXPECT_EQ(panel.recorder.count("status", "Process finished."), 2);
    EXPECT_EQ(panel.recorder.count("error"), 0);
    const std::string log = server.get("/log");
    const std::regex drawing("/map/[a-z]+\\.ovs[ad]\\?req=drawing&bl=");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), drawing), std::sregex_iterator()), layers);
    EXPECT_EQ(filledLayers(panel), layers);

    // Inputs that make no view fail before any request.
    auto bad = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_ZOOM_IN);
    bad->start();
    ASSERT_TRUE(panel.counter.waitIdle(5s));
    EXPECT_EQ(panel.recorder.count("error", "Invalid Centering Parameters."), 1);
    EXPECT_EQ(panel.recorder.count("progressStart"), 2 * layers);
}

TEST(RequestTest, AZoomAreaLargerThanTheCanvasAsksForTheWiderView) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    auto control = connect(panel, server.url("/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    // Zooming out about a point (the wheel does so): a pixel rectangle of
    // twice the 400 by 300 canvas. The layers' data cover less than that
    // view, so every layer is asked again.
    auto out = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_ZOOM_AREA);
    out->setZoomArea(Coordinates(-100.0, 450.0, 700.0, -150.0));
    out->start();
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_EQ(panel.recorder.count("error"), 0);
    const std::string log = server.get("/log");
    const std::regex drawing("/map/[a-z]+\\.ovs[ad]\\?req=drawing&bl=");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), drawing), std::sregex_iterator()), 7);
}

TEST(RequestTest, StopEndsStalledTransfersPromptlyAndSilently) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    QTemporaryDir dir;
    FakePanel panel;
    auto control = connect(panel, mrlFile(dir, server, "/fault/stall").toStdString());
    ASSERT_TRUE(panel.recorder.waitFor("status", "Hostに接続中", 7, 10s));
    std::this_thread::sleep_for(300ms);  // into the stalled bodies

    const auto stopped = Clock::now();
    control->stopRequest();
    ASSERT_TRUE(panel.counter.waitIdle(2s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped);
    EXPECT_LT(took.count(), 1000) << "Stop took " << took.count() << " ms";
    RecordProperty("stop_ms", static_cast<int>(took.count()));
    EXPECT_EQ(panel.counter.count(), 0);
    for (const char* name : {"progressEnd", "connectSuccess", "connectFailure", "error"}) {
        EXPECT_EQ(panel.recorder.count(name), 0) << name;
    }
    EXPECT_EQ(panel.recorder.count("status", "Process finished."), 0);
    EXPECT_EQ(filledLayers(panel), 0);
}

TEST(RequestTest, ResultForARebuiltStackIsDroppedAndItsStepEnds) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    const std::string mrl = server.get("/mrl/japan.mrl");
    // As the first layer request goes out, another action rebuilds the stack
    // from the same list: the same addresses, other layers.
    std::once_flag rebuilt;
    panel.recorder.hook = [&](const Recorder::Call& call) {
        if (call.text != "Hostに接続中") return;
        std::call_once(rebuilt, [&] {
            std::istringstream stream(mrl);
            const mcutil::MutexLock held(panel.layers.mutex());
            panel.layers.resetLayerData();
            panel.layers.readMRLInformation(stream);
        });
    };
    auto control = connect(panel, server.url("/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));

    // Each request was made before the rebuild: all 7 are dropped, each
    // step still ends, and the action still finishes.
    EXPECT_EQ(panel.recorder.count("progressStart"), 7);
    EXPECT_EQ(panel.recorder.count("progressEnd"), 7);
    EXPECT_EQ(panel.recorder.count("connectSuccess"), 0);
    EXPECT_EQ(panel.recorder.count("status", "Process finished."), 1);
    EXPECT_EQ(filledLayers(panel), 0);
}

// Queries, parameters, reloads, history replays and hyperlinks each reach
// the server with their request strings. The blocks a dialog hands over are
// copied when they are set: a reply that replaces the layer's lists right
// after takes nothing from the request.
TEST(RequestTypes, EachTypeSendsItsRequestString) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    Main::IsEmbedded = false;
    FakePanel panel;
    connect(panel, server.url("/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    const int capitals = layerNamed(panel, "capitals");
    ASSERT_GT(capitals, 0);
    size_t seen = requestsSince(server, 0).size();
    const int entries = panel.urls.size();

    // Query: sent with the copy, whose keyword is shown encoded; the
    // answer's block (the keyword as the server read it) is the layer's.
    panel.action(RequestControl::TYPE_REQUEST_QUERY, [&](RequestControl& c) {
        const mcutil::MutexLock held(panel.layers.mutex());
        LayerDataList& layer = *panel.layers.getLayerDataList(capitals);
        QueryDataList& block = *layer.procList->getQueryDataList(0);
        block.getGuiParts(0)->setValueWithMakeRequest(std::u16string(u"東京"));
        c.setCurrentProcessList(*layer.procList);
        c.setCurrentQueryDataList(block);
        layer.setProcessList(std::make_unique<ProcessList>());
    });
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    std::vector<std::string> sent = requestsSince(server, seen);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::regex_match(sent[0], std::regex("GET /map/capitals\\.ovsd\\?req=query\\.search&bl=[0-9.]+%2C[0-9.]+"
                                                     "&tr=[0-9.]+%2C[0-9.]+&cw=400&ch=300&unit=D%2FWGS84"
                                                     "&keyword=%93%8C%8B%9E")))
        << sent[0];
    EXPECT_EQ(panel.urls.size(), entries);
    {
        const mcutil::MutexLock held(panel.layers.mutex());
        const QueryDataList* block = panel.layers.getLayerDataList(capitals)->procList->getQueryDataList(0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->getGuiParts(0)->Value, u"東京");
    }
    seen += sent.size();

    // Parameters: the dialog's own copy of the block is what is sent, with a
    // history entry that keeps the layer's parameter string.
    panel.action(RequestControl::TYPE_REQUEST_PARAM, [&](RequestControl& c) {
        const mcutil::MutexLock held(panel.layers.mutex());
        LayerDataList& layer = *panel.layers.getLayerDataList(capitals);
        QueryDataList copy(*layer.procList->getParamDataList(0));
        copy.getGuiParts(0)->setValueWithMakeRequest(std::u16string(u"romaji"));
        c.setCurrentProcessList(*layer.procList);
        c.setCurrentQueryDataList(copy);
    });
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    sent = requestsSince(server, seen);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(matching(sent, "^GET /map/capitals\\.ovsd\\?req=drawing&bl=.*&unit=D%2FWGS84&names=romaji$"), 1) << sent[0];
    ASSERT_EQ(panel.urls.size(), entries + 1);
    EXPECT_EQ(panel.urls.getPresent()->getParamRequestString(capitals - 1), u"&names=romaji");
    seen += sent.size();

    // Reload: every map layer for its own view, no history entry.
    panel.action(RequestControl::TYPE_REQUEST_RELOAD);
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    sent = requestsSince(server, seen);
    EXPECT_EQ(matching(sent, "^GET /map/[a-z]+\\.ovs[ad]\\?req=drawing&bl="), 7);
    EXPECT_EQ(matching(sent, "capitals.*&names=romaji$"), 1);
    EXPECT_EQ(panel.urls.size(), entries + 1);
    seen += sent.size();

    // Back: the entry of the new connection is asked for again, with its
    // request string and without the parameters set since; no new entry.
    std::shared_ptr<RequestHistory> back = panel.urls.getPrevious();
    ASSERT_NE(back, nullptr);
    panel.action(RequestControl::TYPE_REQUEST_HISTORY, [&](RequestControl& c) { c.setRequestHistory(back); });
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    sent = requestsSince(server, seen);
    const std::string first = QString::fromStdU16String(back->getRequestString()).toStdString();
    ASSERT_EQ(first.rfind("?bl=", 0), 0u) << first;
    EXPECT_EQ(static_cast<int>(sent.size()), 7);
    for (const std::string& line : sent) {
        EXPECT_NE(line.find(first), std::string::npos) << line;
        EXPECT_EQ(line.find("names="), std::string::npos) << line;
    }
    EXPECT_EQ(panel.urls.size(), entries + 1);
    seen += sent.size();
    panel.action(RequestControl::TYPE_REQUEST_HISTORY);
    ASSERT_TRUE(panel.counter.waitIdle(5s));
    EXPECT_EQ(panel.recorder.count("error", "Error!! Invalid URL History Data."), 1);

    // A map hyperlink: the layers become the link's, asked for the MRL's
    // area, with a new history entry.
    XlinkInformation link;
    link.xlinkhref = u16(server.url("/map/islands.ovsd"));
    panel.action(RequestControl::TYPE_REQUEST_HYPERLINK, [&](RequestControl& c) { c.setXlinkInformation(link); });
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    sent = requestsSince(server, seen);
    EXPECT_EQ(sent, std::vector<std::string>{"GET /map/islands.ovsd" + first});
    EXPECT_EQ(panel.layers.size(), 2);
    EXPECT_EQ(filledLayers(panel), 1);
    EXPECT_EQ(panel.urls.size(), entries + 1);
    // The query's answer carries a server message, shown after the layer
    // was updated.
    std::vector<std::string> errors;
    for (const Recorder::Call& call : panel.recorder.calls()) {
        if (call.name == "error") errors.push_back(call.text);
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"[ Server Message ]  \"「東京」: 1件 (東京・東京都)\"",
                                                "Error!! Invalid URL History Data."}));
}

// An upload posts the block's request string as body lines to the layer's
// address and reads no reply: the layer keeps its lists, nothing is added to
// the history.
TEST(RequestTypes, UploadPostsTheBlockAndReadsNoReply) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    connect(panel, server.url("/mrl/board.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    const int board = layerNamed(panel, "board.ovsd");
    ASSERT_GT(board, 0);
    const size_t seen = requestsSince(server, 0).size();
    const int entries = panel.urls.size();
    const DrawingDataList* drawing = nullptr;
    const QByteArray package("PK\x03\x04 a drawing");
    panel.action(RequestControl::TYPE_REQUEST_UPLOAD_DRAWING_DATA, [&](RequestControl& c) {
        const mcutil::MutexLock held(panel.layers.mutex());
        LayerDataList& layer = *panel.layers.getLayerDataList(board);
        drawing = layer.drawList.get();
        QueryDataList block(*layer.procList->getQueryDataList(0));
        block.getGuiParts(0)->setValueWithMakeRequest(std::u16string(u"太郎"));
        block.getGuiParts(1)->setValueWithMakeRequest(QString::fromLatin1(package.toBase64()).toStdU16String());
        c.setUploadInfo(*layer.procList, block);
    });
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    const std::vector<std::string> sent = requestsSince(server, seen);
    ASSERT_EQ(sent.size(), 1u);
    const std::regex post("POST (/board/board\\.ovsd\\?req=query\\.post&bl=[^&]+&tr=[^&]+&cw=400&ch=300&unit=D%2FWGS84"
                          "&author=%91%BE%98%59&drawing=[^&]+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(sent[0], m, post)) << sent[0];
    const std::string log = server.get("/log");
    // The body: the address, then the request string's pieces as lines.
    const std::string address = "http://" + server.host + m[1].str();
    const std::string lines = QString::fromStdString(address.substr(address.find('?') + 1)).replace("&", "&\r").toStdString();
    EXPECT_NE(log.find("\n\n" + address + lines + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(server.get("/board/latest.ovsa"), package.toStdString());
    EXPECT_EQ(panel.recorder.count("error"), 0);
    EXPECT_EQ(panel.urls.size(), entries);
    const mcutil::MutexLock held(panel.layers.mutex());
    EXPECT_EQ(panel.layers.getLayerDataList(board)->drawList.get(), drawing);
}

// Links and addresses that leave a layer blank, as the client has always
// treated them, and a link to a page that is not a map.
TEST(RequestTypes, HyperlinksToPagesAndBlankLayers) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    Main::IsEmbedded = false;
    FakePanel panel;
    connect(panel, server.url("/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    const int coast = layerNamed(panel, "coast");
    const auto groups = [&] {
        const mcutil::MutexLock held(panel.layers.mutex());
        return panel.layers.getLayerDataList(coast)->drawList->groups.size();
    };
    const size_t before = groups();
    ASSERT_GT(before, 0u);
    size_t seen = requestsSince(server, 0).size();

    // Standalone, a page link asks for the map again; the layer shows the
    // answer once, not appended to what it held.
    XlinkInformation page;
    page.xlinkhref = u"about.html";
    panel.action(RequestControl::TYPE_REQUEST_HYPERLINK, [&](RequestControl& c) { c.setXlinkInformation(page); });
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    std::vector<std::string> sent = requestsSince(server, seen);
    EXPECT_EQ(matching(sent, "^GET /map/[a-z]+\\.ovs[ad]\\?bl="), 7);
    EXPECT_EQ(groups(), before);
    seen += sent.size();

    // Embedded, it opens the page beside the map, resolved against the host
    // page, and asks for nothing.
    Main::IsEmbedded = true;
    Main::document_base = server.url("/host/japan.html");
    auto host = std::make_unique<FakeHostPage>();
    FakeHostPage* shown = host.get();
    Main::Parent = std::move(host);
    panel.action(RequestControl::TYPE_REQUEST_HYPERLINK, [&](RequestControl& c) { c.setXlinkInformation(page); });
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_EQ(shown->shown, std::vector<std::string>{server.url("/host/about.html")});
    EXPECT_TRUE(requestsSince(server, seen).empty());
    EXPECT_EQ(panel.recorder.count("connectSuccess"), 7 + 7 + 1);
    Main::Parent.reset();
    Main::IsEmbedded = false;

    // A ".ovsa2" link is a map link: the layers become the link's, but such
    // an address is never requested, so the map is blank.
    XlinkInformation ovsa2;
    ovsa2.xlinkhref = u16(server.url("/map/coast.ovsa2"));
    const int started = panel.recorder.count("progressStart");
    panel.action(RequestControl::TYPE_REQUEST_HYPERLINK, [&](RequestControl& c) { c.setXlinkInformation(ovsa2); });
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_TRUE(requestsSince(server, seen).empty());
    EXPECT_EQ(panel.layers.size(), 2);
    EXPECT_EQ(panel.recorder.count("progressStart"), started + 1);
    EXPECT_EQ(filledLayers(panel), 0);

    // A "BaseMap" entry is never requested; a ".zip" layer is, but without
    // the request string.
    QTemporaryDir dir;
    const QString mrl = dir.filePath("blank.mrl");
    QFile file(mrl);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString::fromStdString("http://{" + server.host + "/map/coast.zip; " + server.host +
                                      "/map/BaseMap}{&bl=128.0,30.0&tr=146.0,46.0&unit=D/WGS84}\n")
                   .toUtf8());
    file.close();
    connect(panel, "file://" + mrl.toStdString());
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    sent = requestsSince(server, seen);
    EXPECT_EQ(sent, std::vector<std::string>{"GET /map/coast.zip"});
    EXPECT_EQ(filledLayers(panel), 1);
    EXPECT_EQ(panel.recorder.count("error"), 0);
}

// The view changes ask the layers that need new data in the drawing form
// for the new view; an auto-resize asks every layer. (The sample
// documents' zoom-in threshold of 2 shrinks their zoom-in rectangle to its
// centre, so zooming in never needs new data from them.)
TEST(RequestTypes, ViewChangesSendTheDrawingForm) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    connect(panel, server.url("/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    struct Case {
        int type;
        std::function<void(RequestControl&)> set;
        int atLeast;
    };
    using RC = RequestControl;
    const std::vector<Case> cases = {
        {RC::TYPE_REQUEST_ZOOM_OUT, [](RC& c) { c.setZoomRatio(4, 1); }, 1},
        {RC::TYPE_REQUEST_ZOOM_IN, [](RC& c) { c.setZoomRatio(1, 4); }, 0},
        {RC::TYPE_REQUEST_CENTERING, [](RC& c) { c.setZoomRatio(1, 1); }, 0},
        {RC::TYPE_REQUEST_ZOOM_AREA, [](RC& c) { c.setZoomArea(Coordinates(180, 165, 220, 135)); }, 0},
        {RC::TYPE_REQUEST_AUTORESIZE, [](RC& c) { c.setZoomRatio(400, 400); }, 7},
    };
    size_t seen = requestsSince(server, 0).size();
    const int entries = panel.urls.size();
    int finished = panel.recorder.count("status", "Process finished.");
    bool someAskedNothing = false;
    for (const Case& k : cases) {
        panel.action(k.type, k.set);
        ASSERT_TRUE(panel.counter.waitIdle(30s));
        const std::vector<std::string> sent = requestsSince(server, seen);
        // Every action finishes, also one that only painted the data held.
        EXPECT_EQ(panel.recorder.count("status", "Process finished."), ++finished) << k.type;
        someAskedNothing = someAskedNothing || sent.empty();
        EXPECT_GE(static_cast<int>(sent.size()), k.atLeast) << k.type;
        EXPECT_EQ(matching(sent, "^GET /map/[a-z]+\\.ovs[ad]\\?req=drawing&bl=[0-9.]+%2C[0-9.]+&tr=[0-9.]+%2C[0-9.]+"
                                 "&cw=400&ch=300&unit=D%2FWGS84$"),
                  static_cast<int>(sent.size()))
            << k.type;
        seen += sent.size();
    }
    EXPECT_EQ(panel.urls.size(), entries + static_cast<int>(cases.size()));
    EXPECT_EQ(panel.recorder.count("error"), 0);
    EXPECT_TRUE(someAskedNothing) << "a view the layers' data covers";
}

}  // namespace

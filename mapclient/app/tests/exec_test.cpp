// The exec chain end to end against the map-server program: each behaviour
// of a document's exec entries, chains of several steps, pauses and Stop,
// and Exit while requests run.
#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/Main.h"
#include "app/RequestControl.h"
#include "app/tests/RequestFixture.h"
#include "render/ExecData.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "util/Mutex.h"

namespace {

using namespace requestfixture;

struct Expected {
    std::string pattern;
    int count;
};

struct ExecCase {
    const char* document;
    // Map layers after the chain ended.
    int layers;
    // The runs the panel started.
    int runs;
    std::vector<Expected> requests;
    // New history entries after the connection's.
    int entries = 0;
    std::vector<std::string> statuses = {};
};

// The area-of-view form of a request string, the one of a new map, and the
// form an added layer is asked with.
const std::string kDrawing = "\\?req=drawing&bl=";
const std::string kNew = "\\?bl=";

void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.document; }

class ExecDocuments : public ::testing::TestWithParam<ExecCase> {};

// Each exec document of the server, opened as a map request list (the exec
// document and the land-and-sea picture): the requests its chain makes, and
// the layers it leaves.
TEST_P(ExecDocuments, RunAsTheirEntriesSay) {
    const ExecCase& c = GetParam();
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    Main::document_base = "";
    FakePanel panel;
    connect(panel, server.url("/mrl/exec-" + std::string(c.document) + ".mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(60s));
    const std::vector<std::string> sent = requestsSince(server, 3);
    std::string all;
    for (const std::string& line : sent) all += line + "\n";
    for (const Expected& e : c.requests) {
        EXPECT_EQ(matching(sent, e.pattern), e.count) << e.pattern << "\n" << all;
    }
    int expected = 0;
    for (const Expected& e : c.requests) expected += e.count;
    EXPECT_EQ(static_cast<int>(sent.size()), expected) << all;
    EXPECT_EQ(panel.layers.size() - 1, c.layers);
    EXPECT_EQ(panel.execRuns.load(), c.runs);
    EXPECT_EQ(panel.urls.size(), 1 + c.entries);
    for (const std::string& status : c.statuses) {
        EXPECT_EQ(panel.recorder.count("status", status), 1) << status;
    }
    EXPECT_EQ(panel.recorder.count("error"), 0);
    EXPECT_EQ(panel.counter.count(), 0);
    // The chain ended: after its requests, the status bar's last word (said
    // just after the count dropped) is the finish. (A run without requests
    // says nothing more after its pause.)
    if (expected == 0) return;
    auto lastStatus = [&] {
        std::string last;
        for (const Recorder::Call& call : panel.recorder.calls()) {
            if (call.name == "status") last = call.text;
        }
        return last;
    };
    const auto until = Clock::now() + 5s;
    while (lastStatus() != "Process finished." && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(lastStatus(), "Process finished.");
}

INSTANTIATE_TEST_SUITE_P(
    Chain, ExecDocuments,
    ::testing::Values(
        // Stay asks for the document again for its view, three times, then
        // the fourth answer has no entries.
        ExecCase{"stay", 2, 3, {{"^GET /exec/stay\\.ovsd" + kDrawing, 3}}},
        // Stay with an area asks for every map layer for that area.
        ExecCase{"stay-area", 2, 3, {{"^GET /exec/stay-area\\.ovsd\\?bl=13", 3}, {"^GET /map/landsea\\.ovsa\\?bl=13", 3}}},
        // Replace_all: one layer, the target, for the entry's area.
        ExecCase{"replace-all", 1, 1, {{"^GET /map/islands\\.ovsd\\?bl=12", 1}}},
        // An all-zero area keeps the source layer's view.
        ExecCase{"replace-all-zero", 1, 1, {{"^GET /map/islands\\.ovsd" + kNew, 1}}},
        // A layer list: the list's layers, with a history entry for the area.
        ExecCase{"replace-all-list",
                 3,
                 1,
                 {{"^GET /map/landsea\\.ovsa" + kNew, 1},
                  {"^GET /map/islands\\.ovsd" + kNew, 1},
                  {"^GET /map/capitals\\.ovsd" + kNew, 1}},
                 1},
        // Pause 1 s, reload: three times, then the chain ends.
        ExecCase{"reload", 2, 3, {{"^GET /exec/reload\\.ovsd" + kDrawing, 3}}, 0, {}},
        // Add appends a layer and asks for it for the source layer's view.
        ExecCase{"add", 3, 1, {{"^GET /map/rivers\\.ovsd" + kNew, 1}}},
        // Of three targets, one empty, two layers are added.
        ExecCase{"add-list", 4, 1, {{"^GET /map/borders\\.ovsd" + kNew, 1}, {"^GET /map/capitals\\.ovsd" + kNew, 1}}},
        // Auto and delete are skipped; the add after them runs.
        ExecCase{"skipped", 3, 1, {{"^GET /map/capitals\\.ovsd" + kNew, 1}}},
        // Replace asks for the source layer again for the entry's area, never
        // the entry's target: three steps, then an answer without entries.
        ExecCase{"chain-3", 2, 3, {{"^GET /exec/chain-3\\.ovsd" + kNew, 3}}},
        // Pause 3 s, then the same document for Shikoku, which ends the chain.
        ExecCase{"pause-replace",
                 2,
                 1,
                 {{"^GET /exec/pause-replace\\.ovsd" + kNew, 1}},
                 0,
                 {"リクエスト待機中( 1秒)", "リクエスト待機中( 2秒)", "リクエスト待機中( 3秒)"}},
        // A pause alone ends the chain after it.
        ExecCase{"pause-only", 2, 1, {}, 0, {"リクエスト待機中( 1秒)", "リクエスト待機中( 2秒)"}}),
    [](const ::testing::TestParamInfo<ExecCase>& info) {
        std::string name = info.param.document;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

ExecData pauseEntry(int seconds) {
    ExecData e;
    e.TYPE_EXEC = ExecData::EXEC_PAUSE;
    e.Time = seconds;
    return e;
}

ExecData accessEntry(const char* behavior, const std::string& target, const Coordinates& area = {}) {
    ExecData e;
    e.TYPE_EXEC = ExecData::EXEC_ACCESS;
    e.setBehavior(QString::fromLatin1(behavior).toStdU16String());
    if (!target.empty()) e.setXlink(u16(target));
    e.CommonCoord = area;
    return e;
}

// A connection to the Japan map whose layer `name` then holds entries as
// exec entries; returns that layer's index.
int withEntries(FakePanel& panel, const MapServer& server, const std::string& name, std::vector<ExecData> entries) {
    connect(panel, server.url("/mrl/japan.mrl"));
    if (!panel.counter.waitIdle(30s)) return -1;
    const int index = layerNamed(panel, name);
    const mcutil::MutexLock held(panel.layers.mutex());
    ProcessList& list = *panel.layers.getLayerDataList(index)->procList;
    for (ExecData& e : entries) list.addExecData() = std::move(e);
    return index;
}

// Pause, then replace: the waiting text each second, then the source layer
// for the entry's area. The add after them still runs although the replace's
// answer replaced the list the entries came from, and a replace_all to an
// archive leaves its layer blank.
TEST(ExecRun, PauseReplaceAddAndAnArchiveTarget) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    const Coordinates kyushu(129.3, 30.9, 132.2, 34.0);
    const int islands =
        withEntries(panel, server, "islands",
                    {pauseEntry(2), accessEntry("replace", server.url("/map/coast.ovsd"), kyushu), pauseEntry(1),
                     accessEntry("add", server.url("/map/rivers.ovsd")), pauseEntry(1),
                     accessEntry("replace_all", server.url("/map/coast.zip"), kyushu)});
    ASSERT_GT(islands, 0);
    const size_t seen = requestsSince(server, 0).size();
    const auto started = Clock::now();
    ASSERT_NE(RequestControl::startExec(panel, islands), nullptr);
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_GE(Clock::now() - started, 4s);
    const std::vector<std::string> sent = requestsSince(server, seen);
    ASSERT_EQ(sent.size(), 2u);
    // The entry's area widened to the canvas: its south and north edges.
    EXPECT_TRUE(std::regex_match(sent[0], std::regex("GET /map/islands\\.ovsd\\?bl=[0-9.]+%2C30\\.9&tr=[0-9.]+%2C34\\.0.*")))
        << sent[0];
    EXPECT_EQ(matching({sent[1]}, "^GET /map/rivers\\.ovsd\\?bl="), 1) << sent[1];
    EXPECT_EQ(panel.recorder.count("status", "リクエスト待機中( 1秒)"), 3);
    EXPECT_EQ(panel.recorder.count("status", "リクエスト待機中( 2秒)"), 1);
    // The replace_all ran last: one layer, the archive, never asked for.
    ASSERT_EQ(panel.layers.size(), 2);
    EXPECT_EQ(layerNamed(panel, "coast.zip"), 1);
    EXPECT_EQ(filledLayers(panel), 0);
    EXPECT_EQ(panel.recorder.count("error"), 0);
}

// Stop during a pause ends the run at once and silently; a pause longer
// than an hour is refused with a message and asks for nothing.
TEST(ExecRun, StopWakesAPauseAndLongPausesAreRefused) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    const int islands =
        withEntries(panel, server, "islands", {pauseEntry(30), accessEntry("add", server.url("/map/rivers.ovsd"))});
    ASSERT_GT(islands, 0);
    const size_t seen = requestsSince(server, 0).size();
    const int calls = static_cast<int>(panel.recorder.calls().size());
    auto control = RequestControl::startExec(panel, islands);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(panel.recorder.waitFor("status", "リクエスト待機中( 1秒)", 1, 5s));
    const auto stopped = Clock::now();
    control->stopRequest();
    ASSERT_TRUE(panel.counter.waitIdle(2s));
    EXPECT_LT(Clock::now() - stopped, 1s);
    EXPECT_TRUE(requestsSince(server, seen).empty());
    // progressInitializer and the one waiting text, nothing after.
    EXPECT_EQ(static_cast<int>(panel.recorder.calls().size()), calls + 2);
    EXPECT_EQ(panel.layers.size(), 8);

    {
        const mcutil::MutexLock held(panel.layers.mutex());
        panel.layers.getLayerDataList(islands)->procList->addExecData() = pauseEntry(3601);
    }
    ASSERT_NE(RequestControl::startExec(panel, islands), nullptr);
    ASSERT_TRUE(panel.counter.waitIdle(5s));
    EXPECT_EQ(panel.recorder.count("error",
                                   "pause time = 3601: an exec entry may pause for at most an hour (3600 seconds); "
                                   "the rest of the exec list is not run"),
              1);
    EXPECT_EQ(panel.recorder.count("connectFailure"), 1);
    EXPECT_EQ(panel.recorder.count("status", "リクエスト待機中( 1秒)"), 1);
    EXPECT_TRUE(requestsSince(server, seen).empty());
}

// An add of twelve stalled layers has at most eight in flight; add
// requests are not stopped by Stop, but Exit stops them and a pausing run,
// and joins every thread, promptly and silently.
TEST(ExecRun, AddIsCappedAndExitStopsEverything) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    ExecData add = accessEntry("add", "");
    for (int i = 0; i < 12; ++i) add.addLayer(u16(server.url("/fault/stall/map/rivers.ovsd")));
    const int islands = withEntries(panel, server, "islands", {add});
    const int coast = layerNamed(panel, "coast");
    ASSERT_GT(islands, 0);
    {
        const mcutil::MutexLock held(panel.layers.mutex());
        panel.layers.getLayerDataList(coast)->procList->addExecData() = pauseEntry(60);
    }
    const int started = panel.recorder.count("progressStart");
    ASSERT_NE(RequestControl::startExec(panel, islands), nullptr);
    auto pausing = RequestControl::startExec(panel, coast);
    ASSERT_NE(pausing, nullptr);
    ASSERT_TRUE(panel.recorder.waitFor("status", "Hostに接続中", 7 + 8, 10s));
    ASSERT_TRUE(panel.recorder.waitFor("status", "リクエスト待機中( 1秒)", 1, 5s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(panel.recorder.count("progressStart"), started + 8);
    // Stop reaches the pausing run, the newest; the add requests and the
    // run waiting to start the rest go on.
    pausing->stopRequest();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(panel.counter.count(), 1 + 8);

    const int ended = panel.recorder.count("progressEnd");
    const auto exit = Clock::now();
    EXPECT_TRUE(panel.counter.stopAll(2s));
    EXPECT_LT(Clock::now() - exit, 1s);
    EXPECT_EQ(panel.counter.count(), 0);
    EXPECT_EQ(panel.recorder.count("progressStart"), started + 8);
    EXPECT_EQ(panel.recorder.count("progressEnd"), ended);
    EXPECT_EQ(panel.recorder.count("error"), 0);
    EXPECT_EQ(panel.recorder.count("status", "Process finished."), 1);
    // Closed: nothing starts any more.
    panel.action(RequestControl::TYPE_REQUEST_RELOAD);
    EXPECT_EQ(panel.counter.count(), 0);
    EXPECT_EQ(panel.recorder.count("progressStart"), started + 8);
}

}  // namespace

// Reload after a new connection was stopped while its layers were still
// loading: the layers have no view of their own yet.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/RequestFixture.h"
#include "app/Main.h"
#include "app/RequestControl.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/RequestHistory.h"
#include "render/URLManager.h"
#include "util/Mutex.h"

namespace {

using namespace requestfixture;

TEST(StopThenReload, AsksEveryLayerForTheViewTheStoppedConnectionMeant) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    Main::IsEmbedded = false;
    FakePanel panel;
    // The list comes at once, its layers late.
    std::string list = server.get("/mrl/japan.mrl");
    list = std::regex_replace(list, std::regex("/map/"), "/delay/4000/map/");
    QTemporaryDir dir;
    const QString path = dir.filePath("japan.mrl");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list.data(), static_cast<qsizetype>(list.size()));
    }
    connect(panel, "file://" + path.toStdString());
    ASSERT_TRUE(panel.recorder.waitFor("status", "Hostに接続中", 7, 10s));
    std::this_thread::sleep_for(300ms);
    panel.stop();
    ASSERT_TRUE(panel.counter.waitIdle(5s));
    ASSERT_EQ(filledLayers(panel), 0);
    const std::shared_ptr<RequestHistory> present = panel.urls.getPresent();
    ASSERT_NE(present, nullptr);
    const size_t seen = requestsSince(server, 0).size();

    panel.action(RequestControl::TYPE_REQUEST_RELOAD);
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    const std::vector<std::string> sent = requestsSince(server, seen);
    EXPECT_EQ(sent.size(), 7u);
    EXPECT_EQ(matching(sent, "bl=0\\.0%2C0\\.0"), 0) << "no request for an area of nothing";
    // The area is the one the new connection asked for first.
    const std::string first = QString::fromStdU16String(present->getRequestString()).toStdString();
    std::smatch area;
    ASSERT_TRUE(std::regex_search(first, area, std::regex("bl=[^&]+&tr=[^&]+"))) << first;
    EXPECT_EQ(matching(sent, std::regex_replace(area.str(), std::regex("[.]"), "\\.")), 7) << first;
    EXPECT_EQ(panel.recorder.count("error"), 0);
    EXPECT_EQ(filledLayers(panel), 7);
    // The layers show that view, as after a connection that was not stopped.
    const mcutil::MutexLock held(panel.layers.mutex());
    for (int i = 1; i < panel.layers.size(); ++i) {
        EXPECT_EQ(panel.layers.getLayerDataList(i)->layerTrans.getViewCoordinates(), present->getViewCoordinates())
            << "layer " << i;
    }
}

}  // namespace

namespace {

using namespace requestfixture;

// Layers made from a list, never asked for: there is no view anywhere, and
// a reload sends nothing rather than an area of nothing.
TEST(StopThenReload, WithoutAnyViewNothingIsSent) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    {
        std::istringstream list(server.get("/mrl/japan.mrl"));
        const mcutil::MutexLock held(panel.layers.mutex());
        panel.layers.readMRLInformation(list);
        ASSERT_GT(panel.layers.size(), 1);
    }
    const size_t seen = requestsSince(server, 0).size();
    panel.action(RequestControl::TYPE_REQUEST_RELOAD);
    ASSERT_TRUE(panel.counter.waitIdle(10s));
    EXPECT_EQ(requestsSince(server, seen), std::vector<std::string>{});
    EXPECT_EQ(panel.recorder.count("error"), 0);
}

}  // namespace

// A new connection of the embedded client: no request list is fetched; the
// layers come from the MRL that the start-up filled from the host page's
// parameters, and each asks map-server for its document in the common view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Main.h"
#include "app/tests/RequestFixture.h"
#include "render/MRLInformation.h"

namespace {

using namespace requestfixture;

// The MRL as the embedded start fills it from url1.., Common and Unit.
void fillFromPage(FakePanel& panel, const std::vector<std::string>& urls, const std::vector<std::u16string>& common,
                  const std::u16string& unit) {
    const mcutil::MutexLock held(panel.layers.mutex());
    MRLInformation& mrl = *panel.layers.MRL;
    std::string joined;
    for (const std::string& u : urls) joined += (joined.empty() ? "" : ",") + u;
    if (!joined.empty()) {
        mrl.Protocol = u"http://";
        mrl.setURLParameter(QString::fromStdString(joined).toStdU16String());
    }
    for (const std::u16string& part : common) mrl.setCommon(part);
    if (!mrl.isSetCommon() && !unit.empty()) mrl.setUnit(unit);
}

class EmbeddedConnection : public ::testing::Test {
protected:
    void SetUp() override { Main::IsEmbedded = true; }
    void TearDown() override { Main::IsEmbedded = false; }
};

std::vector<std::string> layerAddresses(FakePanel& panel) {
    const mcutil::MutexLock held(panel.layers.mutex());
    std::vector<std::string> out;
    for (int i = 1; i < panel.layers.size(); ++i)
        out.push_back(QString::fromStdU16String(panel.layers.getLayerDataList(i)->URLString).toStdString());
    return out;
}

}  // namespace

TEST_F(EmbeddedConnection, LayersFromThePageAskTheServerInTheCommonView) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    FakePanel panel;
    const std::vector<std::string> urls = {server.url("/map/landsea.ovsa"), server.url("/map/coast.ovsd"),
                                           server.url("/map/capitals.ovsd")};
    fillFromPage(panel, urls, {u"bl=128,30", u"tr=146,46"}, u"D/WGS84");
    const size_t before = requestsSince(server, 0).size();

    panel.action(RequestControl::TYPE_REQUEST_NEW);
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_EQ(panel.recorder.count("error"), 0);
    EXPECT_EQ(panel.recorder.count("status", "Process finished."), 1);
    const std::string host = server.host;
    EXPECT_EQ(layerAddresses(panel), (std::vector<std::string>{host + "/map/landsea.ovsa", host + "/map/coast.ovsd",
                                                               host + "/map/capitals.ovsd"}));
    EXPECT_EQ(filledLayers(panel), 3);
    EXPECT_EQ(panel.urls.size(), 1);

    // Only the three documents are asked for, each in the common area
    // widened to the 400 by 300 canvas (137 +- 32/3 by 30..46), with the
    // page's unit.
    const std::vector<std::string> sent = requestsSince(server, before);
    ASSERT_EQ(sent.size(), 3u);
    const std::string query =
        "\\?bl=126\\.33333333333333%2C30\\.0&tr=147\\.66666666666666%2C46\\.0&cw=400&ch=300&unit=D%2FWGS84$";
    EXPECT_EQ(matching(sent, "^GET /map/landsea\\.ovsa" + query), 1) << sent[0];
    EXPECT_EQ(matching(sent, "^GET /map/coast\\.ovsd" + query), 1);
    EXPECT_EQ(matching(sent, "^GET /map/capitals\\.ovsd" + query), 1);

    // A second connection (the start button after Exit) makes the layers
    // afresh from the same MRL: three again, not six.
    panel.action(RequestControl::TYPE_REQUEST_NEW);
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    EXPECT_EQ(layerAddresses(panel).size(), 3u);
    EXPECT_EQ(requestsSince(server, before).size(), 6u);
    EXPECT_EQ(panel.recorder.count("error"), 0);
}

// A page without addresses or area: the connection runs, asks for nothing
// and fails nothing. Standalone, a connection without a request list does
// nothing at all, even with an MRL at hand.
TEST_F(EmbeddedConnection, WithoutAddressesOrStandaloneNothingIsAsked) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    const size_t before = requestsSince(server, 0).size();
    {
        FakePanel panel;
        fillFromPage(panel, {}, {}, u"D/WGS84");
        panel.action(RequestControl::TYPE_REQUEST_NEW);
        ASSERT_TRUE(panel.counter.waitIdle(30s));
        EXPECT_EQ(panel.recorder.count("error"), 0);
        EXPECT_EQ(panel.recorder.count("connectFailure"), 0);
        EXPECT_TRUE(layerAddresses(panel).empty());
        EXPECT_EQ(panel.urls.size(), 1) << "the connection ran";
    }
    {
        Main::IsEmbedded = false;
        FakePanel panel;
        fillFromPage(panel, {server.url("/map/coast.ovsd")}, {u"bl=128,30", u"tr=146,46"}, {});
        panel.action(RequestControl::TYPE_REQUEST_NEW);
        ASSERT_TRUE(panel.counter.waitIdle(30s));
        EXPECT_EQ(panel.urls.size(), 0);
        EXPECT_TRUE(layerAddresses(panel).empty());
    }
    EXPECT_EQ(requestsSince(server, before).size(), 0u);
}

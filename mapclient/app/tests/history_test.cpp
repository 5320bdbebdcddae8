// Back and Forward against the map-server program: each replay asks every
// layer for the view of the entry it goes to, with that entry's request
// string, and shows that view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/RequestControl.h"
#include "app/tests/RequestFixture.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/RequestHistory.h"
#include "render/URLManager.h"
#include "trans/Geometry.h"
#include "util/Mutex.h"

namespace {

using namespace requestfixture;

// What the map shows after an action: the request string its layers hold
// (one for all of them) and the view of the first map layer.
struct Shown {
    std::string request;
    Coordinates view;
};

Shown shown(FakePanel& panel) {
    const mcutil::MutexLock held(panel.layers.mutex());
    Shown s;
    for (int i = 1; i < panel.layers.size(); ++i) {
        const LayerDataList& layer = *panel.layers.getLayerDataList(i);
        const std::string request = QString::fromStdU16String(layer.RequestString).toStdString();
        if (i == 1) {
            s.request = request;
            s.view = layer.layerTrans.getViewCoordinates();
        }
        EXPECT_EQ(request, s.request) << "layer " << i;
    }
    return s;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Connect, then a zoom area, a move and a zoom about an anchor (the
// centring with a changed size); Back through them to the start and Forward
// to the end. Every replay asks all seven layers with the request string of
// the entry it goes to, and the layers show that entry's view.
TEST(HistoryReplay, BackAndForwardAskForTheViewsOfTheirEntries) {
    MapServer server;
    ASSERT_FALSE(server.host.empty());
    Main::IsEmbedded = false;
    FakePanel panel;
    connect(panel, server.url("/mrl/japan.mrl"));
    ASSERT_TRUE(panel.counter.waitIdle(30s));
    using RC = RequestControl;
    const std::vector<std::function<void()>> actions = {
        [&] { panel.action(RC::TYPE_REQUEST_ZOOM_AREA, [](RC& c) { c.setZoomArea(Coordinates(100, 200, 260, 80)); }); },
        [&] { panel.action(RC::TYPE_REQUEST_SCROLL, [](RC& c) { c.setShift(Point(60, -30)); }); },
        [&] { panel.action(RC::TYPE_REQUEST_CENTERING, [](RC& c) { c.setZoomRatio(4, 3); }); },
    };
    std::vector<Shown> views{shown(panel)};
    size_t seen = requestsSince(server, 0).size();
    bool someAskedNothing = false;
    for (const auto& act : actions) {
        act();
        ASSERT_TRUE(panel.counter.waitIdle(30s));
        views.push_back(shown(panel));
        EXPECT_NE(views.back().request, views[views.size() - 2].request);
        const std::vector<std::string> sent = requestsSince(server, seen);
        seen += sent.size();
        someAskedNothing = someAskedNothing || sent.empty();
        for (const std::string& line : sent) {
            EXPECT_TRUE(endsWith(line, views.back().request)) << line;
        }
    }
    // The case where a replay cannot take its strings from the requests
    // made: the layers' data covered the view.
    EXPECT_TRUE(someAskedNothing);
    const int last = static_cast<int>(views.size()) - 1;
    ASSERT_EQ(panel.urls.size(), last + 1);
    ASSERT_EQ(panel.urls.getPresentIndex(), last);

    // The entries the replays go to, in order: back to the start, then
    // forward to the end.
    std::vector<int> steps;
    for (int i = last - 1; i >= 0; --i) steps.push_back(i);
    for (int i = 1; i <= last; ++i) steps.push_back(i);
    for (size_t n = 0; n < steps.size(); ++n) {
        const int to = steps[n];
        const bool back = n < static_cast<size_t>(last);
        SCOPED_TRACE(std::string(back ? "back" : "forward") + " to " + std::to_string(to));
        std::shared_ptr<RequestHistory> entry = back ? panel.urls.getPrevious() : panel.urls.getNext();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(panel.urls.getPresentIndex(), to);
        panel.action(RC::TYPE_REQUEST_HISTORY, [&](RC& c) { c.setRequestHistory(entry); });
        ASSERT_TRUE(panel.counter.waitIdle(30s));
        const std::vector<std::string> sent = requestsSince(server, seen);
        seen += sent.size();
        EXPECT_EQ(sent.size(), 7u);
        for (const std::string& line : sent) {
            EXPECT_TRUE(endsWith(line, views[static_cast<size_t>(to)].request)) << line;
        }
        const Shown now = shown(panel);
        EXPECT_EQ(now.request, views[static_cast<size_t>(to)].request);
        EXPECT_EQ(now.view, views[static_cast<size_t>(to)].view);
    }
    // No replay made an entry; the ends go no further.
    EXPECT_EQ(panel.urls.size(), last + 1);
    EXPECT_EQ(panel.urls.getNext(), nullptr);
    EXPECT_EQ(panel.urls.getPresentIndex(), last);
    EXPECT_EQ(panel.recorder.count("error"), 0);
}

}  // namespace

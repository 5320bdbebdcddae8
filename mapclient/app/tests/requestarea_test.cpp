/*
 * Checks how a view action becomes a map area, a request string and a yes or no on whether new
 * data are needed. Each test builds a Scene, whose calculator reads the canvas size, the MRL and
 * the layer's view and threshold rectangles through the manager. The area calls fill an output
 * rectangle, store it as the manager's common view and leave a request string in the calculator to
 * be read afterwards. The view is one map unit per pixel, so expected numbers can be worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/CalculateRequestArea.h"
#include "render/DatasetData.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "util/MapException.h"

namespace {

// Cuts each 16-bit unit to one char, which is correct for ASCII only. Request strings qualify
// because other characters are percent-encoded in them.
std::string narrow(std::u16string_view s) {
    return {s.begin(), s.end()};
}

struct FakeCanvas : LayerCanvas {
    // Tests change this in place to play a window resize; the calculator notices only when it asks
    // for the size again.
    Dimension size{549, 344};
    Dimension getCanvasSize() const override { return size; }
    void repaintMap() override {}
};

// A manager with an MRL in unit D on WGS84 and one map layer (index 1)
// whose view shows one map unit per pixel: (0, 0) to (549, 344).
struct Scene {
    // The manager keeps a pointer to the canvas and the calculator is bound to the manager, so
    // this order of members matters: destruction runs in reverse, and what is pointed to goes
    // last.
    FakeCanvas canvas;
    LayerManager manager;
    CalculateRequestArea calc;
    // Owned by the manager; valid as long as the Scene lives.
    LayerDataList* layer = nullptr;

    Scene() {
        manager.setPanelDrawing(&canvas);
        manager.MRL->UNIT_TYPE_STRING = u"D";
        manager.MRL->UNIT_POINT_STRING = u"WGS84";
        layer = &manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
        layer->layerTrans.setDisplaySize(canvas.size);
        layer->layerTrans.setViewCoordinates({0.0, 0.0, 549.0, 344.0});
        // An unbound calculator throws "No layer manager is bound.", so this must come before any
        // request is made.
        calc.setParent(manager);
    }
    DeviationControl& deviation() { return layer->procList->dataset->devControl; }
    // Data of the layer covering area, every threshold rectangle equal to it.
    void holdData(const Coordinates& area) {
        // With the four rectangles equal, an action's answer depends on its own rule and not on
        // which rectangle it happens to consult.
        deviation().DataAreaCoord = area;
        deviation().ZoomInCoord = area;
        deviation().ZoomOutCoord = area;
        deviation().DecenteringCoord = area;
    }
    std::string request() const { return narrow(calc.getRequestString()); }
};

void expectNear(const Coordinates& got, const Coordinates& want) {
    // Zoom factors such as 274/301 have no exact binary form, so edges are compared with a small
    // tolerance.
    EXPECT_NEAR(got.L, want.L, 1e-9);
    EXPECT_NEAR(got.B, want.B, 1e-9);
    EXPECT_NEAR(got.R, want.R, 1e-9);
    EXPECT_NEAR(got.T, want.T, 1e-9);
}

TEST(CalculateRequestAreaStrings, ViewStringsHaveTheirHeadsAndTheCommonTail) {
    Scene s;
    const Coordinates view(139.5, 35.5, 140.0, 36.0);
    // Comma and slash are percent-encoded, and whole numbers keep one decimal place, as in 140.0.
    EXPECT_EQ(narrow(s.calc.makeRequestAreaOfView(view)),
              "?req=drawing&bl=139.5%2C35.5&tr=140.0%2C36.0&cw=549&ch=344&unit=D%2FWGS84");
    EXPECT_EQ(narrow(s.calc.getRequestStringForAddLayer(view)),
              "?bl=139.5%2C35.5&tr=140.0%2C36.0&cw=549&ch=344&unit=D%2FWGS84");
    // The two forms differ only where a password is masked, and a view string holds none.
    EXPECT_EQ(s.calc.getRequestDisplayString(), s.calc.getRequestString());

    // Very small and very large numbers switch to exponent form: 1.5e-4 becomes 1.5E-4 and ten
    // million becomes 1.0E7, while 0.001 stays plain.
    EXPECT_EQ(narrow(s.calc.getRequestStringForAddLayer({1.5e-4, -2.0, 1.0e7, 0.001})),
              "?bl=1.5E-4%2C-2.0&tr=1.0E7%2C0.001&cw=549&ch=344&unit=D%2FWGS84");

    {
        const mcutil::MutexLock held(s.manager.mutex());
        s.manager.MRL->UNIT_TYPE_STRING.clear();
        s.manager.MRL->UNIT_POINT_STRING.clear();
    }
    // The slash between the two unit parts is written even when both are empty, which leaves
    // unit=%2F.
    EXPECT_EQ(narrow(s.calc.getRequestStringForAddLayer(view)),
              "?bl=139.5%2C35.5&tr=140.0%2C36.0&cw=549&ch=344&unit=%2F");
}

TEST(CalculateRequestAreaStrings, ViewStringsUseTheLastFetchedCanvasSizeParameterStringAFreshOne) {
    Scene s;
    s.canvas.size = {600, 400};
    // The canvas is already 600 by 400, but this call does not ask it again and still writes
    // cw=549 and ch=344.
    EXPECT_EQ(narrow(s.calc.makeRequestAreaOfView({0.0, 0.0, 1.0, 1.0})),
              "?req=drawing&bl=0.0%2C0.0&tr=1.0%2C1.0&cw=549&ch=344&unit=D%2FWGS84");
    // The corners come from the layer's own view, which the canvas change did not touch; only cw
    // and ch are new.
    EXPECT_EQ(narrow(s.calc.makeRequestParamString(*s.layer)),
              "?req=drawing&bl=0.0%2C0.0&tr=549.0%2C344.0&cw=600&ch=400&unit=D%2FWGS84");
}

TEST(CalculateRequestAreaAreas, NewConnectionAndExecWidenTheirAreaToTheCanvas) {
    Scene s;
    const mcutil::MutexLock held(s.manager.mutex());
    s.canvas.size = {200, 100};
    s.manager.MRL->L = 0.0;
    s.manager.MRL->B = 0.0;
    s.manager.MRL->R = 1.0;
    s.manager.MRL->T = 1.0;
    Coordinates out;
    s.calc.calcReqeustArea_Common(out);
    // The canvas is twice as wide as high, so the unit square keeps its height and its width grows
    // from 1 to 2 about the centre 0.5, giving -0.5 to 1.5.
    EXPECT_EQ(out, Coordinates(-0.5, 0.0, 1.5, 1.0));
    EXPECT_EQ(s.request(), "?bl=-0.5%2C0.0&tr=1.5%2C1.0&cw=200&ch=100&unit=D%2FWGS84");
    EXPECT_EQ(s.manager.commonTrans.getDisplaySize(), Dimension(200, 100));
    // The common coordinates keep the MRL's area as given; only the view coordinates take the
    // widened one.
    EXPECT_EQ(s.manager.commonTrans.getCommonCoordinates(), Coordinates(0.0, 0.0, 1.0, 1.0));
    EXPECT_EQ(s.manager.commonTrans.getViewCoordinates(), out);

    s.canvas.size = {100, 200};
    s.calc.makeRequestExecString({10.0, 10.0, 12.0, 12.0}, out);
    // Now the canvas is twice as high as wide: the 2 by 2 area keeps its width and its height
    // becomes 4 about the centre 11, so 9 to 13.
    EXPECT_EQ(out, Coordinates(10.0, 9.0, 12.0, 13.0));
    EXPECT_EQ(s.request(), "?bl=10.0%2C9.0&tr=12.0%2C13.0&cw=100&ch=200&unit=D%2FWGS84");
    EXPECT_EQ(s.manager.commonTrans.getDisplaySize(), Dimension(100, 200));
    EXPECT_EQ(s.manager.commonTrans.getViewCoordinates(), out);
}

TEST(CalculateRequestAreaAreas, ZoomsScaleTheHalfExtentsByOldOverNewAboutTheCentre) {
    struct Case {
        const char* what;
        std::function<void(CalculateRequestArea&, const MRLInformation&, Coordinates&)> act;
        // Old size over new size. Zooming in from 274 to 301 gives about 0.910, so the half width
        // 274.5 shrinks to about 249.88 and the left edge moves from 0 to about 24.62.
        double factor;
    };
    const Case cases[] = {
        {"zoom in", [](auto& c, auto& m, auto& o) { c.calcRequestArea_ZoomIn(m, 1, 274, 301, o); },
         274.0 / 301.0},
        {"zoom out",
         [](auto& c, auto& m, auto& o) { c.calcRequestArea_ZoomOut(m, 1, 274, 249, o); },
         274.0 / 249.0},
        {"centring", [](auto& c, auto& m, auto& o) { c.calcRequestArea_Centering(m, 1, 5, 5, o); },
         1.0},
    };
    for (const Case& c : cases) {
        // A new Scene for each case, so every action starts from the full view and not from the
        // previous result.
        Scene s;
        const mcutil::MutexLock held(s.manager.mutex());
        Coordinates out;
        c.act(s.calc, *s.manager.MRL, out);
        const double hw = 274.5 * c.factor;
        const double hh = 172.0 * c.factor;
        SCOPED_TRACE(c.what);
        expectNear(out, {274.5 - hw, 172.0 - hh, 274.5 + hw, 172.0 + hh});
        EXPECT_EQ(s.manager.commonTrans.getViewCoordinates(), out);
        // A find limited to position 0 is a prefix test. View changes use the drawing head, where
        // a new connection starts with "?bl=".
        EXPECT_EQ(narrow(s.calc.getRequestString()).rfind("?req=drawing&bl=", 0), 0u);
    }
}

TEST(CalculateRequestAreaAreas, ScrollDragAndResizeFollowThePixels) {
    Scene s;
    const mcutil::MutexLock held(s.manager.mutex());
    Coordinates out;
    s.calc.calcRequestArea_Scroll(*s.manager.MRL, 1, {10, -4}, out);
    // Pixel rows count downwards and map values upwards: a shift of 10 moves the view right by 10,
    // and one of -4 moves it up by 4, from 344 to 348 at the top.
    EXPECT_EQ(out, Coordinates(10.0, 4.0, 559.0, 348.0));
    EXPECT_EQ(s.request(),
              "?req=drawing&bl=10.0%2C4.0&tr=559.0%2C348.0&cw=549&ch=344&unit=D%2FWGS84");

    // 200 by 100 pixels, widened to the canvas proportions about its centre.
    s.calc.calcRequestArea_ZoomArea(*s.manager.MRL, 1, {100.0, 200.0, 300.0, 100.0}, out);
    EXPECT_EQ(out.L, 100.0);
    EXPECT_EQ(out.R, 300.0);
    // The rectangle's middle row is pixel 150, which is 344 - 150 = 194 on the map. The width of
    // 200 stays, and the height grows from 100 to 200 * 344 / 549, about 125.3.
    EXPECT_NEAR((out.B + out.T) / 2.0, 194.0, 1e-9);
    EXPECT_NEAR((out.T - out.B) / (out.R - out.L), 344.0 / 549.0, 1e-12);

    // The canvas grew; the layer still has the old size, so the view grows
    // at the same scale.
    s.canvas.size = {600, 400};
    s.calc.calcRequestArea_AutoResize(*s.manager.MRL, 1, out);
    // The top left corner stays fixed. At one unit per pixel the new width reaches 600, and the
    // 400 rows below the top at 344 end at -56.
    EXPECT_EQ(out, Coordinates(0.0, -56.0, 600.0, 344.0));
    EXPECT_EQ(s.request(),
              "?req=drawing&bl=0.0%2C-56.0&tr=600.0%2C344.0&cw=600&ch=400&unit=D%2FWGS84");
    EXPECT_EQ(s.manager.commonTrans.getViewCoordinates(), out);
}

using Action = std::function<bool(CalculateRequestArea&, const MRLInformation&, Coordinates&)>;

// These actions return whether a request is needed. From 100 to 200 halves the view about its
// centre, from 0-549 to 137.25-411.75 across.
const Action ZOOM_IN = [](auto& c, auto& m, auto& o) {
    return c.calcRequestArea_ZoomIn(m, 1, 100, 200, o);
};
const Action ZOOM_AREA = [](auto& c, auto& m, auto& o) {
    return c.calcRequestArea_ZoomArea(m, 1, {137.0, 258.0, 412.0, 86.0}, o);
};
// The canvas (549 by 344) grown to twice its size about its centre.
const Action ZOOM_AREA_OUT = [](auto& c, auto& m, auto& o) {
    return c.calcRequestArea_ZoomArea(m, 1, {-137.0, 430.0, 686.0, -86.0}, o);
};
// From 100 to 50 doubles the view, to -274.5 to 823.5 across and -172 to 516 upwards.
const Action ZOOM_OUT = [](auto& c, auto& m, auto& o) {
    return c.calcRequestArea_ZoomOut(m, 1, 100, 50, o);
};
// Equal sizes keep the scale, so the view stays exactly where it was.
const Action CENTRE = [](auto& c, auto& m, auto& o) {
    return c.calcRequestArea_Centering(m, 1, 100, 100, o);
};
Action scroll(int dx, int dy) {
    // The shifts are captured by value because the returned action runs after this call has ended.
    return [dx, dy](auto& c, auto& m, auto& o) {
        return c.calcRequestArea_Scroll(m, 1, {dx, dy}, o);
    };
}

TEST(CalculateRequestAreaTest, RequestOnlyWhenTheNewViewLeavesWhatTheDataServe) {
    // The layer's view is (0, 0)-(549, 344); zoom in and zoom area halve it
    // about its centre to about (137, 86)-(412, 258); zoom out doubles it.
    const Coordinates view(0.0, 0.0, 549.0, 344.0);
    const Coordinates inner(200.0, 100.0, 349.0, 244.0);
    const Coordinates outer(-600.0, -400.0, 1200.0, 800.0);
    struct Case {
        const char* what;
        Action act;
        Coordinates area;
        bool expected;
    };
    // Zooming in and out are judged in opposite directions: a zoom in needs no request while the
    // new view still covers the zoom-in area, a zoom out none while it stays inside the zoom-out
    // area. A zoom area larger than the canvas follows the second rule. Touching edges count as
    // inside, so an unmoved view passes, while one unit to the right reaches 550 against 549 and
    // asks for data.
    const Case cases[] = {
        {"zoom in still covering the zoom-in area", ZOOM_IN, inner, false},
        {"zoom in inside the zoom-in area", ZOOM_IN, view, true},
        {"zoom area still covering the zoom-in area", ZOOM_AREA, inner, false},
        {"zoom area inside the zoom-in area", ZOOM_AREA, view, true},
        {"zoom area larger than the canvas covering the zoom-in area", ZOOM_AREA_OUT, inner, true},
        {"zoom area larger than the canvas within the zoom-out area", ZOOM_AREA_OUT, outer, false},
        {"zoom out within the zoom-out area", ZOOM_OUT, outer, false},
        {"zoom out beyond the zoom-out area", ZOOM_OUT, view, true},
        {"centring within the decentering area", CENTRE, view, false},
        {"centring beyond the decentering area", CENTRE, inner, true},
        {"scroll staying within the decentering area", scroll(0, 0), view, false},
        {"scroll one unit past its left edge", scroll(-1, 0), view, true},
        {"scroll one unit past its right edge", scroll(1, 0), view, true},
        {"scroll one unit past its top", scroll(0, -1), view, true},
        {"scroll one unit past its bottom", scroll(0, 1), view, true},
    };
    for (const Case& c : cases) {
        Scene s;
        const mcutil::MutexLock held(s.manager.mutex());
        s.holdData(c.area);
        Coordinates out;
        EXPECT_EQ(c.act(s.calc, *s.manager.MRL, out), c.expected) << c.what;
    }
}

TEST(CalculateRequestAreaTest, BehaviourNoneNeverRequestsAndALayerWithoutDataAlwaysDoes) {
    const Coordinates view(0.0, 0.0, 549.0, 344.0);
    for (const Action& act : {ZOOM_IN, ZOOM_AREA}) {
        Scene s;
        const mcutil::MutexLock held(s.manager.mutex());
        s.holdData(view);
        // The same area makes both actions ask for data in the table above, so the false answer
        // here comes from the behaviour alone. Zoom area obeys the zoom-in setting too.
        s.deviation().ZoomIn.Behavior = DeviationControlData::BH_NONE;
        Coordinates out;
        EXPECT_FALSE(act(s.calc, *s.manager.MRL, out));
    }
    Scene s;
    const mcutil::MutexLock held(s.manager.mutex());
    s.holdData(view);
    s.deviation().Decentering.Behavior = DeviationControlData::BH_NONE;
    Coordinates out;
    EXPECT_FALSE(scroll(-100, 0)(s.calc, *s.manager.MRL, out));
    // Each kind of change has its own behaviour: switching off decentering leaves zoom out asking
    // when the doubled view passes the held area.
    EXPECT_TRUE(ZOOM_OUT(s.calc, *s.manager.MRL, out));

    // No document yet: its thresholds are all 0, and a view around the
    // origin must still be requested.
    Scene fresh;
    const mcutil::MutexLock heldFresh(fresh.manager.mutex());
    // Halved, this view still covers a rectangle of zeros at the origin, so the zoom-in rule alone
    // would answer no. A layer without data therefore has to be recognised separately.
    fresh.layer->layerTrans.setViewCoordinates({-274.5, -172.0, 274.5, 172.0});
    EXPECT_TRUE(ZOOM_IN(fresh.calc, *fresh.manager.MRL, out));
}

TEST(CalculateRequestAreaQuery, QueryPartsFollowTheTailAndPasswordsAreMaskedInTheDisplayForm) {
    Scene s;
    QueryDataList list;
    list.Name = u"Find";
    auto add = [&list](int type, std::u16string name, std::optional<std::u16string> value) {
        QueryData& p = list.addGuiParts(QueryData::TYPE_PROC_QUERY, type);
        p.Name = std::move(name);
        // Without a value the part is left as created, which is a different case from one set to
        // an empty value.
        if (value) p.setValueWithMakeRequest(*value);
    };
    add(QueryData::TYPE_TEXT, u"addr", u"a b");
    add(QueryData::TYPE_PRINT, u"print", u"yes");
    add(QueryData::TYPE_TEXT, u"unset", std::nullopt);
    add(QueryData::TYPE_PASSWORD, u"pw", u"s3\u3042r");
    add(QueryData::TYPE_HIDDEN, u"mode", u"1");
    s.calc.makeRequestQueryString(list, {1.0, 2.0, 3.0, 4.0});
    const std::string tail = "&bl=1.0%2C2.0&tr=3.0%2C4.0&cw=549&ch=344&unit=D%2FWGS84";
    // Parts keep their order in the list. The print part is left out although it has a value, and
    // so is the text part that never got one. A blank becomes a plus sign, and the Japanese letter
    // goes out as its two Shift_JIS bytes, %82%A0.
    EXPECT_EQ(s.request(), "?req=query.Find" + tail + "&addr=a+b&pw=s3%82%A0r&mode=1");
    // Only the password's value is replaced; its name and the other parts read as they are sent.
    EXPECT_EQ(narrow(s.calc.getRequestDisplayString()),
              "?req=query.Find" + tail + "&addr=a+b&pw=****&mode=1");

    QueryDataList quiet;
    quiet.Name = u"Q";
    quiet.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_TEXT).Name = u"x";
    s.calc.makeRequestQueryString(quiet, {1.0, 2.0, 3.0, 4.0});
    // With no part to send, the string ends after the common tail, without a trailing separator.
    EXPECT_EQ(s.request(), "?req=query.Q" + tail);
}

TEST(CalculateRequestAreaErrors, BadInputGivesAClearError) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> act;
        std::string message;
    };
    // Shared by the cases, which capture it by reference; its content is not checked after an
    // error.
    Coordinates out;
    const Case cases[] = {
        {"canvas without area",
         [&](Scene& s) {
             s.canvas.size = {0, 344};
             s.calc.calcReqeustArea_Common(out);
         },
         "The map canvas has no area (0 x 344).  << CalculateRequestArea >>"},
        {"no such layer",
         [&](Scene& s) {
             const mcutil::MutexLock held(s.manager.mutex());
             // The Scene adds one map layer at index 1, so 7 is past the end.
             s.calc.calcRequestArea_Scroll(*s.manager.MRL, 7, {1, 1}, out);
         },
         "There is no layer 7.  << CalculateRequestArea >>"},
        {"zoom size zero",
         [&](Scene& s) {
             const mcutil::MutexLock held(s.manager.mutex());
             s.calc.calcRequestArea_ZoomIn(*s.manager.MRL, 1, 274, 0, out);
         },
         "The zoom sizes 274 and 0 must be positive.  << CalculateRequestArea >>"},
        {"unbound", [&](Scene&) { CalculateRequestArea().makeRequestExecString({}, out); },
         "No layer manager is bound.  << CalculateRequestArea >>"},
    };
    for (const Case& c : cases) {
        Scene s;
        // Takes the lock just long enough to copy the view. It is released again before the action
        // runs, as some cases take it themselves.
        const auto view = [&s] {
            const mcutil::MutexLock held(s.manager.mutex());
            return s.manager.commonTrans.getViewCoordinates();
        };
        const Coordinates before = view();
        try {
            c.act(s);
            // Records the failure without leaving the test, so the view is still compared and the
            // remaining cases still run.
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const mcutil::MapException& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        // An action that throws must leave the shared view untouched, so input has to be checked
        // before anything is stored. The exception has already released the case's lock, so the
        // view can be read again.
        EXPECT_EQ(view(), before) << c.what;
    }
}

}  // namespace

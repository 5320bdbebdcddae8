/*
 * Exercises the layer stack from address list to painted picture, without a real window or
 * network. Scene supplies a manager with a fake canvas and panel; tests fill its MRL from lists,
 * streams, links or history entries and look at the layers built from it. Place 0 of the stack
 * belongs to the user drawing, so map layers start at 1, while a layer's own index is its place in
 * the URL list. Tests that read the manager's layers directly hold its mutex. The later tests
 * cover one layer's parameters and lists, and the last swaps lists in from a thread during
 * painting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "LayerScene.h"
#include "render/ExecData.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/RequestHistory.h"
#include "render/ValueText.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"

using namespace layertest;

namespace {

// Starts at 1 to leave out the user drawing. It takes the mutex itself although some tests already
// hold it, so the mutex must allow a second lock by the same thread.
std::vector<std::u16string> urlsOf(LayerManager& manager) {
    const mcutil::MutexLock held(manager.mutex());
    std::vector<std::u16string> out;
    for (int i = 1; i < manager.size(); ++i) {
        out.push_back(manager.getLayerDataList(i)->URLString);
    }
    return out;
}

TEST(LayerManager, StartsWithTheUserDrawingLayerOnceACanvasIsSet) {
    LayerManager manager(LayerSettings{u"Layers", true});
    const mcutil::MutexLock held(manager.mutex());
    // Until a canvas is set there are no layers, no URL list and no canvas size, and callers must
    // expect null or empty results.
    EXPECT_EQ(manager.size(), 0);
    EXPECT_EQ(manager.getURLList(), nullptr);
    EXPECT_FALSE(manager.getCanvasSize());

    FakeCanvas canvas(614, 320);
    manager.setPanelDrawing(&canvas);
    ASSERT_EQ(manager.size(), 1);
    EXPECT_EQ(manager.getCanvasSize(), Dimension(614, 320));
    ASSERT_NE(manager.getURLList(), nullptr);
    // Places outside the stack give null on both sides.
    EXPECT_EQ(manager.getLayerDataList(1), nullptr);
    EXPECT_EQ(manager.getLayerDataList(-1), nullptr);

    LayerDataList& user = *manager.getLayerDataList(0);
    EXPECT_EQ(user.TYPE, LayerManager::TYPE_LAYER_USERDRAWING);
    EXPECT_EQ(user.procList->dataset->Comment, u"User Drawing");
    ASSERT_EQ(user.procList->getParamListSize(), 1);
    const QueryDataList& block = *user.procList->getParamDataList(0);
    // The title passed in LayerSettings ends up as the title of the layer's only parameter block.
    EXPECT_EQ(block.Guititle, u"Layers");
    ASSERT_EQ(block.getGuiPartsCount(), 1);
    const QueryData& fit = *block.getGuiParts(0);
    EXPECT_EQ(fit.PROC_TYPE, QueryData::TYPE_PROC_PARAM);
    EXPECT_EQ(fit.TYPE, QueryData::TYPE_BOOLEAN);
    EXPECT_EQ(fit.Guititle, u"Fit");
    EXPECT_EQ(fit.Default, u"false");
    EXPECT_EQ(fit.Value, u"false");
    // The first map layer also has index 0, so this index alone cannot tell it from the user
    // drawing; TYPE does.
    EXPECT_EQ(user.drawList->getLayerIndex(), 0);
}

TEST(LayerManager, MakesOneMapLayerPerNonEmptyAddress) {
    Scene scene;
    const mcutil::MutexLock held(scene.manager.mutex());
    *scene.manager.getURLList() = {u"a.ovsd", u"", u"b", u"srv/c_ovsd"};
    scene.manager.readMRLInformation();
    // Four addresses, one of them empty, give three map layers plus the user drawing.
    ASSERT_EQ(scene.manager.size(), 4);
    struct Expected {
        std::u16string url;
        int format;
        int index;
    };
    // The empty second address gets no layer but keeps its place, so "b" has index 2 and not 1.
    // The third column shows that both ".ovsd" and "_ovsd" at the end lead to format 1, and a
    // plain name to format 0.
    const Expected expected[] = {{u"a.ovsd", 1, 0}, {u"b", 0, 2}, {u"srv/c_ovsd", 1, 3}};
    for (int i = 0; i < 3; ++i) {
        const LayerDataList& layer = *scene.manager.getLayerDataList(i + 1);
        EXPECT_EQ(layer.TYPE, LayerManager::TYPE_LAYER_VECTOR);
        EXPECT_EQ(layer.URLString, expected[i].url);
        EXPECT_EQ(layer.FORMAT_TYPE, expected[i].format) << i;
        EXPECT_EQ(layer.drawList->getLayerIndex(), expected[i].index) << i;
    }

    // A reset removes the map layers and empties the URL list, but the user drawing stays at place
    // 0.
    scene.manager.resetLayerData();
    EXPECT_EQ(scene.manager.size(), 1);
    EXPECT_TRUE(scene.manager.getURLList()->empty());
    EXPECT_EQ(scene.manager.getLayerDataList(0)->TYPE, LayerManager::TYPE_LAYER_USERDRAWING);
}

TEST(LayerManager, ReadsAnMrlStreamAndPassesItsErrorsOn) {
    Scene scene;
    const mcutil::MutexLock held(scene.manager.mutex());
    std::ostringstream console;
    scene.manager.MRL->setConsole(mcutil::Console::to(console));
    // The entry marked with # is skipped, and the protocol in front of the braces does not become
    // part of the layer addresses.
    std::istringstream file("http://{srv/a.ovsd; #srv/old.ovsd; srv/b.ovsa}{&bl=1,2&tr=3,4&unit=M/WGS84}");
    scene.manager.readMRLInformation(file);
    EXPECT_EQ(urlsOf(scene.manager), (std::vector<std::u16string>{u"srv/a.ovsd", u"srv/b.ovsa"}));
    EXPECT_EQ(scene.manager.getLayerDataList(2)->FORMAT_TYPE, LayerManager::TYPE_FORMAT_1);
    EXPECT_EQ(scene.manager.MRL->UNIT_TYPE, MRLInformation::UNIT_M);

    scene.manager.resetLayerData();
    // The area lacks its second corner and bl has only one number, so reading throws and no map
    // layer is added.
    std::istringstream bad("{srv/a.ovsd}{&bl=1}");
    EXPECT_THROW(scene.manager.readMRLInformation(bad), mcutil::MapException);
    EXPECT_EQ(scene.manager.size(), 1);
}

TEST(LayerManager, LinksAndExecEntriesRebuildTheStackFromARewrittenCopy) {
    Scene scene;
    const mcutil::MutexLock held(scene.manager.mutex());
    std::ostringstream console;
    scene.manager.MRL->setConsole(mcutil::Console::to(console));
    // style is not a known key of the area block, so it is kept as a request option. It serves
    // below to show which settings a link replaces.
    std::istringstream file("http://{srv/base.ovsd}{&bl=0,0&tr=9,9&unit=D/WGS84&style=night}");
    scene.manager.readMRLInformation(file);
    ASSERT_EQ(scene.manager.MRL->RequestOption, u"&style=night");

    XlinkInformation bad;
    bad.xlinkhref = u"http://srv/other.ovsd?bl=1";
    EXPECT_THROW(scene.manager.readMRLInformation(bad), mcutil::MapException);
    // The failed link leaves both the stack and the area as they were, because the new MRL is
    // worked out on a copy and taken over only once it is complete.
    EXPECT_EQ(urlsOf(scene.manager), std::vector<std::u16string>{u"srv/base.ovsd"});
    EXPECT_EQ(scene.manager.MRL->L, 0.0);

    XlinkInformation link;
    link.xlinkhref = u"http://srv/map.ovsd?bl=1,2&tr=3,4&unit=M/TOKYO";
    // A good link replaces the whole stack, not just one layer, and its area and options take the
    // place of the old ones; the night style is gone.
    scene.manager.readMRLInformation(link);
    EXPECT_EQ(urlsOf(scene.manager), std::vector<std::u16string>{u"srv/map.ovsd"});
    EXPECT_EQ(scene.manager.getLayerDataList(1)->FORMAT_TYPE, LayerManager::TYPE_FORMAT_2);
    const MRLInformation& mrl = *scene.manager.MRL;
    EXPECT_EQ(Coordinates(mrl.L, mrl.B, mrl.R, mrl.T), Coordinates(1, 2, 3, 4));
    EXPECT_EQ(mrl.UNIT_POINT_STRING, u"WGS84");
    EXPECT_EQ(mrl.RequestOption, u"");

    ExecData exec;
    exec.addLayer(u"http://srv/x.ovsa");
    exec.addLayer(u"http://srv/y_ovsd");
    scene.manager.readMRLInformation(exec);
    EXPECT_EQ(urlsOf(scene.manager), (std::vector<std::u16string>{u"srv/x.ovsa", u"srv/y_ovsd"}));
    // The URL list holds the same shortened addresses as the layers, with the protocol cut off.
    EXPECT_EQ(*scene.manager.getURLList(), (std::vector<std::u16string>{u"srv/x.ovsa", u"srv/y_ovsd"}));
}

TEST(LayerManager, RestoresAHistoryEntry) {
    Scene scene(200, 100);
    const mcutil::MutexLock held(scene.manager.mutex());
    MRLInformation entry;
    entry.L = 0;
    entry.B = 0;
    entry.R = 100;
    entry.T = 100;
    entry.getURLList() = {u"a.ovsd", u"", u"c"};
    const Coordinates view(10, 20, 30, 40);
    // Parameter strings are matched by place in the URL list, so the third one goes to "c"
    // although that is only the second map layer.
    scene.manager.setLayerInformation(entry, view, u"?req=drawing", {u"&p=1", u"", u"&q=2"});

    ASSERT_EQ(scene.manager.size(), 3);
    const LayerDataList& a = *scene.manager.getLayerDataList(1);
    const LayerDataList& c = *scene.manager.getLayerDataList(2);
    EXPECT_EQ(a.ParamRequestString, u"&p=1");
    EXPECT_EQ(c.ParamRequestString, u"&q=2");
    EXPECT_EQ(c.drawList->getLayerIndex(), 2);
    EXPECT_EQ(c.RequestString, u"?req=drawing");
    // Each layer gets the stored view as it is, while the common view below is derived from the
    // MRL's area and the canvas.
    EXPECT_EQ(c.layerTrans.getViewCoordinates(), view);
    // The common view: the MRL's area widened to the canvas's 2:1.
    EXPECT_EQ(scene.manager.commonTrans.getCommonCoordinates(), Coordinates(0, 0, 100, 100));
    // The area is 100 x 100 and the canvas 200 x 100. At a height of 100 the view must be 200 wide
    // around x = 50, which gives -50 to 150.
    EXPECT_EQ(scene.manager.commonTrans.getViewCoordinates(), Coordinates(-50, 0, 150, 100));
    // This returns the area as stored in the MRL, not the widened view.
    EXPECT_EQ(scene.manager.getCommonViewCoordinates(), Coordinates(0, 0, 100, 100));
    scene.manager.setCommonViewCoordiantes(Coordinates(1, 2, 3, 4));
    // The order is L, B, R, T, so R takes the third number.
    EXPECT_EQ(scene.manager.MRL->R, 3.0);
    EXPECT_EQ(scene.manager.commonTrans.getDisplaySize(), Dimension(200, 100));

    // The same from an entry of the history.
    RequestHistory history(entry);
    // The view, request string and parameter strings are not part of the MRL and must be put into
    // the entry separately.
    history.setViewCoordinates(view);
    history.setRequestString(u"?req=again");
    history.addParamRequestString(0, u"&p=3");
    scene.manager.resetLayerData();
    scene.manager.setLayerInformation(history);
    ASSERT_EQ(scene.manager.size(), 3);
    EXPECT_EQ(scene.manager.getLayerDataList(1)->ParamRequestString, u"&p=3");
    // Slot 2 was never written, so the layer gets an empty string, not the "&q=2" of the earlier
    // restore.
    EXPECT_EQ(scene.manager.getLayerDataList(2)->ParamRequestString, u"");
    EXPECT_EQ(scene.manager.getLayerDataList(2)->RequestString, u"?req=again");
    EXPECT_EQ(*scene.manager.getURLList(), (std::vector<std::u16string>{u"a.ovsd", u"", u"c"}));
}

TEST(LayerManager, ReordersAndRemovesMapLayersOnly) {
    Scene scene;
    LayerDataList* c = nullptr;
    {
        // The lock covers only this block; the reordering calls further down are made without
        // holding it.
        const mcutil::MutexLock held(scene.manager.mutex());
        *scene.manager.getURLList() = {u"a", u"b", u"c"};
        scene.manager.readMRLInformation();
        // The pointer is used after layers have moved, which works because moving changes a
        // layer's place and not the object.
        c = scene.manager.getLayerDataList(3);
    }
    XlinkInformation& linkOfC = c->drawList->addXlink();
    // A link takes over the index of its list when it is added, here 2 for the third address.
    ASSERT_EQ(linkOfC.layerIndex, 2);

    struct Step {
        const char* name;
        // A pointer to the member function lets one table run all three operations. index is a
        // place in the stack, so 0 means the user drawing and 1 the first map layer.
        void (LayerManager::*op)(int);
        int index;
        std::vector<std::u16string> order;
        bool changed;
    };
    const Step steps[] = {
        {"down on the last layer", &LayerManager::downLayer, 3, {u"a", u"b", u"c"}, false},
        {"up into the user drawing", &LayerManager::upLayer, 1, {u"a", u"b", u"c"}, false},
        {"down from the user drawing", &LayerManager::downLayer, 0, {u"a", u"b", u"c"}, false},
        {"up", &LayerManager::upLayer, 3, {u"a", u"c", u"b"}, true},
        {"down", &LayerManager::downLayer, 1, {u"c", u"a", u"b"}, true},
        {"remove the user drawing", &LayerManager::removeLayer, 0, {u"c", u"a", u"b"}, false},
        {"remove outside", &LayerManager::removeLayer, 4, {u"c", u"a", u"b"}, false},
    };
    // The steps build on each other: "up" on 3 turns a, b, c into a, c, b, and "down" on 1 then
    // gives c, a, b. Changing or moving a row alters the expected order of the rows after it.
    for (const Step& step : steps) {
        scene.panel.visibility.clear();
        (scene.manager.*step.op)(step.index);
        EXPECT_EQ(urlsOf(scene.manager), step.order) << step.name;
        // After a real change the panel is hidden and shown once to lay it out again; a refused
        // step must not touch it.
        const std::vector<bool> relaid = step.changed ? std::vector<bool>{false, true} : std::vector<bool>();
        EXPECT_EQ(scene.panel.visibility, relaid) << step.name;
        const mcutil::MutexLock held(scene.manager.mutex());
        EXPECT_EQ(scene.manager.getLayerDataList(0)->TYPE, LayerManager::TYPE_LAYER_USERDRAWING) << step.name;
    }

    // Removing the layer of "a" (now second) takes its own address out of
    // the MRL, and the layers behind it in the MRL follow their addresses.
    scene.manager.removeLayer(2);
    EXPECT_EQ(urlsOf(scene.manager), (std::vector<std::u16string>{u"c", u"b"}));
    {
        const mcutil::MutexLock held(scene.manager.mutex());
        // Moving layers did not reorder this list: it was still a, b, c and has lost only "a". So
        // c goes from index 2 to 1 and b from 1 to 0, and the link stored in c's list must follow,
        // or it would point at the wrong address.
        EXPECT_EQ(*scene.manager.getURLList(), (std::vector<std::u16string>{u"b", u"c"}));
        EXPECT_EQ(scene.manager.getLayerDataList(1)->drawList->getLayerIndex(), 1);
        EXPECT_EQ(linkOfC.layerIndex, 1);
        EXPECT_EQ(scene.manager.getLayerDataList(2)->drawList->getLayerIndex(), 0);
    }

    // A hidden panel is not laid out again.
    scene.panel.showing = false;
    scene.panel.visibility.clear();
    scene.manager.upLayer(2);
    EXPECT_TRUE(scene.panel.visibility.empty());
}

// The texts come near a quarter of the view's width. For 1000 m that is 250M; for 2 km it is half
// a kilometre, so the text drops to the smaller unit, 500M; for 37 m it is 9.25, which becomes 8M.
// A view running from right to left counts by its absolute width. A width of zero or the unit MM
// gives no text.
TEST(LayerManager, ScaleTextTakesTwoDigitsAndRoundsToABarStep) {
    struct Case {
        const char16_t* unit;
        Coordinates view;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {u"M/WGS84", Coordinates(0, 0, 1000, 500), "250M"},
        {u"KM/WGS84", Coordinates(0, 0, 10, 5), "3KM"},
        {u"KM/WGS84", Coordinates(0, 0, 2, 1), "500M"},
        {u"M/WGS84", Coordinates(0, 0, 2, 1), "500MM"},
        {u"M/WGS84", Coordinates(0, 0, 37, 1), "8M"},
        {u"M/WGS84", Coordinates(5, 0, -995, 1), "250M"},
        // About 9 km across at Tokyo: metres of plane zone 9.
        {u"D/WGS84", Coordinates(139.7, 35.6, 139.8, 35.7), "2000M"},
        {u"MM/WGS84", Coordinates(0, 0, 1000, 500), std::nullopt},
        {u"M/WGS84", Coordinates(3, 0, 3, 500), std::nullopt},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps the panel's list of texts down to what this one call
        // sent.
        Scene scene;
        std::ostringstream console;
        {
            const mcutil::MutexLock held(scene.manager.mutex());
            scene.manager.MRL->setConsole(mcutil::Console::to(console));
            scene.manager.MRL->setUnit(c.unit);
        }
        EXPECT_EQ(scene.manager.calcMapScale(c.view), c.text) << valuetext::toUtf8(c.unit) << " " << c.view.R;
        // The text must reach the panel exactly once, and without a text the panel is not called
        // at all.
        const std::vector<std::string> shown = c.text ? std::vector<std::string>{*c.text} : std::vector<std::string>();
        EXPECT_EQ(scene.panel.scales, shown);
    }
}

TEST(LayerDataList, AppliesADocumentTransformWithItsDeviationAreas) {
    Scene scene(40, 30);
    const mcutil::MutexLock held(scene.manager.mutex());
    LayerDataList& layer = scene.manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
    // The common area has to be set before setViewCoordinates, which passes it on to the layer's
    // own transform.
    scene.manager.commonTrans.setCommonCoordinates(Coordinates(-1, -2, 3, 4));
    DatasetData& dataset = *layer.procList->dataset;
    dataset.TransCoord.TYPE_TRANSLATION = Translation::TYPE_TRANSLATION_MATRIX;
    dataset.TransCoord.MatrixParam.a = 2;
    dataset.TransCoord.LocalAreaCoord = Coordinates(0, 100, 100, 0);
    dataset.TransCoord.GlobalAreaCoord = Coordinates(10, 20, 110, 120);
    dataset.DataAreaCoord = Coordinates(0, 0, 100, 100);
    const Coordinates view(1, 2, 3, 4);
    // This call carries the dataset's transform, the canvas size and the view into layerTrans, so
    // the dataset fields must be filled in before it.
    layer.setViewCoordinates(view);

    const TranslationNormal& t = layer.layerTrans;
    EXPECT_EQ(t.getType(), Translation::TYPE_TRANSLATION_MATRIX);
    EXPECT_EQ(t.getMatrixParameter().a, 2.0);
    EXPECT_EQ(t.getCommonCoordinates(), Coordinates(-1, -2, 3, 4));
    EXPECT_EQ(t.getDisplaySize(), Dimension(40, 30));
    EXPECT_EQ(t.getViewCoordinates(), view);
    EXPECT_EQ(t.getMapLocalCoordinates(), Coordinates(0, 100, 100, 0));
    EXPECT_EQ(t.getMapGlobalCoordinates(), Coordinates(10, 20, 110, 120));
    const DeviationControl& dc = dataset.devControl;
    // The data area is 100 units wide and the margins are 5 units: zooming in uses an area 5
    // smaller on each side (5 to 95), zooming out and decentering one that is 5 larger (-5 to
    // 105).
    EXPECT_NEAR(dc.ZoomInCoord.L, 5, 1e-5);
    EXPECT_NEAR(dc.ZoomInCoord.T, 95, 1e-5);
    EXPECT_NEAR(dc.ZoomOutCoord.R, 105, 1e-5);
    EXPECT_NEAR(dc.DecenteringCoord.B, -5, 1e-5);

    // Without a canvas the transform is set but no deviation area is made.
    LayerDataList alone(LayerManager::TYPE_LAYER_VECTOR, nullptr, nullptr, 0);
    alone.procList->dataset->DataAreaCoord = Coordinates(0, 0, 100, 100);
    alone.setDeviationCoord(view);
    EXPECT_EQ(alone.layerTrans.getViewCoordinates(), view);
    // The area still has its default value, so code that reads it must cope with a layer that
    // never had a canvas.
    EXPECT_EQ(alone.procList->dataset->devControl.ZoomInCoord, Coordinates());
}

// One row of a parameter dialog as the tests write it down; processListWith turns each row into a
// GUI part.
struct Part {
    const char16_t* name;
    int type;
    const char16_t* defaultValue;
    const char16_t* value;
};

// All parts go into one parameter block in the order given, so the row number is the index for
// getGuiParts.
std::unique_ptr<ProcessList> processListWith(std::initializer_list<Part> parts) {
    auto list = std::make_unique<ProcessList>();
    QueryDataList& block = list->addParamDataList();
    for (const Part& p : parts) {
        QueryData& part = block.addGuiParts(QueryData::TYPE_PROC_PARAM, p.type);
        part.Name = p.name;
        part.Default = p.defaultValue;
        part.Value = p.value;
    }
    return list;
}

TEST(LayerDataList, ParameterStringCarriesChangedValuesEncodedAndMasksPasswordsForDisplay) {
    LayerDataList layer(LayerManager::TYPE_LAYER_VECTOR, nullptr, nullptr, 0);
    layer.ParamRequestString = u"&kept=1";
    // Without a parameter block: the stored string, every value masked for display.
    EXPECT_EQ(layer.getParamRequestString(), u"&kept=1");
    layer.ParamRequestString = u"&pw=secret&x&y=";
    // Without a block nobody knows which value is a password, so all values are hidden. A key
    // without "=" and an empty value have nothing to hide and stay as they are.
    EXPECT_EQ(layer.getParamRequestDisplayString(), u"&pw=******&x&y=");

    layer.procList = processListWith({
        {u"same", QueryData::TYPE_TEXT, u"x", u"X"},           // equal without regard to case
        {u"b", QueryData::TYPE_TEXT, u"", u"1 2"},
        {u"pw", QueryData::TYPE_PASSWORD, u"", u"secret"},
        {u"empty", QueryData::TYPE_TEXT, u"d", u""},           // an empty value is the default
        {u"名", QueryData::TYPE_TEXT, u"", u"あ"},
        {u"e", QueryData::TYPE_CHOICE, u"on", u"off"},
    });
    // Only values that differ from their default are sent, in row order. A space becomes "+", and
    // the Japanese text is percent-encoded from its Shift_JIS bytes, 82 A0 for the value.
    EXPECT_EQ(layer.getParamRequestString(), u"&b=1+2&pw=secret&%96%BC=%82%A0&e=off");
    // Building the string also stores it in the layer, replacing what was there before.
    EXPECT_EQ(layer.ParamRequestString, u"&b=1+2&pw=secret&%96%BC=%82%A0&e=off");
    // With a block the part types are known, so only the password is masked. The stored string
    // must keep the real value, as the next check shows, because it is what gets sent.
    EXPECT_EQ(layer.getParamRequestDisplayString(), u"&b=1+2&pw=******&%96%BC=%82%A0&e=off");
    EXPECT_EQ(layer.ParamRequestString, u"&b=1+2&pw=secret&%96%BC=%82%A0&e=off");

    // A part once sent stays marked, even back at its default.
    layer.procList->getParamDataList(0)->getGuiParts(5)->Value = u"ON";
    layer.procList->getParamDataList(0)->getGuiParts(2)->Value = u"";
    // "ON" equals the default "on" without regard to case, yet it is sent because the part was
    // sent before. The emptied password is left out in spite of its earlier use: an empty value is
    // never sent here.
    EXPECT_EQ(layer.getParamRequestString(), u"&b=1+2&%96%BC=%82%A0&e=ON");
}

TEST(LayerDataList, StoredParameterValuesFillPartsWithoutAValue) {
    LayerDataList layer(LayerManager::TYPE_LAYER_VECTOR, nullptr, nullptr, 0);
    // The text is split at "&" and then at the first "=", so b keeps "2=3". The piece "c" has no
    // "=" and is dropped, and "=z" is filed under an empty key. Outer blanks do not reach the map,
    // but the stored string keeps them.
    layer.setDefaultParamValue(u"  &a=1&b=2=3&c&=z  ");
    EXPECT_EQ(layer.ParamRequestString, u"  &a=1&b=2=3&c&=z  ");
    EXPECT_EQ(layer.paramValue,
              (std::map<std::u16string, std::u16string>{{u"a", u"1"}, {u"b", u"2=3"}, {u"", u"z"}}));

    layer.setProcessList(processListWith({
        {u"a", QueryData::TYPE_TEXT, u"", u"own"},
        {u"b", QueryData::TYPE_TEXT, u"", u""},
        {u"d", QueryData::TYPE_TEXT, u"", u""},
        {u"", QueryData::TYPE_TEXT, u"", u""},
    }));
    const QueryDataList& block = *layer.procList->getParamDataList(0);
    // A value that came with the list wins over the stored "1"; only parts without a value are
    // filled.
    EXPECT_EQ(block.getGuiParts(0)->Value, u"own");
    EXPECT_EQ(block.getGuiParts(0)->Request, u"a=own");
    EXPECT_EQ(block.getGuiParts(1)->Value, u"2=3");
    // Request holds the name and the encoded value ready for sending, so the "=" inside the value
    // turns into %3D.
    EXPECT_EQ(block.getGuiParts(1)->Request, u"b=2%3D3");
    EXPECT_EQ(block.getGuiParts(2)->Value, u"");
    // A part without a name stays empty even though the map has an entry under the empty key.
    EXPECT_EQ(block.getGuiParts(3)->Value, u"");
}

TEST(LayerDataList, ValueChangedInTheDialogFillsTheNextListsPart) {
    LayerDataList layer(LayerManager::TYPE_LAYER_VECTOR, nullptr, nullptr, 0);
    layer.setDefaultParamValue(u"&a=1");
    // A change made in the dialog replaces the value from the stored string, adds keys not seen
    // before and records an empty value as well.
    layer.paramValueChanged(u"a", u"5");
    layer.paramValueChanged(u"d", u"9");
    layer.paramValueChanged(u"e", u"");
    EXPECT_EQ(layer.paramValue,
              (std::map<std::u16string, std::u16string>{{u"a", u"5"}, {u"d", u"9"}, {u"e", u""}}));

    // The values live in the layer and not in the process list, so they survive the arrival of a
    // new list.
    layer.setProcessList(processListWith({{u"d", QueryData::TYPE_TEXT, u"", u""}}));
    EXPECT_EQ(layer.procList->getParamDataList(0)->getGuiParts(0)->Value, u"9");
}

TEST(LayerDataList, MergeKeepsTheOldBlocksWhereTheNewListHasNone) {
    LayerDataList layer(LayerManager::TYPE_LAYER_VECTOR, nullptr, nullptr, 0);
    layer.procList = processListWith({{u"p", QueryData::TYPE_TEXT, u"", u"1"}});
    layer.procList->addQueryDataList().Name = u"old query";

    // This list has a dataset but no blocks. The dataset is taken from it, and the old parameter
    // and query blocks move over.
    auto fresh = std::make_unique<ProcessList>();
    fresh->dataset->Copyright = u"new";
    layer.mergeProcessList(std::move(fresh));
    EXPECT_EQ(layer.procList->dataset->Copyright, u"new");
    ASSERT_EQ(layer.procList->getParamListSize(), 1);
    EXPECT_EQ(layer.procList->getParamDataList(0)->getGuiParts(0)->Name, u"p");
    ASSERT_EQ(layer.procList->getQueryListSize(), 1);
    EXPECT_EQ(layer.procList->getQueryDataList(0)->Name, u"old query");

    auto own = processListWith({{u"q", QueryData::TYPE_TEXT, u"", u""}});
    layer.mergeProcessList(std::move(own));
    // Parameter and query blocks are decided separately: the new parameter block replaces the old
    // one, while the old query block is carried over a second time.
    EXPECT_EQ(layer.procList->getParamDataList(0)->getGuiParts(0)->Name, u"q");
    EXPECT_EQ(layer.procList->getQueryDataList(0)->Name, u"old query");
}

TEST(LayerManager, RequestThreadsSwapInListsWhilePainting) {
    Scene scene(64, 64);
    LayerDataList& layer = scene.mapLayer();
    std::atomic<bool> done{false};
    // Lists are built completely before they are handed over. The thread holds no lock, so the two
    // setters themselves must keep a swap from happening in the middle of a paint.
    std::thread swapper([&] {
        for (int i = 0; i < 200; ++i) {
            auto list = std::make_unique<DrawingDataList>(0);
            SVGObject& o = list->getGroup(0)->addObject();
            // The slope changes with i, so the last list can be recognised afterwards.
            o.points = poly({0, 63}, {i % 64, 63 - i % 64});
            o.strokeColor = QColor(Qt::black);
            XlinkInformation& link = list->addXlink();
            link.LocalPolygon = poly({1, 1}, {1, 9});
            layer.setDrawingDataList(std::move(list));
            auto process = std::make_unique<ProcessList>();
            process->dataset->Copyright = u"(c)";
            layer.setProcessList(std::move(process));
        }
        done = true;
    });
    int paints = 0;
    // Painting goes on until the swapper has finished, but at least ten times in case the thread
    // is done before the first paint.
    while (!done || paints < 10) {
        scene.paint();
        ++paints;
    }
    swapper.join();
    const mcutil::MutexLock held(scene.manager.mutex());
    // The last pass has i = 199, and 199 % 64 = 7, so the line of the final list must start at y =
    // 7.
    EXPECT_EQ(layer.drawList->getGroup(0)->getObject(0)->points->ypoints[0], 199 % 64);
}

}  // namespace

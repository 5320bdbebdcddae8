/*
 * Checks how a DrawingManager binds to the layer stack and turns shapes into markup and drawing
 * objects. The binding tests build a stack with or without map layers and look at the transform
 * the user layer receives. The Pen tests share a fixture with a black line colour; a shape handed
 * to the manager adds a fragment to drawingList and objects to group 0 of the user layer, and the
 * tests compare both. Repaints, save states and the canvas mode are read back from the fakes in
 * DrawingScene.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "draw/DrawingManager.h"
#include "draw/tests/DrawingScene.h"
#include "render/DatasetData.h"
#include "render/LayerDataList.h"
#include "render/MRLInformation.h"
#include "render/ProcessList.h"
#include "render/SVGNode.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"

namespace {

// A closed outline of five points, the last equal to the first, running from the left top corner
// through the right top one.
Polygon ring(int l, int t, int r, int b) {
    return Polygon({l, r, r, l, l}, {t, t, b, b, t}, 5);
}

// The user layer is read at index 0, also after a test has added map layers with addLayer.
LayerDataList& userLayer(DrawingScene& scene) {
    return scene.layer(0);
}

// Copies the pointers, not the objects, so the size of a result is the count at the moment of the
// call.
std::vector<SVGObject*> objects(DrawingScene& scene) {
    std::vector<SVGObject*> out;
    for (SVGObject* o : userLayer(scene).drawList->getGroup(0)->objectList) out.push_back(o);
    return out;
}

// The fragments in the order in which they were recorded.
std::vector<QString> markup(const DrawingManager& manager) {
    std::vector<QString> out;
    for (const auto& f : manager.drawingList) out.push_back(f.markup);
    return out;
}

// The dataset, the layer transform and the common transform of the stack have to agree on one
// area, or the drawing would be placed differently by each.
TEST(DrawingManagerBinding, WithoutMapLayerTheCanvasGetsAMadeUpArea) {
    struct Case {
        Dimension canvas;
        Coordinates area;
    };
    // Ten degrees plus a thousandth of a degree per pixel.
    const std::vector<Case> cases = {
        {{500, 400}, {10.0, 10.0, 10.5, 10.4}},
        {{1000, 50}, {10.0, 10.0, 11.0, 10.05}},
        {{160, 150}, {10.0, 10.0, 10.16, 10.15}},
    };
    for (const Case& c : cases) {
        DrawingScene scene(c.canvas);
        DrawingManager manager(&scene.tools, &scene.handler, scene.canvas, scene.layers, false);
        EXPECT_TRUE(manager.onlyDrawLayer);
        // userLayer locks the same mutex again inside this scope, so the mutex has to let its
        // holder lock it twice.
        const mcutil::MutexLock held(scene.layers.mutex());
        const LayerDataList& user = userLayer(scene);
        const DatasetData& d = *user.procList->dataset;
        EXPECT_EQ(d.TransCoord.GlobalAreaCoord, c.area) << c.canvas.width;
        EXPECT_EQ(user.layerTrans.getViewCoordinates(), c.area);
        EXPECT_EQ(user.layerTrans.getDisplaySize(), c.canvas);
        // Local y grows downwards: on a 500 x 400 canvas the global corner (10.0, 10.0) belongs to
        // local (0, 400) and (10.5, 10.4) to (500, 0).
        EXPECT_EQ(d.TransCoord.LocalAreaCoord, Coordinates(0, c.canvas.height, c.canvas.width, 0));
        EXPECT_EQ(scene.layers.commonTrans.getViewCoordinates(), c.area);
        EXPECT_EQ(scene.layers.MRL->UNIT_TYPE_STRING, u"D");
        EXPECT_EQ(scene.layers.MRL->UNIT_POINT_STRING, u"/WGS84");
        EXPECT_EQ(d.Name, u"ユーザードローイングデータ");
        EXPECT_EQ(d.Comment, u"User Drawing");  // the layer's own comment stays
        EXPECT_EQ(d.graphicsData.Href, u"UserDrawing.ovsd");
    }
}

// The matrix is set on the map layer before the manager is made, because the constructor is what
// copies the transform to the user layer. Both the layer transform and the dataset have to receive
// it.
TEST(DrawingManagerBinding, MapLayerLendsItsTransform) {
    DrawingScene scene;
    LayerDataList& map = scene.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
    map.layerTrans.setType(Translation::TYPE_TRANSLATION_MATRIX);
    map.layerTrans.setMatrixParameter(MatrixParameter(2, 0, 0, -2, 100, 200));
    map.procList->dataset->TransCoord.TYPE_TRANSLATION = Translation::TYPE_TRANSLATION_MATRIX;
    map.procList->dataset->TransCoord.MatrixParam = MatrixParameter(2, 0, 0, -2, 100, 200);
    DrawingManager manager(nullptr, nullptr, scene.canvas, scene.layers, false);
    EXPECT_FALSE(manager.onlyDrawLayer);
    const LayerDataList& user = userLayer(scene);
    EXPECT_EQ(user.layerTrans.getType(), Translation::TYPE_TRANSLATION_MATRIX);
    EXPECT_EQ(user.procList->dataset->TransCoord.TYPE_TRANSLATION,
              Translation::TYPE_TRANSLATION_MATRIX);
    EXPECT_EQ(user.procList->dataset->TransCoord.MatrixParam.e, 100);
    // The constructor also puts the canvas into drawing mode; the destructor ends it.
    EXPECT_TRUE(scene.canvas.userDrawing);
}

// A board whose top layer has received no document yet: the drawing takes
// the transform of the layer below, which places the map.
TEST(DrawingManagerBinding, ALayerThatLoadedNothingLendsNoTransform) {
    DrawingScene scene;
    scene.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);  // no document
    LayerDataList& map = scene.addLayer(LayerManager::TYPE_LAYER_VECTOR, 1);
    map.layerTrans.setType(Translation::TYPE_TRANSLATION_MATRIX);
    map.layerTrans.setMatrixParameter(MatrixParameter(2, 0, 0, -2, 100, 200));
    map.procList->dataset->TransCoord.TYPE_TRANSLATION = Translation::TYPE_TRANSLATION_MATRIX;
    map.procList->dataset->TransCoord.MatrixParam = MatrixParameter(2, 0, 0, -2, 100, 200);
    DrawingManager manager(nullptr, nullptr, scene.canvas, scene.layers, false);
    EXPECT_FALSE(manager.onlyDrawLayer);
    const LayerDataList& user = userLayer(scene);
    EXPECT_EQ(user.layerTrans.getType(), Translation::TYPE_TRANSLATION_MATRIX);
    // Only the layer added at index 1 was given this matrix, so 100 shows that the search went
    // past the layer at index 0.
    EXPECT_EQ(user.procList->dataset->TransCoord.MatrixParam.e, 100);
}

// The constructor has to throw here, as there is no layer to record into.
TEST(DrawingManagerBinding, NoUserLayerIsAnError) {
    FakeDrawingCanvas canvas;
    LayerManager layers;  // no canvas given: no layer at all
    EXPECT_THROW(DrawingManager(nullptr, nullptr, canvas, layers, false), mcutil::MapException);
}

// The scene is declared before the manager, which refers to its canvas and layers. Members are
// destroyed in reverse order, so the manager can still reach the canvas when its destructor ends
// the drawing mode.
struct Pen : ::testing::Test {
    DrawingScene scene;
    DrawingManager manager{&scene.tools, &scene.handler, scene.canvas, scene.layers, false};
    Pen() { manager.LineColor = QColor(Qt::black); }
};

TEST_F(Pen, ShapeFragments) {
    manager.LineWidth = 2;
    Polygon line({10, 20, 30}, {40, 50, 40}, 3);
    manager.setPathLineData(line);
    Polygon rect = ring(10, 20, 110, 70);
    manager.setRectData(rect);
    Polygon polygon({10, 60, 35, 10}, {10, 10, 50, 10}, 4);
    manager.setPolygonData(polygon);
    // The fill is set only now, so the line, the rectangle and the polygon above have an outline
    // alone, while the circle gets both.
    manager.FillColor = QColor(255, 0, 0);
    manager.setCircleData(200, 100, 25);
    manager.setTextData(QStringLiteral("駅"), 50, 60);
    // The blanks count: the points of a line and a polygon end with one, those of a rectangle do
    // not.
    const std::vector<QString> expected = {
        R"(<polyline points="10,40 20,50 30,40 " style="stroke:#000000; stroke-width:2" />)",
        R"(<polyline points="10,20 110,20 110,70 10,70 10,20" style="stroke:#000000; stroke-width:2" />)",
        R"(<polyline points="10,10 60,10 35,50 10,10 " style="stroke:#000000; stroke-width:2" />)",
        R"(<circle cx="200" cy="100" r="25" style="stroke:#000000; fill:#ff0000; stroke-width:2" />)",
        // A text carries its outline colour and size only: the builder
        // colours a text by its fill when it has one.
        R"(<text x="50" y="60" style="stroke:#000000;font-size:10" >駅</text>)",
    };
    EXPECT_EQ(markup(manager), expected);
}

// A filled shape is one fragment in the markup but two objects in the layer, first the fill and
// then the outline, each carrying only its own colour.
TEST_F(Pen, FilledShapesGiveAFillAndAnOutlineObject) {
    manager.FillColor = QColor(0, 0, 255);
    Polygon rect = ring(10, 20, 110, 70);
    manager.setRectData(rect);
    manager.setCircleData(200, 100, 25);
    const std::vector<SVGObject*> o = objects(scene);
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[0]->TYPE, SVGObject::POLYLINE_FILL);
    EXPECT_EQ(*o[0]->fillColor, QColor(0, 0, 255));
    EXPECT_FALSE(o[0]->strokeColor);
    EXPECT_EQ(o[1]->TYPE, SVGObject::POLYLINE_STROKE);
    EXPECT_EQ(*o[1]->strokeColor, QColor(Qt::black));
    EXPECT_EQ(o[1]->points->npoints, 5);
    EXPECT_EQ(o[2]->TYPE, SVGObject::CIRCLE_FILL);
    EXPECT_EQ(o[3]->TYPE, SVGObject::CIRCLE_STROKE);
    EXPECT_EQ(o[3]->r, 25.0);
    // Without a line colour a filled shape has no outline.
    manager.LineColor.reset();
    manager.setCircleData(20, 20, 5);
    // One more than the four above: the circle without an outline adds its fill object alone.
    EXPECT_EQ(objects(scene).size(), 5u);
    EXPECT_EQ(manager.drawingList.back().markup,
              R"(<circle cx="20" cy="20" r="5" style="fill:#0000ff; stroke-width:1" />)");
}

// The fragment names no colour at all, yet the object is drawn in black; the red fill colour does
// not reach the text.
TEST_F(Pen, TextIsBlackWithoutALineColour) {
    manager.LineColor.reset();
    manager.FillColor = QColor(255, 0, 0);
    manager.TextSize = 14;
    manager.setTextData(QStringLiteral("a"), 5, 6);
    EXPECT_EQ(manager.drawingList.back().markup,
              R"(<text x="5" y="6" style="font-size:14" >a</text>)");
    const SVGObject& text = *objects(scene).back();
    EXPECT_EQ(*text.strokeColor, QColor(Qt::black));
    EXPECT_EQ(text.FontSize, 14);
}

// An address is trimmed and then escaped as plain text, so "&amp;" typed by the user becomes
// "&amp;amp;". The link object keeps the trimmed address unescaped.
TEST_F(Pen, LinksAreEscapedAndKeepTheirArea) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"http://srv/a?x=1&y=2", "http://srv/a?x=1&amp;y=2"},
        {"  http://srv/b&amp;c ", "http://srv/b&amp;amp;c"},
    };
    for (const auto& [address, written] : cases) {
        // Made anew in each round, because a shape method can convert the points it is given in
        // place.
        Polygon area = ring(10, 10, 60, 40);
        manager.setHyperLinkData(area, address);
        EXPECT_EQ(manager.drawingList.back().link, written);
        EXPECT_EQ(
            manager.drawingList.back().markup,
            R"(<polyline points="10,10 60,10 60,40 10,40 10,10 " style="stroke:#0000ff; stroke-width:1" />)");
    }
    const DrawingDataList& list = *userLayer(scene).drawList;
    ASSERT_EQ(list.getXlinkSize(), 2);
    EXPECT_EQ(list.getXlinkInformation(0)->xlinkhref, u"http://srv/a?x=1&y=2");
    EXPECT_EQ(list.getXlinkInformation(1)->xlinkhref, u"http://srv/b&amp;c");
    EXPECT_EQ(list.getXlinkInformation(0)->LocalPolygon.npoints, 5);
    const std::vector<SVGObject*> o = objects(scene);
    ASSERT_EQ(o.size(), 2u);
    // The object refers to the very entry in the link list, not to a copy of it.
    EXPECT_EQ(o[0]->getXlink(), list.getXlinkInformation(0));
    EXPECT_EQ(*o[0]->strokeColor, DrawingManager::LINK_COLOR);
}

// The first four points make the segment, one start and three for the curve. The fifth cannot make
// another one and is missing from both the markup and the object.
TEST_F(Pen, CurveOfFivePointsGivesOneSegment) {
    std::vector<ControlPoint> points = {{10, 10}, {20, 40}, {40, 40}, {50, 10}, {70, 30}};
    manager.setCurveData(points);
    ASSERT_EQ(manager.drawingList.size(), 1u);
    EXPECT_EQ(
        manager.drawingList[0].markup,
        R"(<path d="m 10 10 c 20 40 40 40 50 10 z" style="stroke:#000000; stroke-width:1" />)");
    const std::vector<SVGObject*> o = objects(scene);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0]->TYPE, SVGObject::PATH_CURVE);
    EXPECT_EQ(o[0]->points->npoints, 4);
}

TEST_F(Pen, ClosingTheCurveRecordsFromACopyBeforeTheRepaint) {
    manager.curveControl.points = {{10, 10}, {20, 40}, {40, 40}, {50, 10}};
    std::vector<ControlPoint> seenByRepaint;
    std::size_t objectsAtRepaint = 0;
    // Runs inside commitCurve, at the moment it asks the canvas to repaint.
    scene.canvas.onRepaint = [&] {
        seenByRepaint = manager.curveControl.points;
        objectsAtRepaint = objects(scene).size();
    };
    manager.commitCurve();
    // The repaint found the curve recorded and the editor's own points as
    // they were on the canvas.
    EXPECT_EQ(objectsAtRepaint, 1u);
    EXPECT_EQ(seenByRepaint, (std::vector<ControlPoint>{{10, 10}, {20, 40}, {40, 40}, {50, 10}}));
    // Only after that repaint are the points cleared, the tool taken back and the buttons reset.
    EXPECT_TRUE(manager.curveControl.points.empty());
    EXPECT_EQ(scene.canvas.drawingType, DrawingManager::TYPE_DRAWING_NONE);
    EXPECT_EQ(scene.tools.ordinary, 1);
}

TEST_F(Pen, LocalPointsComeFromTheLayerTransform) {
    // A map layer whose local grid is twice the canvas, upside down.
    DrawingScene mapScene;
    LayerDataList& map = mapScene.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
    TranslationNormal& t = map.layerTrans;
    t.setType(Translation::TYPE_TRANSLATION_DIAGONAL);
    t.setDisplaySize(Dimension(500, 400));
    t.setViewCoordinates(Coordinates(0, 0, 500, 400));
    t.setMapGlobalCoordinates(Coordinates(0, 0, 500, 400));
    t.setMapLocalCoordinates(Coordinates(0, 0, 1000, 800));
    DrawingManager mapped(nullptr, nullptr, mapScene.canvas, mapScene.layers, false);
    mapped.LineColor = QColor(Qt::black);
    // Canvas point (10, 390) is 10 above the lower edge, and doubling gives local (20, 20); (20,
    // 300) is 100 above it and gives (40, 200).
    Polygon line({10, 20}, {390, 300}, 2);
    mapped.setPathLineData(line);
    EXPECT_EQ(mapped.drawingList[0].markup,
              R"(<polyline points="20,20 40,200 " style="stroke:#000000; stroke-width:1" />)");
    EXPECT_EQ(line.xpoints, (std::vector<int>{20, 40}));  // converted in place
}

// The manager has to look the user layer up again for each shape; a pointer kept from its
// construction would be stale after the reset.
TEST_F(Pen, EveryRecordFindsTheCurrentUserLayer) {
    Polygon first = ring(0, 0, 10, 10);
    manager.setRectData(first);
    // The stack is reset: the user layer the manager was made with is gone.
    scene.layers.resetLayerData();
    Polygon second = ring(20, 20, 30, 30);
    manager.setRectData(second);
    // The new layer holds only the second rectangle, while the manager's own list still has both.
    ASSERT_EQ(objects(scene).size(), 1u);
    EXPECT_EQ(manager.drawingList.size(), 2u);
}

TEST_F(Pen, EditsDropTheKeptDragPicture) {
    // Paints the stack moved five pixels to the right, as during a drag of the map; drawShifted
    // may keep a picture for the next call.
    const auto paint = [&] {
        QImage frame(500, 400, QImage::Format_RGB32);
        frame.fill(Qt::white);
        QPainter painter(&frame);
        scene.layers.drawShifted(painter, Point(5, 0));
        return frame;
    };
    Polygon first = ring(10, 10, 50, 50);
    manager.setRectData(first);
    const QImage before = paint();
    // Point (15, 10) on the upper edge of the first rectangle appears at x = 20 because of the
    // shift.
    EXPECT_EQ(before.pixel(15 + 5, 10), QColor(Qt::black).rgb());
    Polygon second = ring(100, 100, 200, 200);
    manager.setRectData(second);
    // The second rectangle shows only if recording it dropped the picture kept by the first paint.
    EXPECT_EQ(paint().pixel(150 + 5, 100), QColor(Qt::black).rgb());
}

// The first repaint finds no shape and disables saving, the second finds one and enables it.
TEST_F(Pen, RepaintEnablesSaveOnlyWithShapes) {
    manager.repaint();
    Polygon rect = ring(0, 0, 10, 10);
    manager.setRectData(rect);
    manager.repaint();
    EXPECT_EQ(scene.tools.saveStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(scene.canvas.repaints, 2);

    // With true as the last argument the manager leaves the save button alone, so the list stays
    // at two states.
    DrawingManager palm(&scene.tools, nullptr, scene.canvas, scene.layers, true);
    palm.repaint();
    EXPECT_EQ(scene.tools.saveStates.size(), 2u);
}

// The inner block ends the manager's life while the canvas is still there to be looked at.
TEST(DrawingManagerLifetime, EndsTheCanvasDrawingMode) {
    DrawingScene scene;
    {
        DrawingManager manager(nullptr, nullptr, scene.canvas, scene.layers, false);
        EXPECT_TRUE(scene.canvas.userDrawing);
    }
    EXPECT_FALSE(scene.canvas.userDrawing);
}

TEST(DrawingManagerHelpers, RgbAndShiftJisTexts) {
    EXPECT_EQ(DrawingManager::getRGB(QColor(1, 128, 255)),
              (std::array<QString, 3>{QStringLiteral("1"), QStringLiteral("128"),
                                      QStringLiteral("255")}));
    // Alpha decides whether there is a colour: 15 gives none, 16 gives one.
    EXPECT_EQ(DrawingManager::getRGB(QColor(1, 2, 3, 15)), std::nullopt);
    EXPECT_TRUE(DrawingManager::getRGB(QColor(1, 2, 3, 16)));

    // The "?" is an ordinary character of the text and must not be taken for one that could not be
    // encoded.
    EXPECT_TRUE(DrawingManager::canEncodeShiftJis(QStringLiteral("東京タワー ABC ｶﾅ ?")));
    EXPECT_FALSE(DrawingManager::canEncodeShiftJis(QStringLiteral("Ünïcode")));
    EXPECT_FALSE(
        DrawingManager::canEncodeShiftJis(QString::fromUtf8("\xF0\x9F\x97\xBA")));  // a map emoji
}

}  // namespace

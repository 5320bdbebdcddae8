/*
 * Paints small scenes into images and checks them pixel by pixel, either against literal pictures
 * and bounds or against a second picture made another way. A test fills a Scene with layers and
 * objects, calls paint() and then reads both the image and the state that painting leaves behind,
 * such as Thinout flags, measured text rectangles and the display polygons of links. The drag
 * tests compare drawShifted(), which reuses a kept picture, with movedRepaint(), which draws each
 * layer again. The banded tests compare frames painted with several threads with the frame of one
 * thread. Layers paint from the highest index down to 0, so layer 0 ends up on top.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "render/BezierCurve.h"
#include "render/XlinkInformation.h"
#include "LayerScene.h"

using namespace layertest;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 160, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);

// Gives the pixel with its alpha, which is opaque for the RGB32 images used here, so it can be
// compared directly with QColor::rgb().
QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y); }

TEST(LayerPainting, ClosedStrokeIsDrawnOncePerLineWidthMovedDiagonally) {
    Scene scene(12, 12);
    LayerDataList& layer = scene.mapLayer();
    // The square from (1, 1) to (7, 7) is painted three times, moved by (0, 0), (1, 1) and (2, 2).
    // The ink therefore runs from 1 to 9 in both directions, the top right and bottom left corners
    // stay stepped, and the hole shrinks to columns and rows 4 to 6.
    addLine(layer, SVGObject::POLYLINE_STROKE, poly({1, 7, 7, 1, 1}, {1, 1, 7, 7, 1}), kBlack, 3);
    const QImage image = scene.paint();
    saveScreenshot(image.scaled(120, 120), QStringLiteral("closed-stroke-width-3"));
    EXPECT_EQ(ascii(image, 12, 12),
              "............\n"
              ".#######....\n"
              ".########...\n"
              ".#########..\n"
              ".###...###..\n"
              ".###...###..\n"
              ".###...###..\n"
              ".#########..\n"
              "..########..\n"
              "...#######..\n"
              "............\n"
              "............\n");
}

TEST(LayerPainting, OpenStrokeMovesRightAndDownOnlyWhereItRunsLevel) {
    Scene scene(10, 8);
    LayerDataList& layer = scene.mapLayer();
    // Up from (1, 5) to (1, 1), then right to (6, 1).
    addLine(layer, SVGObject::POLYLINE_STROKE, poly({1, 1, 6}, {5, 1, 1}), kBlack, 2);
    const QImage image = scene.paint();
    const QRgb ink = kBlack.rgb();
    // Pass 0 as given.
    for (int x = 1; x <= 6; ++x) EXPECT_EQ(at(image, x, 1), ink) << x;
    for (int y = 1; y <= 5; ++y) EXPECT_EQ(at(image, 1, y), ink) << y;
    // Pass 1: the first point (its next point is not level) moves right only,
    // the corner (level with the next point) right and down, the last point
    // right only.
    for (int y = 2; y <= 5; ++y) EXPECT_EQ(at(image, 2, y), ink) << y;
    // Pass 1 starts at (2, 5). Had the first point moved down as well, it would have started at
    // (2, 6), and this pixel would be black.
    EXPECT_EQ(at(image, 2, 6), qRgb(255, 255, 255));
    // In pass 1 the corner goes to (2, 2) and the last point to (7, 1), so the second pass of the
    // level part is a slightly slanted line that rises to row 1 at its end.
    EXPECT_EQ(at(image, 7, 1), ink);
    EXPECT_EQ(at(image, 7, 2), qRgb(255, 255, 255));
}

TEST(LayerPainting, VerticalOpenStrokeGetsItsWidthToTheRight) {
    Scene scene(6, 7);
    // Neither point is level with a neighbour, so pass 1 moves both right and neither down:
    // columns 2 and 3 are inked and the rows stay 1 to 5.
    addLine(scene.mapLayer(), SVGObject::POLYLINE_STROKE, poly({2, 2}, {1, 5}), kBlack, 2);
    EXPECT_EQ(ascii(scene.paint(), 6, 7),
              "......\n"
              "..##..\n"
              "..##..\n"
              "..##..\n"
              "..##..\n"
              "..##..\n"
              "......\n");
}

TEST(LayerPainting, PathLinesTakeLineWidthPassesAndFillsIgnoreIt) {
    Scene scene(12, 12);
    LayerDataList& layer = scene.mapLayer();
    // In contrast to an open polyline stroke, a path line moves as a whole by (1, 1) in each pass,
    // its last point included, so three parallel lines of equal length appear.
    addLine(layer, SVGObject::PATH_LINE, poly({1, 5}, {1, 1}), kBlack, 3);
    addLine(layer, SVGObject::POLYLINE_FILL, poly({6, 10, 10, 6}, {6, 6, 10, 10}), kRed, 5);
    const QImage image = scene.paint();
    EXPECT_EQ(ascii(image, 12, 4),
              "............\n"
              ".#####......\n"
              "..#####.....\n"
              "...#####....\n");
    // The fill covers the pixels inside its outline: 6..9 in both directions.
    QImage fillOnly = image.copy(0, 5, 12, 7);
    EXPECT_EQ(inkBounds(fillOnly), QRect(6, 1, 4, 4));
    EXPECT_EQ(at(image, 6, 6), kRed.rgb());
}

TEST(LayerPainting, FillsFollowTheEvenOddRule) {
    Scene scene(12, 12);
    // Two overlapping squares traced as one outline: their overlap is
    // crossed twice and stays empty.
    addLine(scene.mapLayer(), SVGObject::POLYLINE_FILL,
            poly({1, 7, 7, 1, 1, 4, 10, 10, 4, 4}, {1, 1, 7, 7, 1, 4, 4, 10, 10, 4}), kBlue);
    const QImage image = scene.paint();
    saveScreenshot(image.scaled(120, 120), QStringLiteral("even-odd-fill"));
    EXPECT_EQ(at(image, 2, 2), kBlue.rgb());
    EXPECT_EQ(at(image, 8, 8), kBlue.rgb());
    EXPECT_EQ(at(image, 5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(at(image, 6, 6), qRgb(255, 255, 255));
}

TEST(LayerPainting, CircleRadiusIsInPixelsWhileTheCentreFollowsTheTransform) {
    struct Case {
        int type;
        double x, y, r;
        int lineWidth;
        int scale;
        QRect bounds;
    };
    const Case cases[] = {
        // Local (3, 3) is display (6, 6) at scale 2; the radius stays 3.
        {SVGObject::CIRCLE_FILL, 3, 3, 3, 1, 2, QRect(3, 3, 6, 6)},
        // An outline covers one pixel more; pass 1 moves it by (1, 1); the
        // radius 3.7 counts as 3.
        {SVGObject::CIRCLE_STROKE, 6, 6, 3.7, 2, 1, QRect(3, 3, 8, 8)},
        {SVGObject::CIRCLE_STROKE, 6, 6, 3, 1, 1, QRect(3, 3, 7, 7)},
    };
    // Centre 6 and radius 3 fill the pixels 3 to 8, a size of 6. The outline reaches 9, a size of
    // 7, and a second pass moved by one reaches 10, a size of 8.
    for (const Case& c : cases) {
        Scene scene(16, 16);
        SVGObject& o = addObject(scene.mapLayer(c.scale), c.type);
        o.x = c.x;
        o.y = c.y;
        o.r = c.r;
        o.LineWidth = c.lineWidth;
        (c.type == SVGObject::CIRCLE_FILL ? o.fillColor : o.strokeColor) = kGreen;
        const QImage image = scene.paint();
        EXPECT_EQ(inkBounds(image), c.bounds) << "type " << c.type << " lw " << c.lineWidth;
        // For the bounds 3 to 10 the integer centre is (3 + 10) / 2 = 6, the x of the circle
        // itself, so the pixel tested is the top of the outline of pass 0.
        EXPECT_EQ(at(image, c.bounds.center().x(), c.bounds.top()), kGreen.rgb());
    }
}

TEST(LayerPainting, TextsSitOnTheirBaselineInTheirColourAndFontClass) {
    Scene scene(80, 40);
    LayerDataList& layer = scene.mapLayer();
    addText(layer, u"HH", 5, 20, 8, kRed);
    SVGObject& filled = addText(layer, u"HH", 40, 20, 8, kRed);
    // A text takes its stroke colour if it has one and its fill colour otherwise. Removing the red
    // stroke is what lets the blue show.
    filled.strokeColor.reset();
    filled.fillColor = kBlue;
    const QImage image = scene.paint();
    // The same texts drawn straight onto an image, baseline at the anchor.
    QImage expected = scene.blank();
    QPainter g(&expected);
    QFont font = *filled.font;
    // The layer draws its text without antialiasing. A smoothed reference would have mixed colours
    // at the edges and could not be equal to it.
    font.setStyleStrategy(QFont::NoAntialias);
    g.setFont(font);
    g.setPen(kRed);
    g.drawText(5, 20, QStringLiteral("HH"));
    g.setPen(kBlue);
    g.drawText(40, 20, QStringLiteral("HH"));
    g.end();
    EXPECT_EQ(image, expected);
    // Cut off before column 40, where the blue text starts. The capitals have no part below the
    // baseline at y = 20, so their lowest ink is in row 19 or above.
    const QRect red = inkBounds(image.copy(0, 0, 35, 40));
    EXPECT_LE(red.bottom(), 19);
    EXPECT_GE(red.left(), 5);

    // A font class of the data list wins over the object's own font; an
    // unknown class falls back to it.
    Scene big(80, 40);
    LayerDataList& bigLayer = big.mapLayer();
    bigLayer.drawList->setFont(u"big", u"Gothic", u"24");
    addText(bigLayer, u"HH", 5, 30, 8, kRed).fontClass = u"big";
    addText(bigLayer, u"HH", 50, 30, 8, kRed).fontClass = u"unknown";
    const QImage bigImage = big.paint();
    const int classHeight = inkBounds(bigImage.copy(0, 0, 45, 40)).height();
    const int ownHeight = inkBounds(bigImage.copy(45, 0, 35, 40)).height();
    EXPECT_EQ(ownHeight, red.height());
    // The class font has size 24 and the object's own font 8, three times as much. Asking for more
    // than twice leaves room for the rounding of glyph heights.
    EXPECT_GT(classHeight, 2 * ownHeight);
}

TEST(LayerPainting, ThinOutHidesTheEarlierOfOverlappingTexts) {
    // With all set to false the scene holds just the two texts expected to survive, which gives a
    // reference picture that needs no thinning out.
    auto build = [](Scene& scene, bool all) {
        LayerDataList& layer = scene.mapLayer();
        if (all) {
            addText(layer, u"WWW", 2, 20, 12, kBlack);
            addText(layer, u"WWW", 6, 22, 12, kBlack);
        }
        addText(layer, u"WWW", 10, 24, 12, kBlack);
        // Far from the others: never hidden.
        addText(layer, u"WWW", 2, 45, 12, kBlack);
        return &layer;
    };
    Scene thinned(60, 50);
    LayerDataList* layer = build(thinned, true);
    // Must be set before painting, since the Thinout flags read below come from that paint.
    thinned.manager.setThinout(true);
    const QImage image = thinned.paint();
    saveScreenshot(image, QStringLiteral("thinout-on"));
    SVGNode& group = *layer->drawList->getGroup(0);
    // The first three texts overlap. An earlier text gives way to a later one, so objects 0 and 1
    // are hidden, 2 is kept, and 3 has no neighbour to give way to.
    EXPECT_TRUE(group.getObject(0)->Thinout);
    EXPECT_TRUE(group.getObject(1)->Thinout);
    EXPECT_FALSE(group.getObject(2)->Thinout);
    EXPECT_FALSE(group.getObject(3)->Thinout);
    // Measured at the display anchor.
    EXPECT_EQ(group.getObject(2)->TextRect.x, 10);
    EXPECT_EQ(group.getObject(2)->TextRect.height, 24);

    Scene survivors(60, 50);
    build(survivors, false);
    EXPECT_EQ(image, survivors.paint());

    // The same three texts without thinning out must look different. Otherwise the equality above
    // would also hold if nothing had been hidden.
    Scene plain(60, 50);
    build(plain, true);
    EXPECT_NE(plain.paint(), survivors.paint());
}

TEST(LayerPainting, CurvesFollowTheSampledPolygonInBlackByDefault) {
    Scene scene(32, 24);
    LayerDataList& layer = scene.mapLayer();
    SVGObject& curve = addObject(layer, SVGObject::PATH_CURVE);
    curve.points = poly({2, 10, 20, 28}, {20, 2, 2, 20});
    curve.LineWidth = 4;  // not used by curves
    const QImage image = scene.paint();
    saveScreenshot(image.scaled(320, 240), QStringLiteral("curve"));
    // The expected pixels come from the same sampling function that the painting is to follow, so
    // this tests the drawing and not the curve formula. The count is asserted first because a
    // wrong one would make the loop check the wrong points. Halfway along, the curve is at x = (2
    // + 30 + 60 + 28) / 8 = 15 and y = (20 + 6 + 6 + 20) / 8 = 6.5.
    const Polygon sampled = BezierCurve::getBezierPolygon(*curve.points);
    ASSERT_EQ(sampled.npoints, 51);
    for (int i = 0; i < sampled.npoints; ++i) {
        const auto k = static_cast<size_t>(i);
        EXPECT_EQ(at(image, sampled.xpoints[k], sampled.ypoints[k]), kBlack.rgb()) << i;
    }
    // One pixel wide: the pixel beside the apex is white.
    EXPECT_EQ(at(image, 15, 7), qRgb(255, 255, 255));

    // (2, 20) is the start point of the curve, so it is inked whatever the sampling does. An edit
    // made in place shows in the next unmoved paint without further steps.
    curve.strokeColor = kRed;
    EXPECT_EQ(at(scene.paint(), 2, 20), kRed.rgb());
}

TEST(LayerPainting, SymbolImagesDrawAtTheirSizeAndGiveAnchoredLinksTheirRectangle) {
    Scene scene(20, 20);
    LayerDataList& layer = scene.mapLayer();
    QImage symbol(3, 2, QImage::Format_RGB32);
    symbol.fill(kRed);
    layer.drawList->symbolImageList[u"SYM"] = symbol;
    SVGObject& image = addObject(layer, SVGObject::IMAGE);
    image.ImageName = u"SYM";
    image.x = 4;
    image.y = 5;
    XlinkInformation& link = layer.drawList->addXlink();
    // One point, the anchor of the symbol, marks a link area that is still to be sized. Painting
    // replaces it with the corners of the 3 by 2 picture, from (4, 5) to (7, 7).
    link.LocalPolygon.addPoint(4, 5);
    image.setXlink(&link);
    // No picture is stored under this name. The object is passed over and leaves no ink, which the
    // bounds below confirm.
    SVGObject& missing = addObject(layer, SVGObject::IMAGE);
    missing.ImageName = u"NONE";

    const QImage first = scene.paint();
    EXPECT_EQ(inkBounds(first), QRect(4, 5, 3, 2));
    EXPECT_EQ(at(first, 4, 5), kRed.rgb());
    const Polygon expected = poly({4, 4, 7, 7}, {5, 7, 7, 5});
    EXPECT_EQ(link.LocalPolygon.xpoints, expected.xpoints);
    EXPECT_EQ(link.LocalPolygon.ypoints, expected.ypoints);
    // The rectangle is made once; the display polygon follows it.
    EXPECT_EQ(scene.paint(), first);
    EXPECT_EQ(link.LocalPolygon.npoints, 4);
    ASSERT_TRUE(link.DisplayPolygon);
    EXPECT_EQ(link.DisplayPolygon->xpoints, expected.xpoints);
}

TEST(LayerPainting, RasterLayersDrawOnlyTheirScaledPicture) {
    Scene scene(20, 20);
    LayerDataList& layer = scene.mapLayer();
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(kBlue);
    // A picture in the data list makes this a raster layer. Its line and its link are then left
    // out: the link gets no display polygon, and the line in row 19 would show in the ink bounds.
    layer.drawList->image = picture;
    layer.drawList->imageSize = Dimension(6, 4);
    layer.drawList->imageShift = Point(2, 1);
    addLine(layer, SVGObject::POLYLINE_STROKE, poly({0, 19}, {19, 19}), kBlack);
    XlinkInformation& link = layer.drawList->addXlink();
    link.LocalPolygon = poly({1, 5, 5}, {1, 1, 5});

    // The shift (2, 1) and the drag offset (1, 1) add up to the corner (3, 2), and the picture is
    // stretched from 2 by 2 to 6 by 4.
    const QImage image = scene.paint(Point(1, 1));
    EXPECT_EQ(inkBounds(image), QRect(3, 2, 6, 4));
    EXPECT_EQ(at(image, 3, 2), kBlue.rgb());
    EXPECT_FALSE(link.DisplayPolygon);
}

TEST(LayerPainting, LinkAreasBecomeDisplayPolygonsWithBareSegmentsWidened) {
    struct Case {
        const char* name;
        Polygon local;
        int scale;
        Polygon display;
    };
    // A level or upright segment has no area to click on, so it is widened by one local unit to
    // each side and closed with a fifth point. At scale 2 the column 10 first becomes 9 to 11 and
    // then 18 to 22. A slanted segment passes through unchanged.
    const Case cases[] = {
        {"vertical segment", poly({10, 10}, {10, 50}), 1, poly({9, 11, 11, 9, 9}, {10, 10, 50, 50, 10})},
        {"horizontal segment", poly({5, 30}, {20, 20}), 1, poly({5, 5, 30, 30, 5}, {19, 21, 21, 19, 19})},
        {"widened before scaling", poly({10, 10}, {10, 20}), 2, poly({18, 22, 22, 18, 18}, {20, 20, 40, 40, 20})},
        {"polygon", poly({1, 20, 20}, {1, 1, 8}), 2, poly({2, 40, 40}, {2, 2, 16})},
        {"slanted segment", poly({1, 4}, {1, 9}), 1, poly({1, 4}, {1, 9})},
    };
    for (const Case& c : cases) {
        Scene scene(60, 60);
        LayerDataList& layer = scene.mapLayer(c.scale);
        XlinkInformation& link = layer.drawList->addXlink();
        link.LocalPolygon = c.local;
        // The offset (7, 7) must not appear in the display polygon: links follow the layer's
        // transform and not the drag.
        scene.paint(Point(7, 7));
        ASSERT_TRUE(link.DisplayPolygon) << c.name;
        EXPECT_EQ(link.DisplayPolygon->xpoints, c.display.xpoints) << c.name;
        EXPECT_EQ(link.DisplayPolygon->ypoints, c.display.ypoints) << c.name;
        EXPECT_EQ(link.DisplayPolygon->npoints, c.display.npoints) << c.name;
        // The local area itself is left alone, so a second paint gives the same.
        EXPECT_EQ(link.LocalPolygon.xpoints, c.local.xpoints) << c.name;
        scene.paint();
        EXPECT_EQ(link.DisplayPolygon->xpoints, c.display.xpoints) << c.name;
    }
}

// A layer with one object of each drawn kind, for the whole-scene tests.
void fillShowcase(Scene& scene, LayerDataList& layer) {
    addLine(layer, SVGObject::POLYLINE_FILL, poly({10, 70, 60, 20}, {60, 55, 100, 95}), QColor(200, 230, 255));
    // This is object 1 of group 0. The test for changes between dragged frames recolours it by
    // that index, so an object inserted before it would redirect that edit.
    addLine(layer, SVGObject::POLYLINE_STROKE, poly({5, 150}, {30, 40}), kRed, 3);
    addLine(layer, SVGObject::POLYLINE_STROKE, poly({90, 140, 140, 90, 90}, {60, 60, 100, 100, 60}), kBlue, 2);
    SVGObject& circle = addObject(layer, SVGObject::CIRCLE_STROKE);
    circle.x = 115;
    circle.y = 80;
    circle.r = 12;
    circle.strokeColor = kGreen;
    circle.LineWidth = 2;
    SVGObject& curve = addObject(layer, SVGObject::PATH_CURVE);
    curve.points = poly({10, 40, 70, 100}, {110, 70, 120, 80});
    addText(layer, u"Map 地図", 20, 20, 12, kBlack);
    layer.procList->dataset->Copyright = u"(c) layers";
    (void)scene;
}

TEST(LayerPainting, DraggingMovesEveryLayerButNotTheLinksOrTheCopyright) {
    Scene full(160, 120);
    LayerDataList& layer = full.mapLayer();
    fillShowcase(full, layer);
    layer.procList->dataset->Copyright.clear();
    XlinkInformation& link = layer.drawList->addXlink();
    link.LocalPolygon = poly({20, 30, 30}, {20, 20, 30});
    const QImage still = full.paint();
    // A copy and not a reference, because the next paint writes the display polygon of the link
    // again.
    const Polygon stillLink = *link.DisplayPolygon;
    const QImage dragged = full.paint(Point(3, 2));
    saveScreenshot(dragged, QStringLiteral("showcase-dragged"));
    // The loop stops 2 rows and 3 columns short of the edge, so each pixel of the still picture
    // that remains in view is compared with its new place. The strip uncovered at the left and top
    // is not checked here.
    for (int y = 0; y + 2 < 120; ++y) {
        for (int x = 0; x + 3 < 160; ++x) {
            ASSERT_EQ(dragged.pixel(x + 3, y + 2), still.pixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(link.DisplayPolygon->xpoints, stillLink.xpoints);
    EXPECT_EQ(link.DisplayPolygon->ypoints, stillLink.ypoints);
}

// The dragged frame as painting every layer moved by offset makes it over
// base (white by default), with the copyright line in place.
QImage movedRepaint(Scene& scene, const Point& offset, QImage base = {}) {
    QImage image = base.isNull() ? scene.blank() : base;
    QPainter g(&image);
    LayerManager& manager = scene.manager;
    const mcutil::MutexLock held(manager.mutex());
    const std::u16string* copyright = nullptr;
    // From the last layer to layer 0, so that lower indexes cover higher ones, in the order the
    // manager paints them.
    for (int i = manager.size() - 1; i >= 0; --i) {
        LayerDataList& layer = *manager.getLayerDataList(i);
        layer.drawingLayer->setThinout(manager.Thinout);
        layer.drawingLayer->draw(g, layer.drawList.get(), offset, i);
        // Remembers the first non-empty text met in painting order, which belongs to the visible
        // layer with the highest index that has one. Later layers do not replace it.
        if (copyright == nullptr && layer.drawingLayer->isVisible() && !layer.procList->dataset->Copyright.empty()) {
            copyright = &layer.procList->dataset->Copyright;
        }
    }
    if (copyright != nullptr) {
        QFont font = DrawingLayer(nullptr).font12;
        font.setStyleStrategy(QFont::NoAntialias);
        g.setFont(font);
        g.setPen(Qt::black);
        // Drawn without adding the offset, because the line stays in place while the layers move.
        g.drawText(5, image.height() - 5, QString::fromStdU16String(*copyright));
    }
    g.end();
    return image;
}

QImage filled(const Scene& scene, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(scene.canvas.size.width, scene.canvas.size.height, format);
    image.fill(colour);
    return image;
}

// Where two pictures differ first, for failure messages.
std::string firstDifference(const QImage& a, const QImage& b) {
    // Pixels are compared by position, so pictures of different sizes have to be sorted out before
    // the loop reads past the smaller one.
    if (a.size() != b.size()) {
        return "sizes differ";
    }
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The counter is raised only for pixels that differ, because && skips its right side
            // otherwise, and it is still 0 just once: at the first difference, whose place is then
            // kept.
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0) {
                first = std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return count == 0 ? "same pixels" : std::to_string(count) + " pixels differ, first at " + first;
}

// The image is passed by value and QImage separates shared pixels on writing, so the caller's base
// stays unpainted and can serve for movedRepaint() as well.
QImage dragged(Scene& scene, const Point& offset, QImage image = {}) {
    if (image.isNull()) {
        image = scene.blank();
    }
    QPainter g(&image);
    scene.manager.drawShifted(g, offset);
    g.end();
    return image;
}

// A scene of every kind of object, with some of them beyond the canvas
// edges so that a drag brings them in, over a raster layer.
struct DragScene : Scene {
    static constexpr int W = 200;
    static constexpr int H = 150;

    // The two members are initialised in the order of their declaration below, not of this list.
    // vector therefore becomes layer 1 and raster layer 2, which is painted first and lies
    // underneath; swapping the declarations would swap the layers.
    DragScene() : Scene(W, H), vector(mapLayer()), raster(mapLayer()) {
        fillShowcase(*this, vector);
        // Lies wholly to the left of the canvas, with its rightmost point at -10. It appears when
        // a drag moves the picture to the right by more than that, and it must come from the layer
        // since no earlier picture shows it.
        addLine(vector, SVGObject::POLYLINE_FILL, poly({-60, -10, -35}, {10, 20, 70}), kGreen);
        // Starts and ends far outside the canvas, so its visible part is cut at the edges and has
        // to continue without a step where a dragged strip meets the moved picture.
        addLine(vector, SVGObject::POLYLINE_STROKE, poly({-300, 500}, {-40, 190}), kBlack, 2);
        addLine(vector, SVGObject::POLYLINE_STROKE, poly({180, 260, 260}, {140, 140, 200}), kRed, 3);
        addLine(vector, SVGObject::PATH_LINE, poly({20, 120, 90}, {120, 125, 140}), QColor(0, 0, 255, 128), 2);
        // One ring each across the left edge, at the bottom right corner and across the bottom
        // edge. The last one is translucent, so painting any part of it twice would darken it.
        for (const Point p : {Point(-3, 90), Point(195, 147), Point(100, 152)}) {
            SVGObject& ring = addObject(vector, SVGObject::CIRCLE_STROKE);
            ring.x = p.x;
            ring.y = p.y;
            ring.r = 8;
            ring.strokeColor = p.x == 100 ? QColor(255, 0, 0, 100) : kGreen;
            ring.LineWidth = 2;
        }
        SVGObject& disc = addObject(vector, SVGObject::CIRCLE_FILL);
        disc.x = 205;
        disc.y = 20;
        disc.r = 9;
        disc.fillColor = kBlue;
        disc.LineWidth = 1;
        // These two overlap, so thinning out has something to hide in this scene.
        addText(vector, u"WWW", 150, 12, 12, kBlack);
        addText(vector, u"WWW", 154, 14, 12, kBlack);
        addText(vector, u"East", 210, 60, 14, kBlue);
        addText(vector, u"北", 60, -3, 12, kRed);
        QImage symbol(5, 4, QImage::Format_RGB32);
        symbol.fill(kGreen);
        // The red corner makes the symbol unsymmetrical, so a picture that is shifted or cut
        // wrongly by one pixel can be told from a correct one.
        symbol.setPixel(0, 0, kRed.rgb());
        vector.drawList->symbolImageList[u"SYM"] = symbol;
        for (const Point p : {Point(30, 40), Point(-4, 148), Point(197, 75)}) {
            SVGObject& image = addObject(vector, SVGObject::IMAGE);
            image.ImageName = u"SYM";
            image.x = p.x;
            image.y = p.y;
        }
        QImage picture(4, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                picture.setPixel(x, y, qRgb(40 * x + 60, 200 - 50 * y, 180));
            }
        }
        raster.drawList->image = picture;
        // Placed at (120, 80), the picture reaches to (270, 180), beyond the 200 by 150 canvas on
        // the right and at the bottom. Drags to the left or up bring in parts that were not in
        // view.
        raster.drawList->imageSize = Dimension(150, 100);
        raster.drawList->imageShift = Point(120, 80);
        manager.setThinout(true);
    }

    LayerDataList& vector;
    LayerDataList& raster;
};

TEST(LayerPainting, DraggedFramesAreTheLayersRepaintedMovedByTheOffset) {
    DragScene scene;
    // As a mouse drag goes: small steps both ways, a jump, and offsets that
    // leave nothing of the unmoved picture in view.
    const Point offsets[] = {{0, 0},    {1, 0},    {3, 2},     {-7, 5},    {25, -13},  {-40, -30}, {12, 60},
                             {199, 0},  {0, -149}, {-199, 149}, {200, 0},  {0, -150},  {-500, 300}, {3, 2}};
    for (const Point& offset : offsets) {
        const QImage frame = dragged(scene, offset);
        const QImage expected = movedRepaint(scene, offset);
        ASSERT_EQ(frame, expected) << offset.x << "," << offset.y << ": " << firstDifference(frame, expected);
    }
    saveScreenshot(dragged(scene, Point(25, -13)), QStringLiteral("drag-scene"));
    // The scene shows what it should: thinned texts, the picture, the
    // copyright line in place.
    const SVGNode& group = *scene.vector.drawList->getGroup(0);
    EXPECT_TRUE(std::any_of(group.objectList.begin(), group.objectList.end(),
                            [](const auto& o) { return o->Thinout; }));
    const QImage frame = dragged(scene, Point(-7, 5));
    // The point (160, 130) is (40, 50) inside the raster picture. With 150 by 100 pixels made from
    // 4 by 3 this is source pixel (1, 1), whose colour is (40 + 60, 200 - 50, 180).
    EXPECT_EQ(frame.pixel(160 - 7, 130 + 5), qRgb(100, 150, 180));
    EXPECT_NE(inkBounds(frame.copy(0, DragScene::H - 20, 60, 20)), QRect());
    // On other target formats and background colours.
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
        const QImage base = filled(scene, qRgb(90, 90, 90), format);
        EXPECT_EQ(dragged(scene, Point(-9, 4), base), movedRepaint(scene, Point(-9, 4), base)) << format;
    }
    // Lines the painter draws (translucent ones) change where an edge cuts
    // them: a frame that would copy or clip such a line is painted whole.
    addLine(scene.vector, SVGObject::POLYLINE_STROKE, poly({30, 120, 90}, {140, 145, 170}), QColor(0, 0, 255, 128), 2);
    // The line was added to the list in place, which does not discard the kept picture. Without
    // this call the next frame could still be made from the picture without the line.
    scene.manager.invalidateFrame();
    for (const Point& offset : offsets) {
        const QImage frame = dragged(scene, offset);
        const QImage expected = movedRepaint(scene, offset);
        ASSERT_EQ(frame, expected) << offset.x << "," << offset.y << ": " << firstDifference(frame, expected);
    }
}

TEST(LayerPainting, AChangeBetweenDraggedFramesShowsInTheNext) {
    struct Case {
        const char* name;
        std::function<void(DragScene&)> change;
    };
    // Apart from the in-place edit, no case tells the manager to drop its picture. Some go round
    // the setters and write drawList, layerTrans or Thinout directly, so drawShifted() has to
    // notice the difference by itself when the next frame is made.
    const Case cases[] = {
        {"list swapped",
         [](DragScene& s) {
             auto list = std::make_unique<DrawingDataList>(0);
             SVGObject& o = list->getGroup(0)->addObject();
             o.TYPE = SVGObject::POLYLINE_FILL;
             // Covers the whole canvas, so the frame after the swap cannot look like the one
             // before.
             o.points = poly({0, 200, 200, 0}, {0, 0, 150, 150});
             o.fillColor = kGreen;
             s.vector.setDrawingDataList(std::move(list));
         }},
        {"list replaced without the layer", [](DragScene& s) { s.vector.drawList = std::make_unique<DrawingDataList>(0); }},
        {"layer hidden", [](DragScene& s) { s.raster.drawingLayer->setVisible(false); }},
        {"view changed", [](DragScene& s) { s.vector.setViewCoordinates(Coordinates(10, 5, 210, 155)); }},
        {"transform edited", [](DragScene& s) { s.vector.layerTrans.setViewCoordinates(Coordinates(1, 0, 201, 150)); }},
        {"layers reordered", [](DragScene& s) { s.manager.downLayer(1); }},
        {"thin-out off", [](DragScene& s) { s.manager.setThinout(false); }},
        {"thin-out written",
         [](DragScene& s) {
             const mcutil::MutexLock held(s.manager.mutex());
             s.manager.Thinout = false;
         }},
        {"objects edited in place and the frame dropped",
         [](DragScene& s) {
             s.vector.drawList->getGroup(0)->getObject(1)->strokeColor = kGreen;
             s.manager.invalidateFrame();
         }},
        {"layer removed", [](DragScene& s) { s.manager.removeLayer(2); }},
    };
    const Point offset(6, -4);
    for (const Case& c : cases) {
        DragScene scene;
        // Makes the manager keep a picture before the change. Without this first frame there would
        // be nothing out of date to detect.
        const QImage before = dragged(scene, offset);
        c.change(scene);
        const QImage after = dragged(scene, offset);
        // Shows that the change can be seen at all at this offset; if it could not, the comparison
        // with the repaint would prove little.
        EXPECT_NE(after, before) << c.name;
        const QImage expected = movedRepaint(scene, offset);
        EXPECT_EQ(after, expected) << c.name << ": " << firstDifference(after, expected);
    }
    // Edited in place without dropping the frame, the moved part still
    // shows the picture kept before: that is why editors must drop it.
    {
        DragScene scene;
        const QImage before = dragged(scene, offset);
        scene.vector.drawList->getGroup(0)->getObject(1)->strokeColor = kGreen;
        // Moved by (6, -4), the columns 0 to 193 land on 6 to 199 and the rows 4 to 149 on 0 to
        // 145. This is the part taken from the kept picture; the strips at the left and bottom are
        // drawn afresh and would show the new colour.
        const QRect moved(6, 0, DragScene::W - 6, DragScene::H - 4);
        EXPECT_EQ(dragged(scene, offset).copy(moved), before.copy(moved));
        // The recoloured stroke does cross the moved part, so the equality above really shows an
        // out-of-date picture.
        EXPECT_NE(movedRepaint(scene, offset).copy(moved), before.copy(moved));
    }
    // A target that is not of one colour is painted whole over what it
    // shows.
    DragScene scene;
    // Leaves a kept picture behind, so that the next call has one it could wrongly copy over the
    // target.
    dragged(scene, offset);
    QImage base = filled(scene, qRgb(90, 90, 90));
    // One differing pixel, in a spot that no object covers at this offset, is enough to make the
    // target more than one colour. It must survive, which a copied rectangle with a single
    // background colour would not allow.
    base.setPixel(180, 8, qRgb(255, 255, 255));
    const QImage frame = dragged(scene, offset, base);
    EXPECT_EQ(frame, movedRepaint(scene, offset, base));
    EXPECT_EQ(frame.pixel(180, 8), qRgb(255, 255, 255));
}

TEST(LayerPainting, LayersPaintFromTheLastUpToTheUserDrawing) {
    Scene scene(12, 12);
    const mcutil::MutexLock held(scene.manager.mutex());
    LayerDataList& user = *scene.manager.getLayerDataList(0);
    // Layer 0 is there from the start and does not come from mapLayer(), so it needs its pixel
    // transform set here before its points mean pixels.
    setPixelTransform(user, 12, 12);
    LayerDataList& one = scene.mapLayer();
    LayerDataList& two = scene.mapLayer();
    // Filled in before layer 1 on purpose: the index of the layer decides which one covers the
    // other, not the order in which the objects were added.
    addLine(two, SVGObject::POLYLINE_FILL, poly({0, 10, 10, 0}, {0, 0, 10, 10}), kBlue);
    addLine(one, SVGObject::POLYLINE_FILL, poly({0, 10, 10, 0}, {0, 0, 10, 10}), kRed);
    addLine(user, SVGObject::POLYLINE_FILL, poly({5, 8, 8, 5}, {5, 5, 8, 8}), kGreen);
    QImage image = scene.paint();
    EXPECT_EQ(at(image, 2, 2), kRed.rgb());
    EXPECT_EQ(at(image, 6, 6), kGreen.rgb());

    one.drawingLayer->setVisible(false);
    image = scene.paint();
    EXPECT_EQ(at(image, 2, 2), kBlue.rgb());

    // One layer alone.
    QImage single = scene.blank();
    QPainter g(&single);
    // Paints layer 2 and nothing else. At (6, 6), where the full scene shows the green of layer 0,
    // the blue is uncovered.
    scene.manager.drawLayerData(g, 2);
    g.end();
    EXPECT_EQ(at(single, 2, 2), kBlue.rgb());
    EXPECT_EQ(at(single, 6, 6), kBlue.rgb());
}

TEST(LayerPainting, CopyrightComesFromTheFirstVisibleLayerInPaintingOrder) {
    auto paint = [](const char16_t* one, const char16_t* two, bool twoVisible) {
        Scene scene(120, 40);
        scene.mapLayer().procList->dataset->Copyright = one;
        LayerDataList& second = scene.mapLayer();
        second.procList->dataset->Copyright = two;
        second.drawingLayer->setVisible(twoVisible);
        return scene.paint();
    };
    const QImage onlyOne = paint(u"(c) HHH", u"", true);
    const QImage onlyTwo = paint(u"", u"(c) WWWWWW", true);
    // The second layer has the higher index and is painted first, so its text wins. Once it is
    // hidden, the text of the first layer is used instead of none.
    EXPECT_EQ(paint(u"(c) HHH", u"(c) WWWWWW", true), onlyTwo);
    EXPECT_EQ(paint(u"(c) HHH", u"(c) WWWWWW", false), onlyOne);
    EXPECT_NE(onlyOne, onlyTwo);
    EXPECT_EQ(inkBounds(paint(u"", u"", true)), QRect());

    // Black, in the 12-point dialog font, baseline starting at (5, 35).
    const QImage expected = [] {
        QImage image(120, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter g(&image);
        QFont font = DrawingLayer(nullptr).font12;
        font.setStyleStrategy(QFont::NoAntialias);
        g.setFont(font);
        g.setPen(Qt::black);
        g.drawText(5, 35, QStringLiteral("(c) HHH"));
        return image;
    }();
    EXPECT_EQ(onlyOne, expected);
    // The baseline is at y = 35 and the brackets hang below it, so the ink may reach down by the
    // descent of the font but no further.
    EXPECT_LE(inkBounds(onlyOne).bottom(), 35 + QFontMetrics(DrawingLayer(nullptr).font12).descent());
}

TEST(LayerPainting, ShowcaseScene) {
    Scene scene(160, 120);
    LayerDataList& layer = scene.mapLayer();
    fillShowcase(scene, layer);
    const QImage image = scene.paint();
    saveScreenshot(image, QStringLiteral("showcase"));
    // Only the colours of the objects appear: nothing is antialiased.
    const QList<QRgb> colours = {qRgb(255, 255, 255), QColor(200, 230, 255).rgb(), kRed.rgb(), kBlue.rgb(),
                                 kGreen.rgb(), kBlack.rgb()};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_TRUE(colours.contains(image.pixel(x, y))) << x << "," << y;
        }
    }
}

}  // namespace

namespace banded {

// A small deterministic generator, the same on every platform.
struct Dice {
    uint32_t state;
    // Returns a number from low to high, both included, and needs high >= low: the span high - low
    // + 1 is the divisor. The state wraps around as unsigned 32-bit arithmetic does. The lowest
    // eight bits, which repeat soonest in a generator of this kind, are shifted out before the
    // remainder is taken.
    int operator()(int low, int high) {
        state = state * 1664525u + 1013904223u;
        return low + static_cast<int>((state >> 8) % static_cast<uint32_t>(high - low + 1));
    }
};

constexpr int kW = 97;
// 61 rows cannot be shared evenly among 2, 3, 5 or 8 bands, the counts tried below, so bands of
// one equal height are impossible.
constexpr int kH = 61;

// Two layers over a raster picture: every kind of object, many of them
// crossing the rows where bands meet, texts thinned out, symbol links, bare
// segment links, a copyright line. translucent adds half-transparent
// lines across the whole height; inBand one inside the rows 1 to 5 only.
void build(Scene& scene, bool translucent, bool inBand) {
    scene.manager.setThinout(true);
    // Taken first, so it has index 1. The layer of objects taken next has index 2, the number that
    // linkPolygons() and thinoutFlags() read; exchanging the two calls would make those helpers
    // look at the picture layer.
    LayerDataList& raster = scene.mapLayer();
    QImage picture(3, 3, QImage::Format_RGB32);
    for (int i = 0; i < 9; ++i) {
        // Nine different colours, filled row by row: i = 4 is the middle pixel (1, 1) with the
        // colour (160, 175, 128). A band that scaled the picture from a wrong row would show a
        // wrong colour.
        picture.setPixel(i % 3, i / 3, qRgb(40 * i, 255 - 20 * i, 128));
    }
    raster.drawList->image = picture;
    raster.drawList->imageSize = Dimension(70, 50);
    raster.drawList->imageShift = Point(13, 6);

    LayerDataList& layer = scene.mapLayer();
    layer.procList->dataset->Copyright = u"(c) bands";
    layer.drawList->setFont(u"big", u"Gothic", u"14");
    QImage symbol(5, 4, QImage::Format_ARGB32);
    symbol.fill(QColor(0, 90, 200, 200));
    layer.drawList->symbolImageList[u"SYM"] = symbol;
    // The seed is fixed, so calls with the same flags build the same objects in each scene. The
    // comparison of scenes painted with different thread counts rests on this.
    Dice dice{7};
    const QColor colours[] = {kRed, kGreen, kBlue, kBlack, QColor(250, 200, 0)};
    const auto colour = [&] { return colours[dice(0, 4)]; };
    // More objects than one measuring thread takes at a time.
    for (int i = 0; i < 600; ++i) {
        const int kind = dice(0, 9);
        // The range goes 10 beyond the canvas on each side, so some objects are cut by its edges
        // and some lie outside it.
        const int x = dice(-10, kW + 10);
        const int y = dice(-10, kH + 10);
        if (kind <= 2) {
            std::vector<int> xs{x};
            std::vector<int> ys{y};
            for (int n = dice(1, 6); n > 0; --n) {
                xs.push_back(xs.back() + dice(-25, 25));
                // In about one step of four y does not change. Level segments matter because an
                // open stroke moves its points differently there in the passes after the first.
                ys.push_back(ys.back() + (dice(0, 3) == 0 ? 0 : dice(-25, 25)));
            }
            // Returning to the first point makes the stroke a closed one, which is widened
            // diagonally instead of point by point.
            if (kind == 2) {
                xs.push_back(xs.front());
                ys.push_back(ys.front());
            }
            addLine(layer, kind == 0 ? SVGObject::PATH_LINE : SVGObject::POLYLINE_STROKE,
                    poly(std::move(xs), std::move(ys)), colour(), dice(1, 3));
        } else if (kind == 3) {
            addLine(layer, SVGObject::POLYLINE_FILL,
                    poly({x, x + dice(-30, 30), x + dice(-30, 30), x + dice(-30, 30)},
                         {y, y + dice(-30, 30), y + dice(-30, 30), y + dice(-30, 30)}),
                    colour());
        } else if (kind == 4 || kind == 5) {
            SVGObject& circle = addObject(layer, kind == 4 ? SVGObject::CIRCLE_FILL : SVGObject::CIRCLE_STROKE);
            circle.x = x;
            circle.y = y;
            circle.r = dice(1, 9);
            (kind == 4 ? circle.fillColor : circle.strokeColor) = colour();
            circle.LineWidth = dice(1, 2);
        } else if (kind == 6) {
            SVGObject& text = addText(layer, dice(0, 1) == 0 ? u"Map" : u"地図 Hy", x, y, dice(7, 12), colour());
            if (dice(0, 3) == 0) {
                text.fontClass = u"big";
            }
        } else if (kind == 7) {
            SVGObject& curve = addObject(layer, SVGObject::PATH_CURVE);
            curve.points = poly({x, x + dice(-20, 20), x + dice(-20, 20), x + dice(-20, 20)},
                                {y, y + dice(-20, 20), y + dice(-20, 20), y + dice(-20, 20)});
            // About half of the curves keep no stroke colour and are drawn in the default black.
            if (dice(0, 1) == 0) {
                curve.strokeColor = colour();
            }
        } else if (kind == 8) {
            SVGObject& image = addObject(layer, SVGObject::IMAGE);
            image.ImageName = u"SYM";
            image.x = x;
            image.y = y;
            XlinkInformation& link = layer.drawList->addXlink();
            // A link with the anchor point alone is turned into the rectangle of its symbol during
            // painting. That is a change to shared data, so the bands must not make it more than
            // once.
            link.LocalPolygon.addPoint(x, y);
            image.setXlink(&link);
        } else {
            XlinkInformation& link = layer.drawList->addXlink();
            // Upright and level segments of length 9, the two forms that are widened into
            // rectangles when their display polygon is made.
            link.LocalPolygon = dice(0, 1) == 0 ? poly({x, x}, {y, y + 9}) : poly({x, x + 9}, {y, y});
        }
    }
    // On and beside every row, so on and beside the rows where bands meet,
    // wherever the work puts them.
    for (int row = 1; row < kH; ++row) {
        // With width 2 the second pass runs from (3, row + 1) to (41, row), so a single level line
        // puts ink in two neighbouring rows, and a band border may fall between them.
        addLine(layer, SVGObject::POLYLINE_STROKE, poly({2, 40}, {row, row}), colour(), 2);
        addLine(layer, SVGObject::POLYLINE_STROKE, poly({50, 70}, {row - 1, row - 1}), colour());
        // Covers the rows from row to row + 2, while the next fill covers row - 3 to row - 1. The
        // two end on opposite sides of the same line, so a band that is off by one row shows as a
        // gap or an overlap.
        addLine(layer, SVGObject::POLYLINE_FILL, poly({75, 90, 90, 75}, {row, row, row + 3, row + 3}), colour());
        addLine(layer, SVGObject::POLYLINE_FILL, poly({80, 95, 95, 80}, {row - 3, row - 3, row, row}), colour());
    }
    if (translucent) {
        for (int i = 0; i < 40; ++i) {
            const int x = dice(0, kW);
            addLine(layer, SVGObject::POLYLINE_STROKE,
                    poly({x, x + dice(-40, 40), x + dice(-40, 40)}, {dice(0, 20), dice(20, 40), dice(40, 60)}),
                    QColor(0, 0, 255, 120), dice(1, 2));
        }
    }
    if (inBand) {
        addLine(layer, SVGObject::POLYLINE_STROKE, poly({10, 60, 30}, {2, 4, 3}), QColor(255, 0, 0, 100));
    }
}

// Each link's local and display polygon, as point count and coordinates
// (-1 for no display polygon).
std::vector<std::vector<int>> linkPolygons(Scene& scene) {
    const mcutil::MutexLock held(scene.manager.mutex());
    std::vector<std::vector<int>> out;
    const auto add = [&out](const Polygon* p) {
        // Starts a new entry with the point count, or -1, and goes on filling it through the
        // reference. That reference is used up before the next entry is added, which could move
        // the entries.
        std::vector<int>& v = out.emplace_back(1, p != nullptr ? p->npoints : -1);
        if (p != nullptr) {
            v.insert(v.end(), p->xpoints.begin(), p->xpoints.end());
            v.insert(v.end(), p->ypoints.begin(), p->ypoints.end());
        }
    };
    // Gives two entries for each link, the local polygon and then the display polygon, so that
    // both the sizing of symbol links and the conversion to display pixels are compared.
    for (const auto& link : scene.manager.getLayerDataList(2)->drawList->xlinkList) {
        add(&link->LocalPolygon);
        add(link->DisplayPolygon ? &*link->DisplayPolygon : nullptr);
    }
    return out;
}

// Changes just the thread count and leaves the other settings at their defaults, so two scenes
// made with it differ in nothing else.
LayerSettings paintThreads(int n) {
    LayerSettings settings;
    settings.paintThreads = n;
    return settings;
}

std::vector<bool> thinoutFlags(Scene& scene) {
    const mcutil::MutexLock held(scene.manager.mutex());
    std::vector<bool> out;
    // The flags are those left by the last paint, so a scene has to be painted before this is
    // called. They are listed in the order of the objects, which makes them comparable between
    // scenes built alike.
    for (const auto& object : scene.manager.getLayerDataList(2)->drawList->getGroup(0)->objectList) {
        out.push_back(object->Thinout);
    }
    return out;
}

TEST(LayerPainting, BandedFramesHaveTheOneThreadPixels) {
    struct Case {
        const char* name;
        bool translucent;
        bool inBand;
    };
    const Case cases[] = {{"opaque", false, false},
                          {"translucent line across bands", true, false},
                          {"translucent line inside a band", false, true}};
    for (const Case& c : cases) {
        Scene one(kW, kH, paintThreads(1));
        build(one, c.translucent, c.inBand);
        const QImage expected = one.paint();
        const auto expectedLinks = linkPolygons(one);
        const auto expectedThinout = thinoutFlags(one);
        // Some text has to be hidden, or equal flag lists would say nothing about thinning out
        // with several threads.
        ASSERT_NE(std::count(expectedThinout.begin(), expectedThinout.end(), true), 0) << c.name;
        for (const int bands : {2, 3, 5, 8}) {
            // A new scene for each count, since painting changes the links and flags. With a
            // reused scene the second count would find the results of the first.
            Scene banded(kW, kH, paintThreads(bands));
            build(banded, c.translucent, c.inBand);
            const QImage image = banded.paint();
            EXPECT_EQ(image, expected) << c.name << ", " << bands << " bands";
            EXPECT_EQ(linkPolygons(banded), expectedLinks) << c.name << ", " << bands << " bands";
            EXPECT_EQ(thinoutFlags(banded), expectedThinout) << c.name << ", " << bands << " bands";
            // A dragged frame is made from the banded picture and its bounds.
            for (const Point d : {Point(9, -7), Point(-30, 20)}) {
                // The single-thread scene is painted at the same offset each time, so a wrong
                // pixel carried over from the banded picture, or a wrong bound in the strip drawn
                // anew, shows as a difference.
                EXPECT_EQ(banded.paint(d), one.paint(d)) << c.name << ", " << bands << " bands, drag";
            }
            if (bands == 5 && !c.translucent) {
                saveScreenshot(image.scaled(4 * kW, 4 * kH), QStringLiteral("banded-frame"));
            }
        }
    }
}

// Points are converted by the layer's transform as its getDisplayPoints
// converts them, for both kinds of transform: a line through awkwardly
// scaled points paints as the same line given in display pixels.
TEST(LayerPainting, PolylinePointsTakeTheTransformsOwnDisplayPoints) {
    for (const int type : {Translation::TYPE_TRANSLATION_DIAGONAL, Translation::TYPE_TRANSLATION_MATRIX}) {
        Scene scene(kW, kH);
        LayerDataList& layer = scene.mapLayer();
        TranslationCoordinates& t = layer.procList->dataset->TransCoord;
        t.TYPE_TRANSLATION = type;
        t.LocalAreaCoord = Coordinates(0, 977, 1313, 0);
        // For the diagonal transform 1313 local units span one degree, and the view shows 0.92 of
        // it on 97 pixels, about 12.5 units to a pixel. Hardly any point falls on a whole pixel,
        // so a second way of rounding would soon give another line.
        t.GlobalAreaCoord = Coordinates(139.0, 35.0, 140.0, 35.52);
        t.MatrixParam.a = 0.00071;
        t.MatrixParam.e = 139.03;
        t.MatrixParam.d = -0.00053;
        t.MatrixParam.f = 35.49;
        layer.setViewCoordinates(Coordinates(139.01, 35.03, 139.93, 35.47));
        Dice dice{11};
        std::vector<int> xs;
        std::vector<int> ys;
        for (int i = 0; i < 60; ++i) {
            // The ranges go beyond the local area of 1313 by 977, so points outside the area and
            // outside the view are converted as well.
            xs.push_back(dice(-50, 1400));
            ys.push_back(dice(-50, 1000));
        }
        // Built separately from the polygon given to the layer, because getDisplayPoints()
        // converts its argument in place and the layer needs the local points.
        Polygon shown = poly(xs, ys);
        layer.layerTrans.getDisplayPoints(shown);
        addLine(layer, SVGObject::POLYLINE_STROKE, poly(xs, ys), kBlack);

        Scene plain(kW, kH);
        // In a plain map layer local units are pixels, so the converted points are painted where
        // they stand. Equal pictures then mean that painting converted the points just as
        // getDisplayPoints() did.
        addLine(plain.mapLayer(), SVGObject::POLYLINE_STROKE, shown, kBlack);
        const QImage image = scene.paint();
        EXPECT_EQ(image, plain.paint()) << type;
        // Rules out that both pictures are equal merely because the line fell outside the view.
        EXPECT_NE(inkBounds(image), QRect()) << type;
    }
}

}  // namespace banded

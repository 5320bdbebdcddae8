#include <gtest/gtest.h>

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

QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y); }

TEST(LayerPainting, ClosedStrokeIsDrawnOncePerLineWidthMovedDiagonally) {
    Scene scene(12, 12);
    LayerDataList& layer = scene.mapLayer();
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
    EXPECT_EQ(at(image, 2, 6), qRgb(255, 255, 255));
    EXPECT_EQ(at(image, 7, 1), ink);
    EXPECT_EQ(at(image, 7, 2), qRgb(255, 255, 255));
}

TEST(LayerPainting, VerticalOpenStrokeGetsItsWidthToTheRight) {
    Scene scene(6, 7);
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
        EXPECT_EQ(at(image, c.bounds.center().x(), c.bounds.top()), kGreen.rgb());
    }
}

TEST(LayerPainting, TextsSitOnTheirBaselineInTheirColourAndFontClass) {
    Scene scene(80, 40);
    LayerDataList& layer = scene.mapLayer();
    addText(layer, u"HH", 5, 20, 8, kRed);
    SVGObject& filled = addText(layer, u"HH", 40, 20, 8, kRed);
    filled.strokeColor.reset();
    filled.fillColor = kBlue;
    const QImage image = scene.paint();
    // The same texts drawn straight onto an image, baseline at the anchor.
    QImage expected = scene.blank();
    QPainter g(&expected);
    QFont font = *filled.font;
    font.setStyleStrategy(QFont::NoAntialias);
    g.setFont(font);
    g.setPen(kRed);
    g.drawText(5, 20, QStringLiteral("HH"));
    g.setPen(kBlue);
    g.drawText(40, 20, QStringLiteral("HH"));
    g.end();
    EXPECT_EQ(image, expected);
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
    EXPECT_GT(classHeight, 2 * ownHeight);
}

TEST(LayerPainting, ThinOutHidesTheEarlierOfOverlappingTexts) {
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
    thinned.manager.setThinout(true);
    const QImage image = thinned.paint();
    saveScreenshot(image, QStringLiteral("thinout-on"));
    SVGNode& group = *layer->drawList->getGroup(0);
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
    const Polygon sampled = BezierCurve::getBezierPolygon(*curve.points);
    ASSERT_EQ(sampled.npoints, 51);
    for (int i = 0; i < sampled.npoints; ++i) {
        const auto k = static_cast<size_t>(i);
        EXPECT_EQ(at(image, sampled.xpoints[k], sampled.ypoints[k]), kBlack.rgb()) << i;
    }
    // One pixel wide: the pixel beside the apex is white.
    EXPECT_EQ(at(image, 15, 7), qRgb(255, 255, 255));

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
    link.LocalPolygon.addPoint(4, 5);
    image.setXlink(&link);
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
    layer.drawList->image = picture;
    layer.drawList->imageSize = Dimension(6, 4);
    layer.drawList->imageShift = Point(2, 1);
    addLine(layer, SVGObject::POLYLINE_STROKE, poly({0, 19}, {19, 19}), kBlack);
    XlinkInformation& link = layer.drawList->addXlink();
    link.LocalPolygon = poly({1, 5, 5}, {1, 1, 5});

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
    const Polygon stillLink = *link.DisplayPolygon;
    const QImage dragged = full.paint(Point(3, 2));
    saveScreenshot(dragged, QStringLiteral("showcase-dragged"));
    for (int y = 0; y + 2 < 120; ++y) {
        for (int x = 0; x + 3 < 160; ++x) {
            ASSERT_EQ(dragged.pixel(x + 3, y + 2), still.pixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(link.DisplayPolygon->xpoints, stillLink.xpoints);
    EXPECT_EQ(link.DisplayPolygon->ypoints, stillLink.ypoints);
}

TEST(LayerPainting, LayersPaintFromTheLastUpToTheUserDrawing) {
    Scene scene(12, 12);
    LayerDataList& user = *scene.manager.getLayerDataList(0);
    setPixelTransform(user, 12, 12);
    LayerDataList& one = scene.mapLayer();
    LayerDataList& two = scene.mapLayer();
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

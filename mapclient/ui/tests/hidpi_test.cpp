/*
 * Checks a drawing widget at a device pixel ratio of 2, where sizes and mouse positions stay in
 * logical points while the screen buffer holds twice as many pixels each way. One test paints a
 * grid document and looks for its lines at doubled coordinates, then compares the buffer with a
 * grab of the widget. The other sends mouse events for a zoom band and an anchor drag and reads
 * the previews back from the buffer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include "GridDocument.h"
#include "app/NewConnection.h"
#include "render/LayerManager.h"
#include "resources/ResourceBundle.h"
#include "ui/PanelDrawing.h"
#include "util/Console.h"

namespace {

// Every test here runs on a screen of device pixel ratio 2: the scale is set
// before the application object is made.
const bool kScaled = [] {
    // The last argument replaces a scale factor already set in the environment.
    setenv("QT_SCALE_FACTOR", "2", 1);
    return true;
}();

// Pure red counts as dark too: qGray weighs 255 red as 255 * 11 / 32, which is 87.
bool dark(QRgb p) { return qGray(p) < 128; }

}  // namespace

TEST(PanelDrawingHiDpi, LogicalGeometryDevicePixels) {
    ASSERT_TRUE(kScaled);
    PanelDrawing canvas;
    canvas.resize(400, 300);
    canvas.setResources(ResourceBundle::forLocale(QLocale(QLocale::English)));
    canvas.show();
    // Stops here at another ratio, since the pixel positions below are all logical ones times 2.
    ASSERT_EQ(canvas.devicePixelRatioF(), 2.0);

    const QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("grid.ovsd")).toStdString();
    writeGridDocument(path);
    LayerManager manager;
    manager.setPanelDrawing(&canvas);
    canvas.setLayerManager(&manager);
    FileDocumentSource files(dir.path());
    NewConnection connection(manager, files, mcutil::Console::none());
    connection.openDocument(QString::fromStdString(path).toStdU16String());
    connection.loadLayer(1);
    connection.useDocumentArea(1);
    connection.showLayer(1, connection.startView());
    canvas.repaintMap();

    EXPECT_EQ(canvas.size(), QSize(400, 300));
    EXPECT_EQ(canvas.getCanvasSize(), Dimension(400, 300));
    const QImage image = canvas.screenImage();
    EXPECT_EQ(image.size(), QSize(800, 600));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    image.save(QDir(QStringLiteral(UI_TEST_OUTPUT)).filePath(QStringLiteral("canvas-hidpi.png")));

    // The vertical line at x 100 lands on device columns 200 and 201 (or
    // one of them), the horizontal one at y 200 on rows 400 and 401.
    for (int x = 0; x < 800; ++x) {
        // Row 100 is logical y 50, clear of the horizontal line, so only the vertical line may
        // darken it; column 199 is left as a margin.
        const bool onLine = x >= 199 && x <= 201;
        if (!onLine) {
            EXPECT_FALSE(dark(image.pixel(x, 100))) << x;
        }
    }
    EXPECT_TRUE(dark(image.pixel(200, 100)) || dark(image.pixel(201, 100)));
    for (int y = 0; y < 600; ++y) {
        const bool onLine = (y >= 399 && y <= 401) || y >= 590;  // the copyright line may sit low
        if (!onLine) {
            EXPECT_FALSE(dark(image.pixel(300, y))) << y;
        }
    }
    EXPECT_TRUE(dark(image.pixel(300, 400)) || dark(image.pixel(300, 401)));

    // The widget shows the buffer at full resolution.
    QCoreApplication::processEvents();
    // QImage's comparison also looks at the format, so both sides are brought to RGB32 first.
    const QImage shown = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), QSize(800, 600));
    EXPECT_TRUE(shown == image.convertToFormat(QImage::Format_RGB32));
}

TEST(PanelDrawingHiDpi, RubberBandAndAnchorPreviewInLogicalPoints) {
    PanelDrawing canvas;
    canvas.resize(400, 300);
    canvas.setResources(ResourceBundle::forLocale(QLocale(QLocale::English)));
    canvas.show();
    canvas.repaintMap();
    const QImage before = canvas.screenImage();

    canvas.executeZoomArea();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, {50, 40});
    // A move event names no button of its own; the held left button goes in the buttons argument,
    // which makes this a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(150, 140), canvas.mapToGlobal(QPointF(150, 140)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &drag);
    const QImage band = canvas.screenImage();
    EXPECT_TRUE(dark(band.pixel(100, 80)) || dark(band.pixel(101, 81))) << "the band's corner at (50, 40)";
    // Device (200, 160) is logical (100, 80), within the band from (50, 40) to (150, 140).
    EXPECT_FALSE(dark(band.pixel(200, 160))) << "nothing inside the band";
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, {150, 140});
    EXPECT_TRUE(canvas.screenImage() == before) << "no band pixel stays";

    // The anchor preview's red canvas frame runs along the device edge.
    canvas.executeCenteringMap();
    PanelAnchor* east = canvas.anchor(PanelAnchor::E);
    // QTest reads the null point (0, 0) as no position given and presses at the anchor's centre.
    QTest::mousePress(east, Qt::LeftButton, {}, {0, 0});
    QMouseEvent pull(QEvent::MouseMove, QPointF(-50, 0), east->mapToGlobal(QPointF(-50, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(east, &pull);
    const QImage preview = canvas.screenImage();
    EXPECT_EQ(preview.size(), QSize(800, 600));
    EXPECT_EQ(preview.pixel(0, 300), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(799, 300), qRgb(255, 0, 0));
    EXPECT_EQ(preview.pixel(400, 599), qRgb(255, 0, 0));
    // 400 by 300 shrinks to three quarters on both axes, though the drag is only horizontal.
    EXPECT_EQ(canvas.getScaled(), UTDoublePoint(300, 225)) << "scale in logical points";
}

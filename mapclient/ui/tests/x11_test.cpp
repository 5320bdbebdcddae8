// The canvas in a real window on a virtual X display, driven by real input
// (xdotool) and read back from the screen (ImageMagick's import). Skipped
// where Xvfb, xdotool or import is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include "RecordingHost.h"
#include "XvfbDisplay.h"
#include "app/NewConnection.h"
#include "render/LayerManager.h"
#include "resources/ResourceBundle.h"
#include "ui/PanelDrawing.h"
#include "util/Console.h"

namespace {

XvfbDisplay& display() {
    static XvfbDisplay xvfb;
    return xvfb;
}
// Before main makes the application object.
const bool kDisplay = display().ok();

bool toolsPresent() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty();
}

QString window(const QWidget& w) { return QString::number(w.winId()); }

int xdotool(const QStringList& arguments) { return XvfbDisplay::run(QStringLiteral("xdotool"), arguments); }

// The window's pixels as the X server shows them.
QImage screenOf(const QWidget& w, const QString& name) {
    const QString path = QDir(QStringLiteral(UI_TEST_OUTPUT)).filePath(name);
    if (XvfbDisplay::run(QStringLiteral("import"), {QStringLiteral("-window"), window(w), path}) != 0) return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The same colour at every pixel (a picture read from a file carries a
// colour space that the painted one lacks).
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) return false;
    return true;
}

bool waitForCall(const RecordingHost& host, const std::string& call) {
    return QTest::qWaitFor([&] { return !host.calls.empty() && host.calls.back() == call; }, 5000);
}

}  // namespace

TEST(CanvasOnX11, RealWheelDragKeysAndDoubleClick) {
    if (!kDisplay || !toolsPresent()) GTEST_SKIP() << "needs Xvfb, xdotool and import";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    RecordingHost host;
    LayerManager manager;
    PanelDrawing canvas;
    canvas.resize(400, 300);
    canvas.move(0, 0);
    manager.setPanelDrawing(&canvas);
    canvas.setLayerManager(&manager);
    canvas.setParent(&host, &host);
    canvas.setResources(ResourceBundle::forLocale(QLocale(QLocale::English)));
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    const QString map = QStringLiteral(UI_TEST_MAP);
    FileDocumentSource files(QFileInfo(map).absolutePath());
    NewConnection connection(manager, files, mcutil::Console::none());
    connection.openDocument(map.toStdU16String());
    connection.loadLayer(1);
    connection.useDocumentArea(1);
    connection.showLayer(1, connection.startView());
    canvas.repaintMap();
    QTest::qWait(200);

    // What the X server shows is the canvas's picture.
    const QImage shown = screenOf(canvas, QStringLiteral("x11-canvas.png"));
    EXPECT_TRUE(samePixels(shown, canvas.screenImage())) << "the window shows the back buffer";

    // Two wheel notches up at (100, 60): one request.
    ASSERT_EQ(xdotool({"mousemove", "--window", window(canvas), "100", "60", "click", "4", "click", "4"}), 0);
    ASSERT_TRUE(waitForCall(host, "zoomViewArea 36,22,292,214"));
    EXPECT_EQ(host.calls.size(), 1u);
    canvas.repaintMap();

    // A drag pans with the picture following, then scrolls back.
    ASSERT_EQ(xdotool({"mousemove", "--window", window(canvas), "200", "150", "mousedown", "1", "mousemove",
                       "--window", window(canvas), "230", "160", "mousemove", "--window", window(canvas), "260",
                       "170"}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.getShift() == Point(60, 20); }, 5000));
    QTest::qWait(200);
    EXPECT_TRUE(samePixels(screenOf(canvas, QStringLiteral("x11-canvas-pan.png")), canvas.screenImage()));
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(waitForCall(host, "scrollViewArea -60,-20"));
    canvas.repaintMap();

    // The click gave the canvas the keyboard.
    ASSERT_EQ(xdotool({"key", "Left", "alt+Right", "plus", "F5"}), 0);
    ASSERT_TRUE(waitForCall(host, "runCommand " + std::to_string(int(CanvasHost::Command::Reload))));
    const std::vector<std::string> keys(host.calls.end() - 4, host.calls.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"scrollViewArea -100,0",
                                              "runCommand " + std::to_string(int(CanvasHost::Command::Forward)),
                                              "runCommand " + std::to_string(int(CanvasHost::Command::ZoomIn)),
                                              "runCommand " + std::to_string(int(CanvasHost::Command::Reload))}));

    ASSERT_EQ(xdotool({"mousemove", "--window", window(canvas), "260", "170", "click", "--repeat", "2", "--delay",
                       "80", "1"}),
              0);
    EXPECT_TRUE(waitForCall(host, "zoomViewArea 130,85,330,235"));
}

// The map client: mapclient [--snapshot OUT.png] [-palm] [-help] [MRL]
#include <cstdio>
#include <iostream>

#include <QApplication>

#include "platform/display.h"
#include "ui/MapClientStart.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// Qt warns when the per-user runtime folder is not named, and uses a
// private one instead: nothing for the user to act on.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is needed.
    QStringList early;
    bool snapshot = false;
    for (int i = 1; i < argc; ++i) {
        early.append(QString::fromLocal8Bit(argv[i]));
        snapshot = snapshot || early.back() == QLatin1String("--snapshot");
    }
    if (mapclientstart::answerInformation(early, std::cout)) return 0;
    // A snapshot is drawn without a display when there is none.
    if (snapshot && !platform::windowSystemAvailable()) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!platform::windowSystemAvailable()) {
        std::fputs(
            "mapclient: the map window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is "
            "set\n",
            stderr);
        return 1;
    }
    previousHandler = qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mapclient"));
    // The installed desktop entry, whose icon the desktop shows for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.palmsuite.mapclient"));
    return mapclientstart::run(early, std::cerr);
}

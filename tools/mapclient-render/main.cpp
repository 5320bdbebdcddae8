// mapclient-render INPUT OUT.png [--size WxH] [--view L,B,R,T]
#include <iostream>

#include <QGuiApplication>

#include "MapRender.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// Qt warns when the per-user runtime folder is not named, and uses a
// private one instead: nothing for the user of a script tool to act on.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is touched.
    QStringList early;
    for (int i = 1; i < argc; ++i) {
        early.append(QString::fromLocal8Bit(argv[i]));
    }
    if (maprender::answerInformation(early, std::cout)) {
        return 0;
    }
    // Render without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    previousHandler = qInstallMessageHandler(messageHandler);
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return maprender::run(args, std::cerr);
}

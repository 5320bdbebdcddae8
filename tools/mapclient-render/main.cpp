// mapclient-render INPUT OUT.png [--size WxH] [--view L,B,R,T]
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <iostream>
#include <optional>

#include <QByteArray>
#include <QGuiApplication>

#include "FontConfigLoader.h"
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
#ifdef __GLIBC__
    // The heap grows in steps of 32 MB instead of 128 KB: the program
    // runs for a moment, and each step is a system call that holds up the
    // page faults of every thread while the map is read, built and painted.
    mallopt(M_TOP_PAD, 32 << 20);
#endif
    // Render without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    previousHandler = qInstallMessageHandler(messageHandler);
    // Fonts load beside the application's start and the reading of the
    // input.
    maprender::FontConfigLoader fonts;
    // The first document is read while Qt starts, as far as the arguments
    // can be told before the application decodes them; what they name is
    // checked again once it has.
    std::optional<maprender::DocumentPrefetch> prefetch;
    try {
        QStringList early;
        for (int i = 1; i < argc; ++i) {
            early.append(QString::fromLocal8Bit(argv[i]));
        }
        prefetch.emplace(maprender::parseArguments(early));
    } catch (const maprender::UsageError&) {
        // run() says what is wrong with the arguments.
    }
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int code = maprender::run(args, std::cerr, [&fonts] { fonts.wait(); }, prefetch ? &*prefetch : nullptr);
    // The picture is written and every message out: the process ends here
    // without taking Qt, its fonts and the libraries apart one by one,
    // which would take longer than a small map's painting. The system
    // reclaims it all at once.
    fonts.wait();
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
}

// mapclient-render INPUT OUT.png [--size WxH] [--view L,B,R,T]
#include <iostream>

#include <QGuiApplication>

#include "MapRender.h"

int main(int argc, char** argv) {
    // Render without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return maprender::run(args, std::cerr);
}

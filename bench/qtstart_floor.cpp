// The floor under the whole-command timings of mapclient-render: a process
// that starts Qt's GUI application on the offscreen platform, as the tool
// does, and exits. What a command takes above this is its own work.
#include <QGuiApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    return 0;
}

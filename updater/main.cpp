// The Quelvane updater: a five-page wizard that writes a version from the
// update package beside the executable (or installed with the suite). Every end of the wizard exits with 0.
#include <QApplication>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <memory>

#include "VerUpMain.h"
#include "platform/display.h"

namespace {

constexpr const char* kUsage =
    "Usage: updater [--help | --version]\n"
    "Leads through the Quelvane update: writes the version chosen from the update\n"
    "package Quelvane.dat as a handheld program file (.prc), and asks the desktop\n"
    "to open it for installing to the handheld. The package is the one beside the\n"
    "program, else the one installed in ../share/palm-suite/ of its folder.\n"
    "  --help     show this text and exit\n"
    "  --version  show the program's version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("updater " SUITE_VERSION);
            return 0;
        }
    }
    if (!platform::windowSystemAvailable()) {
        std::fputs("updater: the wizard needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvane Updater"));
    // The installed desktop entry, whose icon the desktop shows for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.palmsuite.updater"));
    // The standard dialogs in Japanese too; English where Qt's texts are missing.
    const std::unique_ptr<QTranslator> japanese = loadJapaneseQtTranslations();
    TVerUpMain window(defaultUpdaterHost());
    if (window.hasEnded()) return 0;  // the package could not be read; its message was shown
    QObject::connect(&window, &TVerUpMain::programEnded, &app, [] { QCoreApplication::exit(0); });
    window.show();
    app.exec();
    return 0;
}

// The Quelvane updater: a five-page wizard that writes a version from the
// update package beside the executable. Every end of the program exits with 0.
#include <QApplication>
#include <QTranslator>

#include <memory>

#include "VerUpMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvane Updater"));
    // The standard dialogs in Japanese too; English where Qt's texts are missing.
    const std::unique_ptr<QTranslator> japanese = loadJapaneseQtTranslations();
    TVerUpMain window(defaultUpdaterHost());
    if (window.hasEnded()) return 0;  // the package could not be read; its message was shown
    QObject::connect(&window, &TVerUpMain::programEnded, &app, [] { QCoreApplication::exit(0); });
    window.show();
    app.exec();
    return 0;
}

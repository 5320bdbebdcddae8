#include <QApplication>
#include <QString>

#include <optional>
#include <string>

#include "flow.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    installer::ui::FlowSettings settings;
    settings.commandLine = platform::commandLine(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    if (!self.isEmpty()) settings.ownExecutable = self.toLocal8Bit().toStdString();

    installer::ui::InstallerFlow flow(std::move(settings));
    return flow.run();
}

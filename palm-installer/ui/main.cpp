#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "flow.h"
#include "platform/command_line.h"

namespace {

constexpr const char* kUsage =
    "Usage: palm-installer [-s CONFIG] [-u USER]... [-f FILE]...\n"
    "       palm-installer -a PACKAGE FILE\n"
    "       palm-installer -r PACKAGE\n"
    "Copies the files of its package, or those given with -f, into the install\n"
    "folders of Palm Desktop users; the next HotSync transfers them.\n"
    "  -s CONFIG       the configuration (a package entry or a file), else Install.ini\n"
    "  -u USER         install to this user without asking (repeatable, up to 25)\n"
    "  -f FILE         install this file (repeatable, up to 6)\n"
    "  -a PACKAGE FILE append FILE to PACKAGE, a copy of this program\n"
    "  -r PACKAGE      strip every appended file off PACKAGE\n"
    "Outside Windows the registry is the file that PALM_REGISTRY_FILE names\n"
    "(see palm-registry).\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("palm-installer " SUITE_VERSION);
            return 0;
        }
    }

    QApplication app(argc, argv);

    installer::ui::FlowSettings settings;
    settings.commandLine = platform::commandLine(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    if (!self.isEmpty()) settings.ownExecutable = self.toLocal8Bit().toStdString();

    installer::ui::InstallerFlow flow(std::move(settings));
    return flow.run();
}

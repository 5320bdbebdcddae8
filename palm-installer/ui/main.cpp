/*
 * Starts the installer: answers --help and --version at once, joins the arguments into one command
 * line, then picks between console work and dialogs. Without a window system that line is parsed
 * here and just the build commands can run; with one, it goes unparsed into the flow's settings
 * and the flow does the rest. The exit code is 0 for the two answers, 1 when dialogs are needed
 * but there is no display, and otherwise what the chosen runner returns.
 */
#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "command_line_options.h"
#include "flow.h"
#include "platform/command_line.h"
#include "platform/display.h"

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
    "Without a display (neither DISPLAY nor WAYLAND_DISPLAY set), -a and -r run\n"
    "on the console, and a failed -a ends with exit code 1.\n"
    "Outside Windows the registry is the file that PALM_REGISTRY_FILE names\n"
    "(see palm-registry).\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        // The scan looks at every argument, so --help counts even behind other options or in the
        // place of a value, as in "-u --help".
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("palm-installer " SUITE_VERSION);
            return 0;
        }
    }

    // Taken before the QApplication exists: its constructor gets argc by reference and removes the
    // arguments Qt itself understands.
    const std::string commandLine = platform::commandLine(argc, argv);
    if (!platform::windowSystemAvailable()) {
        // The package commands are console work; everything else is dialogs.
        const installer::CommandLineOptions options = installer::readCommandLine(commandLine);
        if (options.hasBuildCommand()) return installer::runBuildCommandsOnConsole(options, std::cerr);
        std::fputs("palm-installer: the installer's dialogs need a display, and neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    // The installed desktop entry, whose icon the desktop shows for the dialogs.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.palmsuite.installer"));

    installer::ui::FlowSettings settings;
    settings.commandLine = commandLine;
    const QString self = QCoreApplication::applicationFilePath();
    // An empty path leaves ownExecutable at its default instead of overwriting it with an empty
    // string.
    if (!self.isEmpty()) settings.ownExecutable = self.toLocal8Bit().toStdString();

    installer::ui::InstallerFlow flow(std::move(settings));
    return flow.run();
}

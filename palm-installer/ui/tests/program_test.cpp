// The palm-installer program itself, run as a separate process offscreen on a
// sandbox: the build commands, which end after the start-up without a dialog,
// and --help and --version, which need no display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

#include "sandbox.h"

namespace installer {
namespace {

using testing::Sandbox;

// `exitCode` stays -1 unless the process ended by itself, so a run that was killed or crashed
// can't pass a check for 0 or 1.
struct ProgramRun {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs the installer with `arguments` in the sandbox's folder; a run that
// doesn't end within 30 seconds is killed and fails.
ProgramRun runInstaller(const Sandbox& sandbox, const QStringList& arguments,
                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(sandbox.root().string()));
    // A program that can't be started makes the wait below return false as well, so it ends in the
    // same failure as a run that takes too long.
    process.start(PALM_INSTALLER_BINARY, arguments);
    ProgramRun run;
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << "palm-installer did not end";
        process.kill();
        // `kill` only sends the signal. This second wait lets the process really end before the
        // `QProcess` object is destroyed.
        process.waitForFinished();
        return run;
    }
    // Qt gives a meaningful exit code only for a normal exit; a crash is turned into -1 here.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput().toStdString();
    run.standardError = process.readAllStandardError().toStdString();
    return run;
}

// Works on a copy of the real program: two appends in separate runs, then one strip that has to
// restore the copy byte for byte. The user is set up only so that the last check can show that
// none of these runs installed anything.
TEST(PalmInstallerProgram, AppendThenStripGivesBackTheBareExecutable) {
    Sandbox sandbox;
    sandbox.registerPalmFolder();
    sandbox.addUser("AliceS", "Alice Smith", 1);
    const std::filesystem::path package = sandbox.root() / "Fennow Install.exe";
    std::filesystem::copy_file(PALM_INSTALLER_BINARY, package);
    // Read before the first append, as this is what both later comparisons build on; the real
    // program's size and content differ from build to build.
    const std::string bare = testing::readFile(package);
    const std::string config = "FILES\r\n*Library\r\nlib.prc\r\n.\r\nUSER\r\n";
    testing::writeFile(sandbox.root() / "Install.ini", config);
    testing::writeFile(sandbox.root() / "lib.prc", "library");
    const QString target = QString::fromStdString(package.string());

    // The relative name is found because `runInstaller` starts the program in the sandbox's root.
    ProgramRun run = runInstaller(sandbox, {"-a", target, "Install.ini"});
    EXPECT_EQ(run.exitCode, 0);
    // This input has an absolute path, yet the entry expected below is named just "lib.prc": the
    // folder part must not get into the package. The second entry follows the first, in the order
    // of the runs.
    run = runInstaller(sandbox, {"-a", target, (sandbox.root() / "lib.prc").string().c_str()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(testing::readFile(package),
              bare + testing::entryBytes("Install.ini", config) + testing::entryBytes("lib.prc", "library"));

    // Seven "-f" options: the seventh is dropped with a line on standard error.
    QStringList strip{"-r", target};
    // Gives "file1.prc" to "file7.prc". None of them exists in the sandbox, and the strip must
    // still end with 0.
    for (int i = 1; i <= 7; ++i) strip << "-f" << QStringLiteral("file%1.prc").arg(i);
    run = runInstaller(sandbox, strip);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(testing::readFile(package), bare);
    EXPECT_NE(run.standardError.find("more than 6 \"-f\" options; only the first 6 are used"), std::string::npos)
        << run.standardError;
    // `addUser` has created the install folder, so listing it works and an empty list means that
    // nothing was put there.
    EXPECT_TRUE(sandbox.installedFiles("AliceS").empty());
}

// The environment of a console without any window system.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM has to go too: a value inherited from the test run, such as "offscreen",
    // would let Qt start without a display and hide the case under test.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) bare.remove(name);
    return bare;
}

// The package here is the small made-up executable, which is only ever read and written; the
// program that runs is the real one. The three runs share the package, so their order matters: the
// strip at the end takes off what the first run appended.
TEST(PalmInstallerProgram, WithoutADisplayTheBuildCommandsRunOnTheConsole) {
    Sandbox sandbox;
    const std::filesystem::path package = sandbox.root() / "setup.exe";
    testing::writeFile(package, Sandbox::bareExecutable());
    testing::writeFile(sandbox.root() / "lib.prc", "library");
    const QString target = QString::fromStdString(package.string());

    ProgramRun run = runInstaller(sandbox, {"-a", target, "lib.prc"}, withoutDisplay());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    // An exact comparison with the empty string, so a warning from Qt about the missing display
    // would fail the test too.
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(testing::readFile(package), Sandbox::bareExecutable() + testing::entryBytes("lib.prc", "library"));

    // An input that doesn't exist must give exit code 1 and its message on standard error, since
    // no dialog can show it.
    run = runInstaller(sandbox, {"-a", target, "missing.prc"}, withoutDisplay());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "palm-installer: Append Error: Cannot open input file for read\n");

    run = runInstaller(sandbox, {"-r", target}, withoutDisplay());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(testing::readFile(package), Sandbox::bareExecutable());
}

TEST(PalmInstallerProgram, WithoutADisplayTheDialogsSayTheyNeedOne) {
    Sandbox sandbox;
    // Covers a start without arguments and one that names a user and a file. Neither is a build
    // command, so both need a dialog and must end with the same message.
    for (const QStringList& arguments : {QStringList{}, QStringList{"-u", "Alice Smith", "-f", "lib.prc"}}) {
        const ProgramRun run = runInstaller(sandbox, arguments, withoutDisplay());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError,
                  "palm-installer: the installer's dialogs need a display, and neither DISPLAY nor "
                  "WAYLAND_DISPLAY is set\n");
        EXPECT_EQ(run.standardOutput, "");
    }
}

TEST(PalmInstallerProgram, HelpAndVersionNeedNoDisplay) {
    Sandbox sandbox;
    const QProcessEnvironment bare = withoutDisplay();

    ProgramRun run = runInstaller(sandbox, {"--help"}, bare);
    EXPECT_EQ(run.exitCode, 0);
    // `rfind` with position 0 only looks at the very start, so 0 means that the output begins with
    // this line. The rest of the help text may change without breaking the test.
    EXPECT_EQ(run.standardOutput.rfind("Usage: palm-installer [-s CONFIG] [-u USER]... [-f FILE]...\n", 0), 0u)
        << run.standardOutput;
    run = runInstaller(sandbox, {"--version"}, bare);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput.rfind("palm-installer ", 0), 0u) << run.standardOutput;
}

}  // namespace
}  // namespace installer

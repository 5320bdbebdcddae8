// The updater program itself, run as a separate process: --help and
// --version, and a start without any window system.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

namespace {

// The result of one run. exitCode stays -1 when the process was killed after the time limit or
// crashed, so comparing it with 0 or 1 fails in those cases too.
struct ProgramRun {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

// The environment of a console without any window system.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well, because it could select a Qt platform plugin that needs no
    // display, such as offscreen, and the run would no longer be one without a window system.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) bare.remove(name);
    return bare;
}

// A run that doesn't end within 30 seconds is killed and fails.
ProgramRun runUpdater(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(UPDATER_BINARY, arguments);
    ProgramRun run;
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << "updater did not end";
        process.kill();
        // kill() only asks for the end, so wait until the process is gone before the QProcess is
        // destroyed.
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit; a crash is mapped to -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput().toStdString();
    run.standardError = process.readAllStandardError().toStdString();
    return run;
}

TEST(UpdaterProgram, HelpAndVersionNeedNoDisplay) {
    ProgramRun run = runUpdater({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // With a start position of 0, rfind can match only at the very beginning, so this checks a
    // prefix.
    EXPECT_EQ(run.standardOutput.rfind("Usage: updater [--help | --version]\n", 0), 0u) << run.standardOutput;
    EXPECT_NE(run.standardOutput.find("  --version  "), std::string::npos) << run.standardOutput;
    EXPECT_EQ(run.standardError, "");

    run = runUpdater({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput.rfind("updater ", 0), 0u) << run.standardOutput;
    EXPECT_EQ(run.standardOutput.back(), '\n');
    // The first newline is also the last character, so the output is exactly one line.
    EXPECT_EQ(run.standardOutput.find('\n'), run.standardOutput.size() - 1);
}

TEST(UpdaterProgram, WithoutADisplayTheWizardSaysItNeedsOne) {
    const ProgramRun run = runUpdater({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError,
              "updater: the wizard needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set\n");
    EXPECT_EQ(run.standardOutput, "");
}

}  // namespace

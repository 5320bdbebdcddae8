#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <QProcess>
#include <QStringList>
#include <QTest>

extern char** environ;

// A virtual X display for tests of real windows and real input. Made before
// the test program's application object (a static of the test's file), it
// starts Xvfb on a display number Xvfb picks itself and points Qt's xcb
// platform at it; without Xvfb the program stays offscreen and its tests
// skip. Xvfb is ended by its PID.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const char* screen = "1024x768x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::string program = "Xvfb";
        std::string displayfd = "-displayfd", screenFlag = "-screen", zero = "0", size = screen,
                    nolisten = "-nolisten", tcp = "tcp";
        char* argv[] = {program.data(), displayfd.data(), const_cast<char*>(fd.c_str()), screenFlag.data(),
                        zero.data(), size.data(), nolisten.data(), tcp.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        // Xvfb writes the display number and a line end once it serves.
        for (int waited = 0; m_pid > 0 && waited < 100; ++waited) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            return;
        }
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~XvfbDisplay() { stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }

    // Runs a helper (xdotool, import) on the display, the event loop
    // running meanwhile; its exit code, or -1 when it did not run or took
    // more than ten seconds.
    static int run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForStarted(5000)) return -1;
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
            process.kill();
            process.waitForFinished(1000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private:
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        m_display.clear();
    }

    pid_t m_pid = -1;
    std::string m_display;
};

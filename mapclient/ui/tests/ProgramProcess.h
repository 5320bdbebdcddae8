// Helpers for tests that run whole programs (mapclient, map-server, Xvfb,
// mapclient-render) as child processes and watch their output: a child with
// its output in a file, polling waits, reading files and running shell
// commands. Children are ended by their PID, never by name, as other
// servers and X displays run on the same machine.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How often `what` occurs in `text`, overlapping occurrences included.
inline int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command.
inline std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Polls `done` every 50 ms; false when it is still not done after `limit`.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A program with both output streams in a file, killed by its PID unless
// it has ended. The variables in `env` ("NAME=value", an empty value
// included) replace those of the test's environment, the others are
// inherited; `dir` is its working folder, the test's own when empty.
class ProgramProcess {
  public:
    ProgramProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& dir, std::filesystem::path log)
        : m_log(std::move(log)) {
        std::vector<std::string> environment = env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string var(*e);
            const std::string name = var.substr(0, var.find('=') + 1);
            bool replaced = false;
            for (const std::string& given : env) replaced = replaced || given.rfind(name, 0) == 0;
            if (!replaced) environment.push_back(var);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        // A name without a slash (Xvfb) is looked up on the test's PATH.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramProcess() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    std::string output() const { return readFile(m_log); }
    // Waits until the output holds `text` n times.
    bool waitFor(const std::string& text, int n = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return waitUntil([&] { return count(output(), text) >= n; }, limit);
    }
    // The exit status (128 + the signal when a signal ended it), or -1 when
    // it did not end in time.
    int waitExit(std::chrono::milliseconds limit) {
        if (!waitUntil([&] { return !running(); }, limit)) return -1;
        return m_status;
    }
    // Whether it still runs; one that has ended is reaped here, its status
    // kept for waitExit.
    bool running() {
        if (m_pid <= 0 || m_ended) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
        m_ended = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }

  private:
    std::filesystem::path m_log;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = -1;
};

// map-server's address ("http://127.0.0.1:PORT") once its output says it
// listens; empty when it does not within `limit`.
inline std::string listeningAddress(const ProgramProcess& server,
                                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (!server.waitFor("listening on", 1, limit)) return {};
    std::smatch m;
    const std::string log = server.output();
    if (!std::regex_search(log, m, std::regex("listening on (http://127\\.0\\.0\\.1:[0-9]+)/")))
        return {};
    return m[1];
}

// Starts Xvfb with one screen of `screen` (e.g. "1024x768x24") into `xvfb`,
// its output in `log`. Xvfb picks a display number that no other X server
// here uses and writes it to its standard output; the display (":N") once
// xdotool can reach it, empty when that does not happen within `limit`.
inline std::string startXvfb(std::unique_ptr<ProgramProcess>& xvfb, const std::string& screen,
                             const std::filesystem::path& log,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    xvfb = std::make_unique<ProgramProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten",
                                 "tcp"},
        std::vector<std::string>{}, "", log);
    const std::regex number("(^|\\n)([0-9]+)\\n");
    std::string found;
    waitUntil(
        [&] {
            std::smatch m;
            const std::string out = xvfb->output();
            if (!std::regex_search(out, m, number)) return false;
            const std::string display = ":" + m[2].str();
            if (shell("DISPLAY=" + display + " xdotool getdisplaygeometry 2>/dev/null").empty())
                return false;
            found = display;
            return true;
        },
        limit);
    return found;
}

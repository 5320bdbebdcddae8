// The map-server program on 127.0.0.1 at a port it picks, for tests and
// benchmarks that drive whole actions against it; killed by its PID.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

// Starts a server as a child process with its standard output joined to a pipe, and blocks in the
// constructor until the first line arrives, the output ends or 20 seconds pass. The address in
// that line becomes the public host. The pipe stays open until the destructor has killed and
// reaped the child.
extern char** environ;

class MapServerProcess {
public:
    // options follow "--port=0" on the command line.
    explicit MapServerProcess(const std::string& program, std::vector<std::string> options = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string path = program;
        std::string port = "--port=0";
        // The arguments point into local strings, which must stay alive and unmoved until the
        // spawn call returns.
        std::vector<char*> argv{path.data(), port.data()};
        for (std::string& option : options) argv.push_back(option.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, a child that exits early brings end of file, so the
        // wait ends at once instead of running its full time.
        close(fds[1]);
        m_out = fds[0];
        const std::string line = readLine(std::chrono::seconds(20));
        std::smatch m;
        if (std::regex_match(line, m, std::regex("listening on http://(127\\.0\\.0\\.1:[0-9]+)/"))) host = m[1];
    }
    ~MapServerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            // Reaps the killed child so that no zombie remains.
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    MapServerProcess(const MapServerProcess&) = delete;
    MapServerProcess& operator=(const MapServerProcess&) = delete;

    // "http://HOST:PORT" + path.
    std::string url(const std::string& path) const { return "http://" + host + path; }

    // HOST:PORT once the server listens; empty when it did not start.
    std::string host;

private:
    std::string readLine(std::chrono::milliseconds limit) const {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + limit;
        char c = 0;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_out, POLLIN, 0};
            // Waits at most 100 ms at a time so that the deadline is checked again even when the
            // server is silent.
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(m_out, &c, 1) != 1 || c == '\n') break;
            line.push_back(c);
        }
        return line;
    }
    pid_t m_pid = -1;
    int m_out = -1;
};

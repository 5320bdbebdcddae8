/*
 * Turns a command line into a running map server and an exit code. runCli parses the options,
 * answers help and version, blocks the stop signals, loads the geography, binds the port,
 * announces the address, then serves until a signal or a failure. The order matters: the signals
 * are blocked before the server exists so that threads started later inherit the mask, and the
 * address is printed after binding, when the real port is known. Bad options travel as UsageError
 * and give 2; failures to start or to serve give 1.
 */
#include "Cli.h"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "MapServer.h"

#ifndef MAP_SERVER_VERSION
// Must be a string literal, since --version joins it to the literals around it at compile time.
#define MAP_SERVER_VERSION "unknown"
#endif

namespace mapserver {

namespace {

constexpr const char* kDefaultData = "/usr/share/marble/data/mwdbii";

constexpr const char* kHelp =
    "Usage: map-server [OPTION]...\n"
    "Serve map request lists and map documents of real geography over HTTP.\n"
    "\n"
    "  --port=N          listen on port N (default 8080; 0 picks a free port)\n"
    "  --bind=ADDR       listen on address ADDR (default 127.0.0.1)\n"
    "  --data=DIR        read the geography from DIR (default /usr/share/marble/data/mwdbii,\n"
    "                    from the marble-qt-data package)\n"
    "  --auth-file=FILE  addresses under /auth/ ask for the user and password in FILE,\n"
    "                    whose first line is USER:PASSWORD\n"
    "      --help        display this help and exit\n"
    "      --version     output version information and exit\n"
    "\n"
    "The first line on standard output is \"listening on http://HOST:PORT/\". The page at /\n"
    "lists what is served; /mrl/japan.mrl is the map of Japan. SIGINT or SIGTERM stops the\n"
    "server.\n";

// Kept apart from other errors so that runCli can answer a mistyped command line with 2 and a
// pointer to --help.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    int port = 8080;
    std::string bind = "127.0.0.1";
    std::string data = kDefaultData;
    std::optional<std::string> authFile;
    bool help = false;
    bool version = false;
};

// Reads the words left to right, so a repeated option keeps its last value. The whole line is
// checked before runCli acts on it: "--help --foo" is a usage error, not a request for help.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            o.help = true;
            continue;
        }
        if (arg == "--version") {
            o.version = true;
            continue;
        }
        std::optional<std::string> value;
        // "--port=80" becomes "--port" and "80". "--data=" yields an empty value, which counts as
        // given, so the next word is not taken for it.
        if (const std::size_t eq = arg.find('=');
            eq != std::string::npos && arg.rfind("--", 0) == 0) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        if (arg != "--port" && arg != "--bind" && arg != "--data" && arg != "--auth-file") {
            throw UsageError("unrecognized option '" + std::string(argv[i]) + "'");
        }
        // Without "=", the next word is the value as it stands, even if it begins with "--".
        if (!value) {
            if (i + 1 >= argc) throw UsageError("option '" + arg + "' requires an argument");
            value = argv[++i];
        }
        if (arg == "--port") {
            int port = -1;
            // from_chars stops at the first character it can't use, so the end pointer is checked
            // too: "80x" fails there, an empty value or one too big for an int fails through ec,
            // and 70000 fails the range.
            const auto r = std::from_chars(value->data(), value->data() + value->size(), port);
            if (r.ec != std::errc() || r.ptr != value->data() + value->size() || port < 0 ||
                port > 65535) {
                throw UsageError("invalid port '" + *value + "' (0 to 65535)");
            }
            o.port = port;
        } else if (arg == "--bind") {
            o.bind = *value;
        } else if (arg == "--data") {
            o.data = *value;
        } else {
            o.authFile = *value;
        }
    }
    return o;
}

// The user and password of an authentication file: its first line, split
// at the first ":" (a user name holds no ":"; the password may).
std::pair<std::string, std::string> readAuthFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) throw std::runtime_error(path + ": cannot read");
    // getline leaves the carriage return of a CRLF line ending, which would otherwise become part
    // of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        throw std::runtime_error(path + ": the first line must be USER:PASSWORD");
    // "ann:" is accepted and gives an empty password; an empty user was refused above.
    return {line.substr(0, colon), line.substr(colon + 1)};
}

}  // namespace

int runCli(int argc, char** argv, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const UsageError& e) {
        err << "map-server: " << e.what() << "\nTry 'map-server --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        out << kHelp;
        return 0;
    }
    if (options.version) {
        out << "map-server " MAP_SERVER_VERSION "\n";
        return 0;
    }

    // The signals are taken by one thread that stops the server; every
    // other thread, the server's included, has them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<MapServer> server;
    int port = 0;
    try {
        ServerOptions serverOptions;
        if (options.authFile) {
            auto [user, password] = readAuthFile(*options.authFile);
            serverOptions.user = std::move(user);
            serverOptions.password = std::move(password);
        }
        auto geography = std::make_shared<const Geography>(Geography::load(options.data));
        server = std::make_unique<MapServer>(std::move(geography), std::move(serverOptions));
        // The returned port is the one to announce: it differs from the requested one when that is
        // 0.
        port = server->bind(options.bind, options.port);
    } catch (const std::exception& e) {
        err << "map-server: " << e.what() << "\n";
        if (!std::filesystem::is_directory(options.data)) {
            err << "map-server: the geography comes from the marble-qt-data package (scripts/setup "
                   "installs it), "
                   "or from the folder given with --data\n";
        }
        return 1;
    }
    const bool ipv6 = options.bind.find(':') != std::string::npos;
    // std::endl flushes, so a program reading this through a pipe gets the line before run()
    // blocks.
    out << "listening on http://" << (ipv6 ? "[" + options.bind + "]" : options.bind) << ":" << port
        << "/" << std::endl;

    // The thread holds the server by reference; the join below ends it before the server is
    // destroyed.
    std::thread stopper([&server, signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        server->stop();
    });
    const bool served = server->run();
    // After a failure the stopper still waits: wake it.
    pthread_kill(stopper.native_handle(), SIGTERM);
    // Destroying a std::thread that is still joinable ends the program, so success and failure
    // both pass through this join.
    stopper.join();
    if (!served) {
        err << "map-server: serving failed\n";
        return 1;
    }
    return 0;
}

}  // namespace mapserver

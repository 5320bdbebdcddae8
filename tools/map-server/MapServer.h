#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Faults.h"
#include "Geography.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace mapserver {

struct ServerOptions {
    // The user name and password that addresses under /auth/ require (Basic
    // authentication); without them those addresses answer 404.
    std::optional<std::string> user;
    std::optional<std::string> password;
    // Upper bound of the waits of the time-based fault modes, in seconds.
    int stallSeconds = 60;
    int slowHeaderSeconds = 5;
    int trickleSeconds = 5;
};

// What the server answers to one request, before a fault mode changes how
// it is delivered.
struct Reply {
    int status = 200;
    std::string contentType = "text/plain; charset=UTF-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The sample map server: map request lists, map documents and archives cut
// from the geography, queries, uploads, a host page, a log of every request
// and fault modes, over HTTP.
class MapServer {
  public:
    MapServer(std::shared_ptr<const Geography> geography, ServerOptions options);
    ~MapServer();
    MapServer(const MapServer&) = delete;
    MapServer& operator=(const MapServer&) = delete;

    // Binds to host and port (0: a free port) and returns the port; throws
    // std::runtime_error when it can't.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Ends run() and every wait of a fault mode. Safe from any thread.
    void stop();

    // The log of the requests so far (the latest 10000), as /log shows it.
    std::string logText() const;

  private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void record(const httplib::Request& request);
    Reply route(const httplib::Request& request, const std::string& path, RequestContext& context);
    Reply mapLayer(const httplib::Request& request, const std::string& name,
                   const RequestContext& context) const;
    Reply board(const httplib::Request& request, const std::string& name,
                const RequestContext& context);
    Reply exec(const httplib::Request& request, const std::string& name,
               const RequestContext& context);
    void deliver(const Reply& reply, const RequestContext& context, httplib::Response& response);
    // Waits up to the time given or until stop(); true when stopping.
    bool waitForStop(int milliseconds);

    std::shared_ptr<const Geography> m_geography;
    ServerOptions m_options;
    std::unique_ptr<httplib::Server> m_http;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    // The latest requests, numbered from the first one served.
    std::deque<std::string> m_log;
    unsigned long m_requests = 0;
    std::optional<std::string> m_upload;  // the last uploaded drawing package
    unsigned m_reloads = 0;               // answers of the reloading exec document
};

}  // namespace mapserver

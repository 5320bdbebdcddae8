// The sample map server answering a 614 x 320 view of Japan over loopback
// HTTP (request, cut, document, reply), on the real geography of the
// marble-qt-data package: the coastlines of Japan's islands, the mainland
// coast, and all seven layers of the map of Japan in a row. The baseline
// is a server that answers the same islands document from memory, the
// floor of HTTP on this machine; the goal is a median under 50 ms.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "MapServer.h"

namespace {

constexpr const char* kData = "/usr/share/marble/data/mwdbii";
constexpr const char* kView =
    "?req=drawing&bl=128.0%2C30.0&tr=146.0%2C46.0&cw=614&ch=320&unit=D%2FWGS84";

// One server for the whole run, loaded once as the program loads it.
struct Served {
    Served() {
        auto geography =
            std::make_shared<const mapserver::Geography>(mapserver::Geography::load(kData));
        server = std::make_unique<mapserver::MapServer>(std::move(geography),
                                                        mapserver::ServerOptions{});
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->run(); });
    }
    ~Served() {
        server->stop();
        thread.join();
    }
    std::unique_ptr<mapserver::MapServer> server;
    int port = 0;
    std::thread thread;
};

Served* served(benchmark::State& state) {
    if (!std::filesystem::exists(std::filesystem::path(kData) / "PISLAND.PNT")) {
        state.SkipWithError("no geography: install marble-qt-data (scripts/setup)");
        return nullptr;
    }
    static Served instance;
    return &instance;
}

void fetch(benchmark::State& state, httplib::Client& client, const std::string& target,
           std::size_t& bytes) {
    auto reply = client.Get(target);
    if (!reply || reply->status != 200) {
        state.SkipWithError(("no answer to " + target).c_str());
        return;
    }
    bytes += reply->body.size();
}

void BM_ServeView(benchmark::State& state, const std::vector<std::string>& layers) {
    Served* s = served(state);
    if (s == nullptr) return;
    httplib::Client client("127.0.0.1", s->port);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& layer : layers)
            fetch(state, client, "/map/" + layer + kView, bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_StaticReply(benchmark::State& state) {
    Served* s = served(state);
    if (s == nullptr) return;
    std::string document;
    {
        httplib::Client fetchOnce("127.0.0.1", s->port);
        auto reply = fetchOnce.Get(std::string("/map/islands.ovsd") + kView);
        if (!reply) {
            state.SkipWithError("no islands document");
            return;
        }
        document = reply->body;
    }
    httplib::Server plain;
    plain.Get(".*", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(document, "application/x-ovsd");
    });
    const int port = plain.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { plain.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);
    std::size_t bytes = 0;
    for (auto _ : state) fetch(state, client, std::string("/map/islands.ovsd") + kView, bytes);
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    plain.stop();
    thread.join();
}

BENCHMARK(BM_StaticReply)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServeView, islands, std::vector<std::string>{"islands.ovsd"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServeView, coast, std::vector<std::string>{"coast.ovsd"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServeView, japan_all_layers,
                  std::vector<std::string>{"capitals.ovsd", "borders.ovsd", "rivers.ovsd",
                                           "lakes.ovsd", "islands.ovsd", "coast.ovsd",
                                           "landsea.ovsa"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Replies over HTTP from a server on the loopback address: statuses,
// redirects, credentials, the upload body, proxies, size caps, stalls and
// Stop, and what a failed reply leaves in the layer.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ZipFixture.h"
#include "app/ConnectionControl.h"
#include "app/HttpDocumentSource.h"
#include "app/Main.h"
#include "app/NewConnection.h"
#include "app/RequestControl.h"
#include "app/RequestCounter.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"
#include "draw/DrawingManager.h"
#include "draw/tests/DrawingScene.h"
#include "render/DatasetData.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/URLManager.h"
#include "render/ValueText.h"
#include "util/MapException.h"
#include "util/Mutex.h"
#include "util/ShiftJis.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Received {
    std::string method;
    std::string target;
    std::string authorization;
    std::string body;
};

// A server on 127.0.0.1 at a port of its own; every request is recorded.
// Stalling handlers wait at most a few seconds, so that no test can hang.
class TestServer {
public:
    httplib::Server server;
    int port = 0;

    TestServer() {
        server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard<std::mutex> held(m_mutex);
            m_received.push_back({request.method, request.target,
                                  request.has_header("Authorization") ? request.get_header_value("Authorization") : "",
                                  request.body});
            m_logged.notify_all();
        });
    }
    ~TestServer() {
        release();
        server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // Bound and listening already: connections wait for the loop.
        m_thread = std::thread([this] { server.listen_after_bind(); });
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    // The requests logged so far, once there are at least `count` (or
    // after a bound): the server logs a request only after its reply has
    // gone out, so the client may see the reply first.
    std::vector<Received> received(std::size_t count) {
        std::unique_lock<std::mutex> held(m_mutex);
        m_logged.wait_for(held, 5s, [&] { return m_received.size() >= count; });
        return m_received;
    }
    // Holds a handler until release() or the bound passes.
    void stall(std::chrono::milliseconds bound = 5s) {
        std::unique_lock<std::mutex> held(m_mutex);
        m_released.wait_for(held, bound, [this] { return m_release; });
    }
    void release() {
        std::lock_guard<std::mutex> held(m_mutex);
        m_release = true;
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::condition_variable m_logged;
    bool m_release = false;
    std::vector<Received> m_received;
    std::thread m_thread;
};

const char* const kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                       "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The servers are on this machine: a proxy of the environment must not
// carry the requests elsewhere.
class WithoutProxies : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : kProxyVariables) unsetenv(name);
    }
};
const auto* const kWithoutProxies = ::testing::AddGlobalTestEnvironment(new WithoutProxies);

class Messages : public MessageHandler {
public:
    std::vector<std::string> texts;
    void alertMessage(const std::string& t) override { texts.push_back(t); }
    int confirmMessage(const std::string& t) override {
        texts.push_back(t);
        return 0;
    }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string& t) override { texts.push_back(t); }
    void errorMessage(const std::string& t) override { texts.push_back(t); }
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string& t) override { texts.push_back(t); }
    void updateURLManager() override {}
};

std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const mcutil::MapException& e) {
        return e.what();
    }
    return "no failure";
}

QByteArray sjis(std::u16string_view text) {
    const std::string bytes = mcutil::encodeShiftJis(text);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string document(std::u16string_view name) {
    return sjis(u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><ovsd><ovsl><dataset><name>" + std::u16string(name) +
                u"</name><graphics type=\"svg\" href=\"map.svg\"/></dataset></ovsl></ovsd>")
        .toStdString();
}

// The process document of an archive and its drawing.
std::string archive(std::u16string_view name) {
    const QByteArray bytes = zipfixture::makeZip(
        {{"data.xml", QByteArray::fromStdString(document(name))},
         {"map.svg", "<svg><g style=\"stroke:#ff0000\"><polyline points=\"0,0 10,10\"/></g></svg>"}});
    return bytes.toStdString();
}

}  // namespace

// A status of 400 or more fails, as does a reply past five redirects; the
// content type and status of a reply are recorded.
TEST(ConnectionControl, StatusesAndRedirects) {
    TestServer s;
    s.server.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("doc", "application/x-map"); });
    s.server.Get(R"(/status/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
        r.status = std::stoi(q.matches[1]);
        r.set_content("<html>error</html>", "text/html");
    });
    s.server.Get(R"(/hop/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
        const int n = std::stoi(q.matches[1]);
        r.set_redirect(n == 0 ? "/ok" : "/hop/" + std::to_string(n - 1));
    });
    s.start();
    ConnectionControl c(nullptr, mcutil::Console::none());
    EXPECT_EQ(c.getContentType(), "application/orvessa");
    EXPECT_EQ(c.getConnection(s.base() + "/ok", false), QByteArray("doc"));
    EXPECT_EQ(c.getContentType(), "application/x-map");
    EXPECT_EQ(c.getStatus(), 200);
    EXPECT_EQ(c.getConnection(s.base() + "/hop/4", false), QByteArray("doc"));  // five redirects
    EXPECT_EQ(failureOf([&] { c.getConnection(s.base() + "/hop/5", false); }), "Maximum (5) redirects followed");
    for (const int status : {401, 403, 404, 500}) {
        EXPECT_EQ(failureOf([&] { c.getConnection(s.base() + "/status/" + std::to_string(status), false); }),
                  "HTTP status " + std::to_string(status));
        EXPECT_EQ(c.getStatus(), status);
    }
}

// A layer's reply that fails says the print URL and " not found!    ";
// the reason goes to the debug output after the request's own texts.
TEST(HttpDocumentSource, FailureTexts) {
    TestServer s;
    s.server.Get("/maps/gone.ovsd", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    s.start();
    Messages messages;
    const URLManager urls;
    HttpDocumentSource source(urls, &messages, false, mcutil::Console::none());
    const std::u16string entry = QString::fromStdString("127.0.0.1:" + std::to_string(s.port) + "/maps/gone.ovsd").toStdU16String();
    const std::string url = s.base() + "/maps/gone.ovsd?bl=1%2C2&x=1";
    EXPECT_EQ(failureOf([&] { source.fetch({u"http://", entry, u"?bl=1%2C2", u"&x=1", u"&x=1"}); }),
              url + " not found!    ");
    ASSERT_EQ(messages.texts.size(), 7u);
    EXPECT_EQ(messages.texts[0], "<request>?bl=1%2C2&x=1");
    EXPECT_EQ(messages.texts[1], "Hostに接続中");
    EXPECT_EQ(messages.texts[2], url);
    EXPECT_EQ(messages.texts[3], url);
    EXPECT_EQ(messages.texts[4].rfind("< 127.0.0.1 > Connection Time : ", 0), 0u) << messages.texts[4];
    EXPECT_EQ(messages.texts[4].substr(messages.texts[4].size() - 5), " sec.");
    EXPECT_EQ(messages.texts[5], messages.texts[4]);
    EXPECT_EQ(messages.texts[6], url + " : HTTP status 404");
    EXPECT_EQ(s.received(1).at(0).target, "/maps/gone.ovsd?bl=1%2C2&x=1");
}

// User name and password leave the address: they travel as Basic
// authentication to the address's host only, never in the request line,
// the upload body or any text shown.
TEST(ConnectionControl, CredentialsStayOutOfSight) {
    TestServer other;
    other.server.Get("/elsewhere", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "text/plain"); });
    other.start();
    TestServer s;
    const std::string otherBase = other.base();
    s.server.Get("/map.ovsd", [](const httplib::Request&, httplib::Response& r) { r.set_content("doc", "text/plain"); });
    s.server.Post("/upload.ovsd", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
    s.server.Get("/away.ovsd", [otherBase](const httplib::Request&, httplib::Response& r) { r.set_redirect(otherBase + "/elsewhere"); });
    s.start();

    const std::string password = "p@ss:/%w";
    URLManager::Settings settings;
    settings.credentials = [password] { return URLManager::Credentials{"us@er", password}; };
    const URLManager urls(settings);
    Messages messages;
    HttpDocumentSource source(urls, &messages, false, mcutil::Console::none());
    const std::u16string host = QString::fromStdString("127.0.0.1:" + std::to_string(s.port)).toStdU16String();
    EXPECT_EQ(source.fetch({u"http://", host + u"/map.ovsd", u"?bl=0%2C0"}), QByteArray("doc"));
    const std::string url = valuetext::toUtf8(urls.getURLString(u"http://", host + u"/upload.ovsd", u"?bl=0%2C0").url);
    ASSERT_NE(url.find("p%40ss"), std::string::npos) << "the URL carries the encoded password";
    ConnectionControl c(&messages, mcutil::Console::none());
    EXPECT_EQ(c.getConnection(url, false, u"?req=drawing&bl=0%2C0&tools=QUJD"), QByteArray("ok"));
    const std::string away = valuetext::toUtf8(urls.getURLString(u"http://", host + u"/away.ovsd", u"").url);
    EXPECT_EQ(c.getConnection(away, false), QByteArray("x"));

    const std::vector<Received> got = s.received(3);
    ASSERT_EQ(got.size(), 3u);
    const std::string basic = "Basic " + QByteArray::fromStdString("us@er:" + password).toBase64().toStdString();
    for (const Received& r : got) {
        EXPECT_EQ(r.authorization, basic) << r.target;
        EXPECT_EQ(r.target.find("p%40ss"), std::string::npos) << r.target;
    }
    EXPECT_EQ(got[1].method, "POST");
    EXPECT_EQ(got[1].body, s.base() + "/upload.ovsd?bl=0%2C0req=drawing&\rbl=0%2C0&\rtools=QUJD\r");
    ASSERT_EQ(other.received(1).size(), 1u);
    EXPECT_EQ(other.received(1)[0].authorization, "") << "sent on to another host";
    for (const std::string& text : messages.texts) {
        EXPECT_EQ(text.find("p@ss"), std::string::npos) << text;
        EXPECT_EQ(text.find("p%40ss"), std::string::npos) << text;
    }
    EXPECT_EQ(ConnectionControl::shownURL("http://u:p%40ss@h:1/a?b"), "http://h:1/a?b");
}

// The upload body: the address without user name and password, then the
// request string's pieces as lines, in Shift_JIS.
TEST(ConnectionControl, UploadBodyHoldsTheRequestAsLines) {
    const std::vector<std::tuple<std::string, std::u16string, QByteArray>> cases = {
        {"http://srv/map", u"?req=query.up&bl=1.0,2.0&drawing=UEsD%2B%2F",
         "http://srv/mapreq=query.up&\rbl=1.0,2.0&\rdrawing=UEsD%2B%2F\r"},
        {"http://srv/map", u"?req=query.up", "http://srv/mapreq=query.up\r"},
        {"http://srv/map", u"a&&b", "http://srv/mapa&\r&\rb\r"},
        {"http://srv/map", u"a&", "http://srv/mapa&\r\r"},
        {"http://srv/map", u"", "http://srv/map\r"},
        {"http://srv/map", u"?name=\u5730\u56f3", "http://srv/mapname=\x92\x6E\x90\x7D\r"},
        {"http://us%40er:p%40ss@srv/map?x=1", u"?a=1", "http://srv/map?x=1a=1\r"},
    };
    for (const auto& [url, request, body] : cases) {
        EXPECT_EQ(ConnectionControl::uploadBody(url, request), body) << url;
    }
}

// The main panel over a drawing scene, for an upload request.
class ScenePanel : public RequestPanel {
public:
    ScenePanel(DrawingScene& scene, URLManager& urls) : m_scene(scene), m_urls(urls) {}
    ~ScenePanel() override { counter.stopAll(std::chrono::seconds(10)); }
    LayerManager& layerManager() override { return m_scene.layers; }
    URLManager& urlManager() override { return m_urls; }
    MessageHandler& messageHandler() override { return m_scene.handler; }
    RequestCounter& requestCounter() override { return counter; }
    bool useProxy() const override { return false; }
    void forceRepaintMap() override {}
    mcutil::Console console() const override { return mcutil::Console::none(); }

private:
    DrawingScene& m_scene;
    URLManager& m_urls;

public:
    RequestCounter counter{m_scene.handler};
};

// Sends the drawing manager's upload as the panel does: an upload request
// on a request thread, handed the lists for the call only.
void upload(ScenePanel& panel, ProcessList& processList, QueryDataList& queryList) {
    auto control = std::make_shared<RequestControl>(panel, RequestControl::TYPE_REQUEST_UPLOAD_DRAWING_DATA);
    control->setUploadInfo(processList, queryList);
    control->start();
}

// A drawing uploaded through the drawing manager reaches the server as a
// POST whose body is the address and the query's request string as lines,
// with the Type1 package intact in the drawing-tools part and the
// credentials only in the Authorization header.
TEST(DrawingUpload, PostsTheDrawingToTheLayersAddress) {
    TestServer s;
    s.server.Post("/upload.ovsd", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
    s.start();

    const std::string password = "p@ss:/%w";
    URLManager::Settings settings;
    settings.credentials = [password] { return URLManager::Credentials{"us@er", password}; };
    URLManager urls(settings);
    DrawingScene scene;
    DrawingManager manager(&scene.tools, &scene.handler, scene.canvas, scene.layers, false);
    manager.LineColor = QColor(Qt::black);
    Polygon line({10, 60, 110}, {300, 250, 300}, 3);
    manager.setPathLineData(line);
    manager.setTextData(QStringLiteral("東京駅"), 250, 200);
    {
        const mcutil::MutexLock held(scene.layers.mutex());
        scene.layers.MRL->Protocol = u"http://";
        LayerDataList& map = scene.layers.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
        QueryDataList& block = map.procList->addQueryDataList();
        block.Name = u"up";
        block.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_DRAWINGTOOLS).Name = u"drawing";
    }
    scene.addAddress(QString::fromStdString("127.0.0.1:" + std::to_string(s.port) + "/upload.ovsd").toStdU16String());
    {
        const mcutil::MutexLock held(scene.layers.mutex());
        scene.layers.getLayerDataList(1)->URLString = scene.layers.MRL->getURLList()[0];
    }

    ScenePanel panel(scene, urls);
    int sent = 0;
    ASSERT_TRUE(manager.uploadUserDrawingToBBSServer(
        [] { return std::optional<QString>(QStringLiteral("mine")); },
        [&](ProcessList& processList, QueryDataList& queryList) {
            upload(panel, processList, queryList);
            ++sent;
        }));
    EXPECT_EQ(sent, 1);
    ASSERT_TRUE(panel.counter.waitIdle(std::chrono::seconds(20)));
    EXPECT_TRUE(scene.handler.errors.empty());

    const std::vector<Received> got = s.received(1);
    ASSERT_EQ(got.size(), 1u);
    const Received& r = got[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.authorization, "Basic " + QByteArray::fromStdString("us@er:" + password).toBase64().toStdString());
    EXPECT_EQ(r.body.find("us@er"), std::string::npos);
    EXPECT_EQ(r.body.find("us%40er"), std::string::npos);
    EXPECT_EQ(r.body.find("p@ss"), std::string::npos);
    EXPECT_EQ(r.body.find("p%40ss"), std::string::npos);
    // The address the POST went to, then the request string's lines.
    const std::string address = s.base() + r.target;
    ASSERT_EQ(r.body.rfind(address, 0), 0u) << r.body;
    const std::size_t query = r.target.find('?');
    ASSERT_NE(query, std::string::npos) << r.target;
    std::string lines;
    for (const QByteArray& piece : QByteArray::fromStdString(r.target.substr(query + 1)).split('&')) {
        lines += piece.toStdString() + "&\r";
    }
    lines.resize(lines.size() - 2);
    EXPECT_EQ(r.body.substr(address.size()), lines + "\r");
    const QList<QByteArray> pieces = QByteArray::fromStdString(r.body.substr(address.size())).split('\r');
    ASSERT_GE(pieces.size(), 3);
    EXPECT_EQ(pieces[0], "req=query.up&");
    EXPECT_TRUE(pieces[1].startsWith("bl=")) << pieces[1].toStdString();
    const QByteArray drawing = pieces[pieces.size() - 2];
    ASSERT_TRUE(drawing.startsWith("drawing=")) << drawing.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromPercentEncoding(drawing.mid(8))), manager.type1Package());
}

// Without a layer of the process list, nothing goes out.
TEST(DrawingUpload, NothingWithoutTheLayer) {
    DrawingScene scene;
    URLManager urls;
    ProcessList stray;
    QueryDataList& block = stray.addQueryDataList();
    ScenePanel panel(scene, urls);
    upload(panel, stray, block);
    ASSERT_TRUE(panel.counter.waitIdle(std::chrono::seconds(5)));
    EXPECT_TRUE(scene.handler.errors.empty());
}

// The preferences' proxy applies to the transfers that ask for it, the
// environment's only when the preferences set none, and no_proxy exempts
// hosts; a proxy without host or with a port outside 1 to 65535 is refused.
TEST(ConnectionControl, ProxyPerTransfer) {
    TestServer proxy;
    proxy.server.Get(".*", [](const httplib::Request&, httplib::Response& r) { r.set_content("proxied", "text/plain"); });
    proxy.start();
    TestServer direct;
    direct.server.Get("/doc.ovsd", [](const httplib::Request&, httplib::Response& r) { r.set_content("direct", "text/plain"); });
    direct.start();
    const std::string target = direct.base() + "/doc.ovsd";

    Main::prefer = std::make_unique<AppPreference>(false, "/nonexistent", nullptr, nullptr);
    Main::prefer->setUseProxy(true);
    Main::prefer->setProxyHost("127.0.0.1");
    Main::prefer->setProxyPort(proxy.port);
    ConnectionControl c(nullptr, mcutil::Console::none());
    EXPECT_EQ(c.getConnection(target, true), QByteArray("proxied"));
    EXPECT_EQ(c.getConnection(target, false), QByteArray("direct"));
    ConnectionControl other(nullptr, mcutil::Console::none());
    EXPECT_EQ(other.getConnection(target, false), QByteArray("direct"));
    ASSERT_EQ(proxy.received(1).size(), 1u);
    EXPECT_EQ(proxy.received(1)[0].target, target);

    Main::prefer->setUseProxy(false);
    setenv("http_proxy", proxy.base().c_str(), 1);
    EXPECT_EQ(c.getConnection(target, true), QByteArray("proxied"));
    setenv("no_proxy", "127.0.0.1", 1);
    EXPECT_EQ(c.getConnection(target, true), QByteArray("direct"));
    unsetenv("http_proxy");
    unsetenv("no_proxy");

    Main::prefer->setUseProxy(true);
    Main::prefer->setProxyHost("");
    EXPECT_EQ(failureOf([&] { c.getConnection(target, true); }), "The proxy host is empty.");
    Main::prefer->setProxyHost("127.0.0.1");
    for (const int port : {0, 65536}) {
        Main::prefer->setProxyPort(port);
        EXPECT_EQ(failureOf([&] { c.getConnection(target, true); }),
                  "The proxy port " + std::to_string(port) + " is not between 1 and 65535.");
    }
    Main::prefer.reset();
}

// Replies past the cap, cut short or dropped fail.
TEST(ConnectionControl, OversizedAndBrokenReplies) {
    TestServer s;
    s.server.Get("/big", [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
            const std::string block(1024, 'x');
            for (int i = 0; i < 8; ++i) sink.write(block.data(), block.size());
            sink.done();
            return true;
        });
    });
    s.server.Get("/short", [](const httplib::Request&, httplib::Response& r) {
        r.set_content_provider(1000, "application/zip", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("0123456789", 10);
            return false;  // the connection closes with 990 bytes owed
        });
    });
    s.start();
    ConnectionLimits limits;
    limits.replyBytes = 4096;
    ConnectionControl c(nullptr, mcutil::Console::none(), limits);
    EXPECT_EQ(failureOf([&] { c.getConnection(s.base() + "/big", false); }), "the reply is larger than 4096 bytes");
    EXPECT_NE(failureOf([&] { c.getConnection(s.base() + "/short", false); }), "no failure");
}

// A transfer that stalls fails after the low-speed time; Stop ends a
// stalled transfer at once.
TEST(ConnectionControl, StallsAndStop) {
    TestServer s;
    s.server.Get("/stall", [&s](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("text/plain", [&s](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("x", 1);
                return true;
            }
            s.stall();
            sink.done();
            return true;
        });
    });
    s.start();
    ConnectionLimits limits;
    limits.lowSpeedTime = 1s;
    ConnectionControl slow(nullptr, mcutil::Console::none(), limits);
    const auto t0 = Clock::now();
    EXPECT_NE(failureOf([&] { slow.getConnection(s.base() + "/stall", false); }).find("Operation too slow"),
              std::string::npos);
    EXPECT_LT(Clock::now() - t0, 4s);

    ConnectionControl c(nullptr, mcutil::Console::none());
    std::promise<Clock::time_point> ended;
    std::thread request([&] {
        try {
            c.getConnection(s.base() + "/stall", false);
            ADD_FAILURE() << "not stopped";
        } catch (const RequestStopped&) {
        }
        ended.set_value(Clock::now());
    });
    std::this_thread::sleep_for(300ms);
    const auto stopped = Clock::now();
    c.stopRequest();
    auto done = ended.get_future();
    ASSERT_EQ(done.wait_for(3s), std::future_status::ready);
    // Within a bound that a loaded machine keeps too (the transfer itself
    // would stall for seconds): the wake-up takes a few milliseconds.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(done.get() - stopped);
    EXPECT_LT(took, 1s);
    request.join();
    EXPECT_THROW(c.getConnection(s.base() + "/stall", false), RequestStopped);
    s.release();
}

// A server that never accepts: its listening queue is kept full, so the
// loopback address drops further connection attempts and they wait.
class FullBacklog {
public:
    int port = 0;
    FullBacklog() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), length);
            m_clients.push_back(client);
        }
        std::this_thread::sleep_for(100ms);
    }
    ~FullBacklog() {
        for (const int c : m_clients) ::close(c);
        ::close(m_listener);
    }

private:
    int m_listener = -1;
    std::vector<int> m_clients;
};

// A host that does not answer the connection fails after the connect
// timeout.
TEST(ConnectionControl, ConnectTimeout) {
    FullBacklog server;
    ASSERT_GT(server.port, 0);
    ConnectionLimits limits;
    limits.connectTimeout = 300ms;
    ConnectionControl c(nullptr, mcutil::Console::none(), limits);
    const auto t0 = Clock::now();
    const std::string failure =
        failureOf([&] { c.getConnection("http://127.0.0.1:" + std::to_string(server.port) + "/map.ovsd", false); });
    const auto took = Clock::now() - t0;
    // curl words it in more than one way.
    EXPECT_NE(failure, "no failure");
    EXPECT_GE(took, 250ms) << failure;
    EXPECT_LT(took, 3s) << failure;
}

// A new connection over HTTP: an archive layer loads; a later reply that
// fails (a status, an archive past its caps, no archive at all, a reply
// cut short) installs nothing, and the layer keeps what it had.
TEST(NewConnectionOverHttp, FailedRepliesLeaveTheLayer) {
    std::atomic<int> mode{0};
    TestServer s;
    std::vector<zipfixture::Entry> many;
    for (int i = 0; i < 1025; ++i) many.push_back({"e" + std::to_string(i) + ".gif", ""});
    const std::string tooMany = zipfixture::makeZip(many).toStdString();
    const std::string good = archive(u"first");
    s.server.Get("/maps/map.ovsa", [&](const httplib::Request&, httplib::Response& r) {
        switch (mode.load()) {
            case 0: r.set_content(good, "application/zip"); break;
            case 1: r.status = 500; break;
            case 2: r.set_content(tooMany, "application/zip"); break;
            case 3: r.set_content("<html><body>Sorry</body></html>", "text/html"); break;
            case 4: r.set_content(good.substr(0, good.size() - 30), "application/zip"); break;
            default: r.set_content(archive(u"second"), "application/zip"); break;
        }
    });
    s.start();
    FixedCanvas canvas(Dimension{200, 100});
    LayerManager manager(LayerSettings{u"Layers", true});
    manager.setPanelDrawing(&canvas);
    const URLManager urls;
    Messages messages;
    HttpDocumentSource source(urls, &messages, false, mcutil::Console::none());
    NewConnection connection(manager, source, mcutil::Console::none());
    connection.setMessageHandler(&messages);
    connection.readRequestList(QByteArray::fromStdString("http://{127.0.0.1:" + std::to_string(s.port) +
                                                         "/maps/map.ovsa}{&bl=0,0&tr=100,100&unit=M/WGS84}"));
    connection.startView();
    const auto name = [&] {
        const mcutil::MutexLock held(manager.mutex());
        return manager.getLayerDataList(1)->procList->dataset->Name;
    };
    connection.loadLayer(1);
    EXPECT_EQ(name(), u"first");
    {
        const mcutil::MutexLock held(manager.mutex());
        EXPECT_EQ(manager.getLayerDataList(1)->TYPE, LayerManager::TYPE_LAYER_VECTOR);
        EXPECT_EQ(manager.getLayerDataList(1)->drawList->getGroup(0)->getObjectSize(), 1);
    }
    for (int m = 1; m <= 4; ++m) {
        mode = m;
        EXPECT_THROW(connection.loadLayer(1), mcutil::MapException) << m;
        EXPECT_EQ(name(), u"first") << m;
    }
    mode = 5;
    connection.loadLayer(1);
    EXPECT_EQ(name(), u"second");
    EXPECT_EQ(s.received(1).at(0).target.rfind("/maps/map.ovsa?bl=", 0), 0u) << s.received(1).at(0).target;
}

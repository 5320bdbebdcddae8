#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <QByteArray>

#include "util/Console.h"
#include "util/MapException.h"

class MessageHandler;
struct CurlMultiHandle;

// A request that Stop ended; it says nothing more to anyone.
class RequestStopped : public mcutil::MapException {
public:
    RequestStopped() : mcutil::MapException("stopped") {}
};

// The time and size limits of one transfer.
struct ConnectionLimits {
    std::chrono::milliseconds connectTimeout{10000};
    // A transfer slower than lowSpeedBytes a second for lowSpeedTime fails.
    long lowSpeedBytes = 1;
    std::chrono::seconds lowSpeedTime{30};
    std::size_t replyBytes = std::size_t{128} << 20;
    long redirects = 5;
};

// Opens one layer request's address (http, https or file) with libcurl and
// returns the reply whole. One per request thread; stopRequest() may come
// from any thread.
//
// A reply fails (mcutil::MapException with the reason, never with a user
// name or password in it) when the transfer fails, breaks off or is cut
// short, when the server answers with a status of 400 or more, after more
// than Limits::redirects redirects, when it is larger than
// Limits::replyBytes, or when nothing arrives for Limits::lowSpeedTime.
// Credentials in the address are taken out of it and sent by curl's own
// user name and password options, and never to another host that a
// redirect names. The proxy is set on each transfer, never for the process.
class ConnectionControl {
public:
    using Limits = ConnectionLimits;

    // message (borrowed, may be none) gets the connection time as status
    // text and debug output.
    explicit ConnectionControl(MessageHandler* message = nullptr, mcutil::Console console = {}, Limits limits = {});
    ~ConnectionControl();
    ConnectionControl(const ConnectionControl&) = delete;
    ConnectionControl& operator=(const ConnectionControl&) = delete;

    // A GET (or a file read). With useProxy the proxy of the preferences is
    // taken first (setProxyServer()); without it, or when the preferences
    // switch it off, the environment's http_proxy, https_proxy or all_proxy
    // and no_proxy apply, and otherwise none.
    QByteArray getConnection(const std::string& url, bool useProxy);
    // An upload: a POST whose body is the address (without user name and
    // password) and then the request string's "&"-separated pieces, each
    // without a leading "?" and followed by "&" and a carriage return, the
    // last by a carriage return alone; in Shift_JIS.
    QByteArray getConnection(const std::string& url, bool useProxy, std::u16string_view request);

    // The content type of the last reply; "application/orvessa" before any.
    const std::string& getContentType() const { return m_contentType; }
    // The HTTP status of the last reply; 0 for files and before any.
    long getStatus() const { return m_status; }

    // Takes UseProxy, ProxyHost and ProxyPort from the preference store
    // (Main::prefer), when there is one.
    void setProxyServer();
    // The proxy of the next transfers; with use, an empty host or a port
    // outside 1 to 65535 is refused (mcutil::MapException).
    void setProxyServer(bool use, const std::string& host, int port);

    // Ends a running transfer within about 100 ms, and every later one at
    // once: getConnection throws RequestStopped.
    void stopRequest();
    bool isStopped() const { return m_stopped.load(); }

    // The upload body for url and request (see above).
    static QByteArray uploadBody(const std::string& url, std::u16string_view request);
    // url without a user name and password, for messages.
    static std::string shownURL(const std::string& url);

private:
    QByteArray transfer(const std::string& url, bool useProxy, const QByteArray* body);

    MessageHandler* m_message;
    mcutil::Console m_console;
    Limits m_limits;
    std::string m_contentType = "application/orvessa";
    long m_status = 0;
    bool m_useProxy = false;
    std::string m_proxyHost;
    int m_proxyPort = 0;
    std::atomic<bool> m_stopped{false};
    std::unique_ptr<CurlMultiHandle> m_multi;
};

/*
 * Runs one HTTP, HTTPS or file transfer to its end and hands back the reply, or throws with a
 * reason. Both getConnection forms lead into transfer(), which splits the credentials from the
 * address, picks a proxy, sets up a fresh easy handle and drives it through the object's one multi
 * handle. The curl callbacks and the loop share a Transfer on that call's stack. The stop flag is
 * the state that crosses threads: stopRequest() sets it and wakes the loop, and nothing clears it,
 * so a stopped object stays stopped.
 */
#include "app/ConnectionControl.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include <curl/curl.h>

#include "app/Main.h"
#include "base/MessageHandler.h"
#include "parser/UTParse.h"
#include "util/Numbers.h"
#include "util/ShiftJis.h"

namespace {

[[noreturn]] void fail(const std::string& reason) { throw mcutil::MapException(reason); }

void initialiseCurl() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns one easy handle.
class CurlEasy {
public:
    CurlEasy() : m_curl(curl_easy_init()) {
        if (m_curl == nullptr) {
            fail("no HTTP client");
        }
    }
    ~CurlEasy() noexcept {
        if (m_curl != nullptr) {
            curl_easy_cleanup(m_curl);
        }
    }
    CurlEasy(CurlEasy&& other) noexcept : m_curl(std::exchange(other.m_curl, nullptr)) {}
    CurlEasy& operator=(CurlEasy&& other) noexcept {
        std::swap(m_curl, other.m_curl);
        return *this;
    }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    CURL* get() const { return m_curl; }

private:
    CURL* m_curl;
};

// Owns one parsed URL.
class CurlUrl {
public:
    CurlUrl() : m_url(curl_url()) {
        if (m_url == nullptr) {
            fail("no HTTP client");
        }
    }
    ~CurlUrl() noexcept {
        if (m_url != nullptr) {
            curl_url_cleanup(m_url);
        }
    }
    CurlUrl(CurlUrl&& other) noexcept : m_url(std::exchange(other.m_url, nullptr)) {}
    CurlUrl& operator=(CurlUrl&& other) noexcept {
        std::swap(m_url, other.m_url);
        return *this;
    }
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;
    CURLU* get() const { return m_url; }

    // The part, none when the URL has none.
    std::optional<std::string> part(CURLUPart which, unsigned int flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(m_url, which, &text, flags) != CURLUE_OK || text == nullptr) {
            return std::nullopt;
        }
        // The text is curl's own allocation and must go back through curl_free, so it is copied
        // first.
        std::string value(text);
        curl_free(text);
        return value;
    }

private:
    CURLU* m_url;
};

// An address split into what is opened and the credentials it carried.
struct Address {
    std::string url;
    std::string host;
    std::optional<std::string> user;
    std::optional<std::string> password;
};

// The case of url is ignored, but scheme must be given in lower case. The colon belongs to it and
// keeps "http:" from matching an https address, where the fifth character is "s".
bool hasScheme(const std::string& url, std::string_view scheme) {
    if (url.size() < scheme.size()) {
        return false;
    }
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
            return false;
        }
    }
    return true;
}

// Reads the credentials before clearing them from the parsed URL, then has curl put the rest
// together again. They are percent-decoded, as curl's options take plain text: "u:a%40b@host/x"
// gives the user "u", the password "a@b" and an address with just "host/x".
Address splitAddress(const std::string& url) {
    if (hasScheme(url, "file:")) {
        return {url, {}, std::nullopt, std::nullopt};
    }
    CurlUrl parsed;
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK) {
        fail("invalid address");
    }
    Address address;
    address.user = parsed.part(CURLUPART_USER, CURLU_URLDECODE);
    address.password = parsed.part(CURLUPART_PASSWORD, CURLU_URLDECODE);
    address.host = parsed.part(CURLUPART_HOST).value_or(std::string());
    curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
    const std::optional<std::string> plain = parsed.part(CURLUPART_URL);
    if (!plain) {
        fail("invalid address");
    }
    address.url = *plain;
    return address;
}

// An empty variable counts as unset, so the search goes on to the next name.
const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The proxy that the environment names for url, as curl itself reads it
// (only the lower-case http_proxy, which a CGI program can't have set from
// a request header); none without one.
const char* environmentProxy(const std::string& url) {
    const char* proxy = nullptr;
    if (hasScheme(url, "https:")) {
        proxy = environment("https_proxy");
        if (proxy == nullptr) proxy = environment("HTTPS_PROXY");
    } else if (hasScheme(url, "http:")) {
        proxy = environment("http_proxy");
    }
    if (proxy == nullptr) proxy = environment("all_proxy");
    if (proxy == nullptr) proxy = environment("ALL_PROXY");
    return proxy;
}

// Shared by the callbacks and transfer() for one call. curl holds plain pointers to it, so it must
// stay in place until the easy handle is off the multi handle.
struct Transfer {
    QByteArray reply;
    std::size_t cap = 0;
    bool tooLarge = false;
    const std::atomic<bool>* stopped = nullptr;
};

// curl calls this for each piece of the body. A reply of exactly cap bytes passes; a piece that
// would go over sets tooLarge and fails the transfer, and none of that piece is stored.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (static_cast<size_t>(transfer->reply.size()) + n > transfer->cap) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->reply.append(data, static_cast<qsizetype>(n));
    return n;
}

// A nonzero return makes curl abort the transfer, so Stop also takes effect inside
// curl_multi_perform, not just between its calls.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stopped->load() ? 1 : 0;
}

std::string mebibytes(std::size_t bytes) {
    return bytes % (std::size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

// Owns the multi handle through which a transfer runs, so that Stop can
// wake its wait at once.
struct CurlMultiHandle {
    CURLM* multi;
    CurlMultiHandle() : multi(curl_multi_init()) {
        if (multi == nullptr) {
            fail("no HTTP client");
        }
    }
    ~CurlMultiHandle() noexcept { curl_multi_cleanup(multi); }
    CurlMultiHandle(const CurlMultiHandle&) = delete;
    CurlMultiHandle& operator=(const CurlMultiHandle&) = delete;
};

// The multi handle is made here and kept for life, so stopRequest() finds one to wake even before
// the first transfer.
ConnectionControl::ConnectionControl(MessageHandler* message, mcutil::Console console, Limits limits)
    : m_message(message), m_console(std::move(console)), m_limits(limits) {
    initialiseCurl();
    m_multi = std::make_unique<CurlMultiHandle>();
}

ConnectionControl::~ConnectionControl() = default;

// The flag goes first: a loop woken before it was set would find nothing to do and wait again.
// curl_multi_wakeup may be called from another thread, unlike the other multi functions.
void ConnectionControl::stopRequest() {
    m_stopped.store(true);
    curl_multi_wakeup(m_multi->multi);
}

void ConnectionControl::setProxyServer() {
    if (Main::prefer) {
        setProxyServer(Main::prefer->getUseProxy(), Main::prefer->getProxyHost(), Main::prefer->getProxyPort());
    }
}

// Both checks come before the first assignment, so a refused proxy leaves the former one whole.
// With use off, host and port are stored unchecked, as transfer() doesn't read them then.
void ConnectionControl::setProxyServer(bool use, const std::string& host, int port) {
    if (use && host.empty()) {
        fail("The proxy host is empty.");
    }
    if (use && (port < 1 || port > 65535)) {
        fail("The proxy port " + std::to_string(port) + " is not between 1 and 65535.");
    }
    m_useProxy = use;
    m_proxyHost = host;
    m_proxyPort = port;
}

std::string ConnectionControl::shownURL(const std::string& url) {
    if (hasScheme(url, "file:")) {
        return url;
    }
    try {
        return splitAddress(url).url;
    } catch (const mcutil::MapException&) {
        // Not a URL curl can read: cut out anything between "//" and "@".
        const size_t start = url.find("//");
        const size_t at = url.find('@', start == std::string::npos ? 0 : start);
        const size_t slash = url.find('/', start == std::string::npos ? 0 : start + 2);
        if (start != std::string::npos && at != std::string::npos && (slash == std::string::npos || at < slash)) {
            return url.substr(0, start + 2) + url.substr(at + 1);
        }
        return url;
    }
}

// Each piece gets "&\r", and the last one's pair is then cut down to "\r": "?a=1&b=2" becomes
// "a=1&\rb=2\r". An empty request still passes the loop once and gives "\r".
QByteArray ConnectionControl::uploadBody(const std::string& url, std::u16string_view request) {
    std::u16string lines;
    size_t start = 0;
    // With <= an empty piece after a closing "&" counts too: "a&" gives "a&\r\r".
    while (start <= request.size()) {
        size_t end = request.find(u'&', start);
        if (end == std::u16string_view::npos) end = request.size();
        std::u16string_view piece = request.substr(start, end - start);
        if (!piece.empty() && piece.front() == u'?') piece.remove_prefix(1);
        lines += piece;
        lines += u"&\r";
        start = end + 1;
    }
    lines.resize(lines.size() - 2);
    lines += u'\r';
    const std::string shown = shownURL(url);
    const std::string encoded = mcutil::encodeShiftJis(lines);
    QByteArray body(shown.data(), static_cast<qsizetype>(shown.size()));
    body.append(encoded.data(), static_cast<qsizetype>(encoded.size()));
    return body;
}

QByteArray ConnectionControl::getConnection(const std::string& url, bool useProxy) {
    return transfer(url, useProxy, nullptr);
}

QByteArray ConnectionControl::getConnection(const std::string& url, bool useProxy, std::u16string_view request) {
    const QByteArray body = uploadBody(url, request);
    return transfer(url, useProxy, &body);
}

QByteArray ConnectionControl::transfer(const std::string& url, bool useProxy, const QByteArray* body) {
    if (m_stopped.load()) {
        throw RequestStopped();
    }
    // Replaces a proxy set by hand with the one from the preferences, when there is a store; a bad
    // one there throws before anything is sent.
    if (useProxy) {
        setProxyServer();
    }
    const Address address = splitAddress(url);
    CurlEasy easy;
    CURL* curl = easy.get();
    Transfer transfer;
    transfer.cap = m_limits.replyBytes;
    transfer.stopped = &m_stopped;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.url.c_str());
    // Keeps curl from using signals, which would hit the whole process while requests run on
    // threads of their own.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Leaves out file, so a redirect from a server can't end at a local file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, m_limits.redirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.lowSpeedTime.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Credentials go to the host of the address only.
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (address.user) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, address.user->c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, address.password.value_or(std::string()).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    }
    std::string proxy;
    // Both must hold: a proxy kept from an earlier call is passed over when this call doesn't ask
    // for one.
    if (m_useProxy && useProxy) {
        // An IPv6 host needs brackets to keep its colons apart from the port's: "::1" with port
        // 8080 gives "[::1]:8080".
        proxy = "http://" + (m_proxyHost.find(':') != std::string::npos ? "[" + m_proxyHost + "]" : m_proxyHost) + ":" +
                std::to_string(m_proxyPort);
        // The empty list stops curl from applying the environment's no_proxy to this proxy.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    } else if (const char* fromEnvironment = environmentProxy(address.url)) {
        proxy = fromEnvironment;
        const char* noProxy = environment("no_proxy");
        if (noProxy == nullptr) noProxy = environment("NO_PROXY");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy != nullptr ? noProxy : "");
    }
    // Empty: no proxy, whatever curl would take from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    if (body != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        // curl doesn't copy these bytes: they belong to the caller and must last until the handle
        // is removed below. The explicit size lets the body hold zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->constData());
    }

    const auto t1 = std::chrono::system_clock::now();
    CURLM* multi = m_multi->multi;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        fail("no HTTP client");
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done && !m_stopped.load()) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // The queue holds at most this transfer's end, as the multi handle runs one easy handle at
        // a time. The result is copied out, since the message doesn't outlive the handle's
        // removal.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (!done) {
            // Wakes when data move, at Stop, and at least every 100 ms.
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    // On each way out of the loop the handle must leave the multi handle before easy cleans it up.
    curl_multi_remove_handle(multi, curl);
    // Tested before the result: an abort by progress() would otherwise look like a failure, and a
    // reply that finished just as Stop came is dropped.
    if (m_stopped.load()) {
        throw RequestStopped();
    }
    const auto t2 = std::chrono::system_clock::now();
    if (result != CURLE_OK) {
        if (transfer.tooLarge) {
            fail("the reply is larger than " + mebibytes(m_limits.replyBytes));
        }
        fail(*error != '\0' ? std::string(error) : std::string(curl_easy_strerror(result)));
    }
    // Reported before the status is judged, so an answer of 404 is timed too, while a failed
    // transfer is not.
    const std::string line = "< " + address.host + " > Connection Time : " +
                             mcutil::toDecimalString(UTParse::getTimeLagAsSec(t1, t2)) + " sec.";
    if (m_message != nullptr) {
        m_message->statusMessage(line);
        m_message->debugMessage(line);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Set before the throw below, so getStatus() still tells the code after a refused request. A
    // file has 0 and passes.
    m_status = status;
    const char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr) {
        m_contentType = type;
    }
    if (status >= 400) {
        fail("HTTP status " + std::to_string(status));
    }
    return std::move(transfer.reply);
}

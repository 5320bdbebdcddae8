#include "app/HtmlPageHost.h"

#include <curl/curl.h>
#include <gumbo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "util/MapException.h"
#include "util/ShiftJis.h"

WebPageHost::~WebPageHost() = default;

namespace {

constexpr std::size_t kMaxPageBytes = 4 * 1024 * 1024;
// The HTML parser's time grows with the square of the nesting depth, which a
// page's number of tags bounds, and with the square of a tag's number of
// attributes; a host page needs far fewer of either.
constexpr std::size_t kMaxPageTags = 10000;
constexpr std::size_t kMaxTagAttributes = 1000;
constexpr const char* kClientType = "application/x-orvessa";

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

const char* attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
    return found ? found->value : nullptr;
}

const GumboNode* findClientObject(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT) return nullptr;
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_OBJECT) {
        const char* type = attribute(element, "type");
        if (type && lower(trimmed(type)) == kClientType) return node;
    }
    for (unsigned i = 0; i < element.children.length; ++i)
        if (const GumboNode* found = findClientObject(static_cast<const GumboNode*>(element.children.data[i]))) return found;
    return nullptr;
}

// The param elements of the object, not those of an object nested inside it.
void collectParams(const GumboNode* node, std::map<std::string, std::string>& out) {
    const GumboElement& element = node->v.element;
    for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag == GUMBO_TAG_OBJECT) continue;
        if (child->v.element.tag == GUMBO_TAG_PARAM) {
            const char* name = attribute(child->v.element, "name");
            const char* value = attribute(child->v.element, "value");
            if (name) out.emplace(lower(name), value ? value : "");
        } else {
            collectParams(child, out);
        }
    }
}

bool isShiftJisName(const std::string& charset) {
    return charset == "shift_jis" || charset == "shift-jis" || charset == "sjis" || charset == "x-sjis" ||
           charset == "windows-31j" || charset == "ms_kanji" || charset == "cp932";
}

// The charset named by a "charset=" in `text` (a content type, or the head of
// a page), lower case; empty when none is named.
std::string charsetIn(std::string_view text) {
    const std::string low = lower(text);
    const std::size_t at = low.find("charset=");
    if (at == std::string::npos) return {};
    std::size_t start = at + 8;
    while (start < low.size() && (low[start] == '"' || low[start] == '\'')) ++start;
    std::size_t end = start;
    while (end < low.size() && (std::isalnum(static_cast<unsigned char>(low[end])) || low[end] == '-' || low[end] == '_')) ++end;
    return low.substr(start, end - start);
}

std::string toUtf8(std::string_view bytes, std::string charset) {
    if (charset.empty()) charset = charsetIn(bytes.substr(0, std::min<std::size_t>(bytes.size(), 2048)));
    if (isShiftJisName(charset)) return QString::fromStdU16String(mcutil::decodeShiftJis(bytes)).toStdString();
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii")
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
    return std::string(bytes);
}

struct CurlDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* page = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (page->size() + n > kMaxPageBytes) return 0;  // stops the transfer
    page->append(data, n);
    return n;
}

struct PageShape {
    std::size_t tags = 0;
    std::size_t mostAttributes = 0;  // of any one tag
};

// Counts tags ("<" followed by a letter, "/" or "!") and their attributes
// (words behind the tag name, a value after "=" quoted or not) as the
// parser's tokenizer meets them. Text of comments and scripts is counted
// too, so the counts are never below the parser's.
PageShape pageShape(std::string_view page) {
    PageShape shape;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    std::size_t i = 0;
    while ((i = page.find('<', i)) != std::string_view::npos) {
        ++i;
        if (i >= page.size()) break;
        const auto first = static_cast<unsigned char>(page[i]);
        if (!std::isalpha(first) && first != '/' && first != '!') continue;
        ++shape.tags;
        std::size_t attributes = 0;
        bool inWord = true;  // the tag name
        while (i < page.size() && page[i] != '>') {
            const char c = page[i++];
            if (c == '=') {
                while (i < page.size() && blank(page[i])) ++i;
                if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
                    const std::size_t close = page.find(page[i], i + 1);
                    i = close == std::string_view::npos ? page.size() : close + 1;
                }
                inWord = true;
            } else if (blank(c)) {
                inWord = false;
            } else if (!inWord) {
                inWord = true;
                ++attributes;
            }
        }
        shape.mostAttributes = std::max(shape.mostAttributes, attributes);
    }
    return shape;
}

std::string describe(const QUrl& url) { return url.toDisplayString(QUrl::RemoveUserInfo).toStdString(); }

// The page at an http(s) address, with the charset its content type names.
std::pair<std::string, std::string> fetch(const QUrl& url) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw mcutil::MapException("Can't read the host page " + describe(url) + ": no HTTP client");
    std::string page;
    char error[CURL_ERROR_SIZE] = {};
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &page);
    const CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK) {
        const std::string reason = result == CURLE_WRITE_ERROR ? "the page is larger than 4 MiB"
                                   : *error                    ? std::string(error)
                                                               : std::string(curl_easy_strerror(result));
        throw mcutil::MapException("Can't read the host page " + describe(url) + ": " + reason);
    }
    const char* contentType = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType);
    return {std::move(page), contentType ? charsetIn(contentType) : std::string()};
}

std::string readLocal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw mcutil::MapException("Can't read the host page " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxPageBytes) + 1);
    if (bytes.size() > static_cast<qsizetype>(kMaxPageBytes))
        throw mcutil::MapException("Can't read the host page " + path.toStdString() + ": the page is larger than 4 MiB");
    return bytes.toStdString();
}

// The desktop's opener shows the address in the user's browser. The address
// (from the host page) is its only argument, percent-encoded, and no shell
// or command line is made of it.
bool openWithDesktop(const QUrl& url) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

}  // namespace

std::unique_ptr<HtmlPageHost> HtmlPageHost::open(const std::string& address, Opener opener) {
    const QString text = QString::fromStdString(address);
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        if (!url.isValid() || url.host().isEmpty()) throw mcutil::MapException("Invalid host page address");
        auto [page, charset] = fetch(url);
        // The page address is shown on the console; a user name and password in it stay out.
        return std::make_unique<HtmlPageHost>(url.toString(QUrl::RemoveUserInfo).toStdString(), page, charset, std::move(opener));
    }
    // A one-letter scheme is a Windows drive; that and "file" name a local file.
    if (scheme.size() > 1 && scheme != "file")
        throw mcutil::MapException("A host page is read from a file or an http or https address");
    const QString path = scheme == "file" ? url.toLocalFile() : text;
    if (path.isEmpty()) throw mcutil::MapException("Invalid host page address");
    const std::string page = readLocal(path);
    const std::string pageAddress = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString().toStdString();
    return std::make_unique<HtmlPageHost>(pageAddress, page, std::string_view{}, std::move(opener));
}

HtmlPageHost::HtmlPageHost(std::string pageAddress, std::string_view html, std::string_view charset, Opener opener)
    : m_pageAddress(std::move(pageAddress)), m_opener(std::move(opener)) {
    if (!m_opener) m_opener = openWithDesktop;
    const std::string utf8 = toUtf8(html, std::string(charset));
    const PageShape shape = pageShape(utf8);
    if (shape.tags > kMaxPageTags)
        throw mcutil::MapException("The host page has more than " + std::to_string(kMaxPageTags) + " tags");
    if (shape.mostAttributes > kMaxTagAttributes)
        throw mcutil::MapException("The host page has a tag of more than " + std::to_string(kMaxTagAttributes) +
                                   " attributes");
    // The parser keeps a copy of its stack of open elements with every error
    // it records; nothing here reads them, and on a deeply nested page they
    // would take memory with the square of the depth.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    const GumboNode* object = findClientObject(output->root);
    std::string codebase;
    if (object) {
        collectParams(object, m_parameters);
        if (const char* value = attribute(object->v.element, "codebase")) codebase = trimmed(value);
    }
    gumbo_destroy_output(&options, output);
    if (!object) throw mcutil::MapException(std::string("The host page has no object of type ") + kClientType);

    const QUrl page(QString::fromStdString(m_pageAddress));
    m_codeBase = page.resolved(QUrl(codebase.empty() ? QStringLiteral(".") : QString::fromStdString(codebase))).toString().toStdString();
}

std::optional<std::string> HtmlPageHost::getParameter(const std::string& name) const {
    const auto it = m_parameters.find(lower(name));
    if (it == m_parameters.end()) return std::nullopt;
    return it->second;
}

std::string HtmlPageHost::getDocumentBase() const { return m_pageAddress; }

std::string HtmlPageHost::getCodeBase() const { return m_codeBase; }

void HtmlPageHost::showDocument(const std::string& address) {
    const QUrl url(QString::fromStdString(trimmed(address)), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) throw mcutil::MapException("Invalid address");
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        throw mcutil::MapException("Only http and https addresses are opened: " + describe(url));
    if (!m_opener(url)) throw mcutil::MapException("Can't open " + describe(url));
}

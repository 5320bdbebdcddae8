/*
 * Turns a layer request into a real URL and a form fit to show, fetches the real one over its
 * ConnectionControl and reports progress on the way. Messages and errors name the shown form. A
 * stop leaves unchanged, while other map errors are recorded and then replaced by a short text for
 * the user.
 */
#include "app/HttpDocumentSource.h"

#include <QString>

#include "base/MessageHandler.h"
#include "render/URLManager.h"
#include "render/ValueText.h"

HttpDocumentSource::HttpDocumentSource(const URLManager& urls, MessageHandler* message, bool useProxy,
                                       mcutil::Console console, ConnectionControl::Limits limits)
    : m_urls(urls), m_message(message), m_useProxy(useProxy), m_connection(message, std::move(console), limits) {}

QByteArray HttpDocumentSource::fetch(const DocumentRequest& request) {
    const std::u16string address = QString::fromStdU16String(request.address).trimmed().toStdU16String();
    URLManager::RequestURL url;
    if (address.starts_with(u"https://")) {
        // A whole address, as a lone document has it; the URL manager builds
        // only http addresses around an entry.
        url.url = address;
        url.printURL = QString::fromStdString(ConnectionControl::shownURL(valuetext::toUtf8(address))).toStdU16String();
    } else {
        url = m_urls.getURLString(request.scheme, request.address, request.request, request.requestShown);
    }
    // Neither branch above was given the parameter string, so it is added here for both, with its
    // masked form for the shown URL.
    URLManager::appendParamString(url, request.scheme, request.param, request.paramShown);
    const std::string shown = valuetext::toUtf8(url.printURL);
    if (m_message != nullptr) {
        m_message->debugMessage("<request>" + valuetext::toUtf8(request.requestShown.value_or(request.request)) +
                                valuetext::toUtf8(request.paramShown));
        m_message->statusMessage("Hostに接続中");
        m_message->statusMessage(shown);
        m_message->debugMessage(shown);
    }
    try {
        if (request.upload) {
            return m_connection.getConnection(valuetext::toUtf8(url.url), m_useProxy, request.request);
        }
        return m_connection.getConnection(valuetext::toUtf8(url.url), m_useProxy);
    } catch (const RequestStopped&) {
        // Caught ahead of MapException so that a stopped request is neither recorded as a failure
        // nor reported as not found.
        throw;
    } catch (const mcutil::MapException& e) {
        // The exception thrown below drops this reason, so it is kept first.
        m_lastFailure = e.what();
        if (m_message != nullptr) {
            m_message->debugMessage(shown + " : " + e.what());
        }
        throw mcutil::MapException(shown + " not found!    ");
    }
}

#pragma once

#include "app/ConnectionControl.h"
#include "app/NewConnection.h"

class URLManager;

// Brings a layer's reply from its map server: the URL and its print URL
// from the URL manager (the MRL's scheme, the layer's address, request and
// parameter strings), opened with a ConnectionControl. Status texts and
// debug output go to the message handler: "<request>" with the request and
// parameter strings, "Hostに接続中", the print URL, the connection time. A
// reply that can't be had fails with the print URL and " not found!    ";
// the reason (an HTTP status, a size over the cap, a broken transfer) goes
// to the debug output. Nothing shown ever holds a user name or password.
// An upload is posted (ConnectionControl's three-argument getConnection)
// and its reply is returned unread.
class HttpDocumentSource : public DocumentSource {
public:
    // urls and message (may be none) are borrowed; useProxy: the preference
    // UseProxy, read once by the request.
    HttpDocumentSource(const URLManager& urls, MessageHandler* message, bool useProxy, mcutil::Console console = {},
                       ConnectionControl::Limits limits = {});
    QByteArray fetch(const DocumentRequest& request) override;

    ConnectionControl& connection() { return m_connection; }
    // Why the last failed fetch failed (what went to the debug output).
    const std::string& lastFailure() const { return m_lastFailure; }

private:
    const URLManager& m_urls;
    MessageHandler* m_message;
    bool m_useProxy;
    ConnectionControl m_connection;
    std::string m_lastFailure;
};

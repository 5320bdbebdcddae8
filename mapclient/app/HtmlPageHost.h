#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/WebPageHost.h"

class QUrl;

// A host page read from an HTML file or an http(s) address. Its parameters
// are the "param" elements (name, value) inside the page's "object" element
// of type "application/x-orvessa"; names are matched without regard to case,
// and the first of two equal names counts. The load address is the object's
// "codebase" attribute resolved against the page, else the page's folder.
class HtmlPageHost : public WebPageHost {
public:
    // Asks the desktop to show an address; returns false when it can't.
    using Opener = std::function<bool(const QUrl& address)>;

    // Reads the page at `address`: a local path, a file: URL, or an http or
    // https URL (fetched with a 10 s connect timeout and a 4 MiB size cap).
    // Throws mcutil::MapException when the page can't be read, has more than
    // 10000 tags or a tag of more than 1000 attributes, or holds no object of
    // the client's type. Without an opener, addresses go to the desktop's
    // opener (xdg-open), as its one argument: never through a shell.
    static std::unique_ptr<HtmlPageHost> open(const std::string& address, Opener opener = {});

    // A page whose text is already at hand; `pageAddress` is its full address.
    // `charset` names the encoding when the transfer said so (else the page's
    // own meta charset, else UTF-8).
    HtmlPageHost(std::string pageAddress, std::string_view html, std::string_view charset = {}, Opener opener = {});

    std::optional<std::string> getParameter(const std::string& name) const override;
    std::string getDocumentBase() const override;
    std::string getCodeBase() const override;
    void showDocument(const std::string& address) override;

private:
    std::string m_pageAddress;
    std::string m_codeBase;
    std::map<std::string, std::string> m_parameters;  // lower-case name -> value
    Opener m_opener;
};

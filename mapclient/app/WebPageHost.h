#pragma once

#include <optional>
#include <string>

// What the embedded map client asks of the web page that hosts it. Texts are
// UTF-8. The host is made by the start-up before any other thread runs and is
// only read afterwards, so the const operations may be called from any thread.
class WebPageHost {
public:
    virtual ~WebPageHost();

    // The page's parameter of that name, or nothing when the page names none.
    virtual std::optional<std::string> getParameter(const std::string& name) const = 0;
    // The full address of the page.
    virtual std::string getDocumentBase() const = 0;
    // The full address from which the client was loaded.
    virtual std::string getCodeBase() const = 0;
    // Opens `address` in a new browser window named "_blank" and returns at
    // once. Throws mcutil::MapException when the address is malformed, is not
    // an http or https address, or the browser can't be asked.
    virtual void showDocument(const std::string& address) = 0;
};

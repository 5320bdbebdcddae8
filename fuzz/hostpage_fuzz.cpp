// Feeds arbitrary bytes to the host page reader as a page (the first byte
// picks the charset the transfer names), then fills an embedded preference
// store from its parameters. A page without the client's object is refused
// with MapException; a read page answers every parameter name without regard
// to case, and opening its addresses reaches the browser only for http and
// https addresses.
#include "app/AppPreference.h"
#include "app/HtmlPageHost.h"
#include "util/MapException.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"

using fuzzsupport::check;

namespace {

const char* const kCharsets[] = {"", "shift_jis", "iso-8859-1", "utf-8"};
const char* const kNames[] = {"url1", "URL30", "Common", "Thinout", "ZoomInThreshold", "History",
                              "Unit", "User", "Password", "HelpURL", "MapWidth", "popup"};

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view page = fuzzsupport::text(data + 1, size - 1);
    const auto opener = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        check(scheme == "http" || scheme == "https");
        return true;
    };
    std::unique_ptr<HtmlPageHost> host;
    try {
        host = std::make_unique<HtmlPageHost>("http://example.com/maps/index.html", page, kCharsets[data[0] % 4],
                                              opener);
    } catch (const mcutil::MapException&) {
        return 0;
    }
    (void)host->getCodeBase();
    for (const char* name : kNames) {
        const std::optional<std::string> value = host->getParameter(name);
        check(value == host->getParameter(upper(name)));
        if (value) {
            try {
                host->showDocument(*value);
            } catch (const mcutil::MapException&) {
            }
        }
    }

    AppPreference preference(true, "", host.get(), nullptr);
    preference.loadParameter();
    check(preference.getURLList().size() <= 30);
    check(!preference.getUnit().empty());
    try {
        (void)preference.getZoomInThreshold();
        (void)preference.getURLHistory();
    } catch (const mcutil::MapException&) {
    }
    return 0;
}

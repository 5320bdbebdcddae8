/*
 * Starts the client inside a host page. startEmbeddedPage() opens the page, and startEmbedded()
 * reads its settings while it still owns the host, then has setEmbeddedValues() move the host into
 * Main::Parent and fill the other shared values. Only after that is the page area built, with the
 * start button or the map panel, since loading the preferences needs the store made in that step.
 */
#include "ui/EmbeddedStart.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include <QLocale>
#include <QSysInfo>
#include <QtGlobal>

#include "app/AppPreference.h"
#include "app/HtmlPageHost.h"
#include "app/Main.h"
#include "app/WebPageHost.h"
#include "resources/ResourceBundle.h"
#include "ui/PageArea.h"

namespace {

// The whole text as a decimal integer of int range ("+" or "-" allowed);
// nothing for any other text, blanks included.
std::optional<int> parseInteger(std::string_view text) {
    // from_chars accepts "-" but not "+", so the plus is taken off here. A second sign is refused,
    // or "+-5" would pass as -5; "+" alone leaves an empty text, which from_chars refuses.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "600px" stops before its end and 3000000000 is out of int range; both give nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isTrue(std::string_view text) {
    constexpr std::string_view word = "true";
    // The equal length keeps text[i] in bounds below and makes "true " with a blank false.
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) != word[i]) return false;
    return true;
}

}  // namespace

EmbeddedParameters EmbeddedParameters::read(const WebPageHost& host) {
    EmbeddedParameters p;
    p.popup = isTrue(host.getParameter("popup").value_or(""));
    const std::optional<int> width = parseInteger(host.getParameter("MapWidth").value_or(""));
    const std::optional<int> height = parseInteger(host.getParameter("MapHeight").value_or(""));
    // "700" with "abc" leaves both defaults, while "700" with "-1" gives 700 by 400.
    if (width && height) {
        if (*width > 0) p.mapWidth = *width;
        if (*height > 0) p.mapHeight = *height;
    }
    const std::string label = host.getParameter("ButtonLabel").value_or("");
    if (!label.empty()) p.buttonLabel = QString::fromStdString(label);
    return p;
}

void writeEnvironmentBlock(const mcutil::Console& console) {
    const std::string rule(53, '-');
    QString kernel = QSysInfo::kernelType();
    // Makes "linux" read "Linux".
    if (!kernel.isEmpty()) kernel[0] = kernel[0].toUpper();
    console.line(rule);
    console.line("OS = " + kernel.toStdString() + ", " + QSysInfo::kernelVersion().toStdString() + ", " +
                 QSysInfo::currentCpuArchitecture().toStdString());
    console.line(std::string("VM = Qt ") + qVersion() + ", " + QSysInfo::buildAbi().toStdString());
    console.line(rule);
}

void setEmbeddedValues(std::unique_ptr<WebPageHost> host, const mcutil::Console& console) {
    Main::IsEmbedded = true;
    Main::document_base = host->getDocumentBase();
    Main::code_base = host->getCodeBase();
    writeEnvironmentBlock(console);
    Main::FSP = "/";
    // host is empty from here on, so both addresses are read before the move.
    Main::Parent = std::move(host);
    const std::size_t slash = Main::document_base.rfind('/');
    // "/maps/index.html" gives "/maps", without the slash; an address with no slash gives an empty
    // path.
    Main::app_path = slash == std::string::npos ? std::string() : Main::document_base.substr(0, slash);
    console.line("document base = " + Main::document_base);
    console.line("code base = " + Main::code_base);
    console.line("app_path = " + Main::app_path);
    Main::Resources = ResourceBundle::forLocale(QLocale());
    // The store gets a plain pointer to the host, so Main::Parent must already be set.
    Main::prefer = std::make_unique<AppPreference>(true, Main::app_path, Main::Parent.get(), nullptr);
}

std::unique_ptr<PageArea> startEmbedded(std::unique_ptr<WebPageHost> host, const mcutil::Console& console,
                                        const EmbeddedWindow& window) {
    // Has to come first: the next call gives the host away.
    const EmbeddedParameters parameters = EmbeddedParameters::read(*host);
    setEmbeddedValues(std::move(host), console);
    auto area = std::make_unique<PageArea>();
    area->setWindowTitle(QString::fromStdString(Main::document_base));
    if (parameters.popup) {
        // With the popup setting neither the preferences are loaded nor a connection started here;
        // that is left to the button's action.
        area->showStartButton(parameters.buttonLabel);
        area->setStartAction(window.startApplet);
        area->show();
        return area;
    }
    Main::prefer->loadParameter();
    area->resize(parameters.mapWidth, parameters.mapHeight);
    if (window.createPanel) area->showPanel(window.createPanel(), parameters.mapWidth, parameters.mapHeight);
    Main::HelpURL = Main::prefer->getHelpURL();
    // The page shows the map area before the connection says anything (an
    // alert about the page's parameters stands over it).
    area->show();
    if (window.connect) window.connect();
    return area;
}

std::unique_ptr<PageArea> startEmbeddedPage(const std::string& address, const mcutil::Console& console,
                                            const EmbeddedWindow& window) {
    // The page is opened before startEmbedded() runs, so if open() throws, the shared values are
    // still untouched.
    return startEmbedded(HtmlPageHost::open(address), console, window);
}

#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "util/Console.h"

class PageArea;
class QWidget;
class WebPageHost;

// The map client embedded in a host page: the page's settings of the start,
// the shared start-up values (Main) filled from the page, and the page area
// that shows the start button or the main map panel.

// The host page's settings of the start.
struct EmbeddedParameters {
    static constexpr int DEFAULT_MAP_WIDTH = 600;
    static constexpr int DEFAULT_MAP_HEIGHT = 400;

    // "popup": true exactly when its text is "true" in any case.
    bool popup = false;
    // "MapWidth" and "MapHeight": only when both are integers, each positive
    // one replaces its default.
    int mapWidth = DEFAULT_MAP_WIDTH;
    int mapHeight = DEFAULT_MAP_HEIGHT;
    // "ButtonLabel" when it is not empty.
    QString buttonLabel = QStringLiteral("Start : Orvessa");

    static EmbeddedParameters read(const WebPageHost& host);
};

// The console block about the system the client runs on: a line of 53 "-",
// "OS = " name, version, architecture, "VM = " the toolkit and compiler,
// and 53 "-" again.
void writeEnvironmentBlock(const mcutil::Console& console);

// Fills the shared start-up values from the host page, which becomes
// Main::Parent: the page's address and the load address as document_base
// and code_base, FSP "/", app_path the page's address up to its last "/",
// the bundle of the user's locale, and the preference store, which reads
// the page's parameters. Writes the environment block and the lines
// "document base = ", "code base = " and "app_path = ".
void setEmbeddedValues(std::unique_ptr<WebPageHost> host, const mcutil::Console& console);

// What the embedded start asks of the main window, which its own code makes.
// An empty call is skipped.
struct EmbeddedWindow {
    // Not popup: makes the main window (normal mode) hidden and returns its
    // main map panel, which the page area then holds.
    std::function<QWidget*()> createPanel;
    // Not popup, once the panel is in the page area: connects as the
    // preferences say.
    std::function<void()> connect;
    // Popup: what the start button does (opening the main window in a frame
    // of its own).
    std::function<void()> startApplet;
};

// The embedded start from a host page: reads the page's settings, fills the
// shared start-up values, and makes and shows the page area, titled with
// the page's address: with "popup" the start button, else the preferences
// read from the page and the main map panel in an area of MapWidth by
// MapHeight, shown before the connection starts. Main::HelpURL is set from
// the preferences.
std::unique_ptr<PageArea> startEmbedded(std::unique_ptr<WebPageHost> host, const mcutil::Console& console,
                                        const EmbeddedWindow& window);

// The same from the page at `address` (a file path, file:, http: or https:
// address), as the program's `--page` option gives it. Throws
// mcutil::MapException when the page can't be read or holds no client.
std::unique_ptr<PageArea> startEmbeddedPage(const std::string& address, const mcutil::Console& console,
                                            const EmbeddedWindow& window);

// Feeds arbitrary bytes to the reading of "preference.ini": first to the
// properties parser, whose result must come back unchanged through the
// writer, then as the file of a standalone preference store. Loading never
// fails: a damaged file is replaced by the defaults, so afterwards the file
// holds every key. A number that does not read makes its getter throw
// MapException; anything else escaping or a crash is a finding.
#include "app/AppPreference.h"
#include "app/PropertiesFile.h"
#include "util/MapException.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "fuzz_support.h"

using fuzzsupport::check;
using fuzzsupport::workPath;

namespace {

template <typename Getter>
void get(Getter getter) {
    try {
        (void)getter();
    } catch (const mcutil::MapException&) {
    }
}

void readEverything(const AppPreference& p) {
    get([&] { return p.getThinout(); });
    get([&] { return p.getSearchAll(); });
    get([&] { return p.getZoomInThreshold(); });
    get([&] { return p.getZoomOutThreshold(); });
    get([&] { return p.getScrollStatic(); });
    get([&] { return p.getURLHistory(); });
    get([&] { return p.getUnit(); });
    get([&] { return p.isUseXML(); });
    get([&] { return p.getDefaultURL(); });
    get([&] { return p.getDefaultMRL(); });
    get([&] { return p.getUseProxy(); });
    get([&] { return p.getProxyHost(); });
    get([&] { return p.getProxyPort(); });
    get([&] { return p.isSaveReceivedFile(); });
    get([&] { return p.isUseHTTPAuthentication(); });
    get([&] { return p.getUsername(); });
    get([&] { return p.getPassword(); });
    get([&] { return p.getButtonLabel(); });
    get([&] { return p.getHelpURL(); });
    get([&] { return p.getURLList(); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The store's console lines (a password it can't protect) would only
    // slow the runs down.
    std::cout.setstate(std::ios::failbit);
    std::filesystem::create_directories(workPath("app"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzzsupport::text(data, size);
    if (const auto entries = PropertiesFile::parse(bytes)) {
        const std::string written = PropertiesFile::write({std::string(bytes.substr(0, 40))}, *entries);
        for (const char c : written) check(c == '\n' || (c >= 0x20 && c < 0x7F));
        const auto reread = PropertiesFile::parse(written);
        check(reread && *reread == *entries);
    }

    const std::filesystem::path file = workPath("app") / "preference.ini";
    fuzzsupport::writeFile(file, bytes);
    AppPreference preference(false, workPath("app").string(), nullptr, nullptr);
    preference.load();
    readEverything(preference);
    const auto stored = PropertiesFile::parse(fuzzsupport::readFile(file));
    check(stored.has_value());
    const std::map<std::string, std::string> keys(stored->begin(), stored->end());
    for (const std::string& key : AppPreference::fileKeys()) check(keys.count(key) == 1);
    return 0;
}

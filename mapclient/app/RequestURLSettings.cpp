/*
 * Gathers the URL manager's settings from the application's globals. Path, separator and embedded
 * flag are read once, when makeURLSettings() is called; the credentials are a function that reads
 * the preferences anew.
 */
#include "app/RequestURLSettings.h"

#include <QString>

#include "app/AppPreference.h"
#include "app/Main.h"

namespace {

std::u16string utf16(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdU16String();
}

}  // namespace

URLManager::Settings makeURLSettings() {
    URLManager::Settings s;
    s.appPath = utf16(Main::app_path);
    s.fileSeparator = utf16(Main::FSP);
    s.embedded = Main::IsEmbedded;
    s.credentials = []() -> std::optional<URLManager::Credentials> {
        const AppPreference* prefer = Main::prefer.get();
        // Without preferences, or with HTTP authentication off, there are no credentials.
        if (prefer == nullptr || !prefer->isUseHTTPAuthentication()) {
            return std::nullopt;
        }
        return URLManager::Credentials{prefer->getUsername(), prefer->getPassword()};
    };
    return s;
}

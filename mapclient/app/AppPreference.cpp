/*
 * Holds the preferences as a table of strings behind one mutex and turns a value into a bool, int
 * or double only when a getter asks for it. A standalone store is filled by load() from the
 * preference file and written back by save(); an embedded one is filled by loadParameter() from
 * the host page, and load() and save() then leave both table and disk alone. Setters change only
 * the table, so a change reaches the disk with the next save(). A protected password that can't be
 * opened is kept beside the table, so that saving does not lose it.
 */
#include "app/AppPreference.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QString>

#include <charconv>
#include <cmath>

#include "app/PasswordProtector.h"
#include "app/PropertiesFile.h"
#include "app/WebPageHost.h"
#include "util/MapException.h"

namespace {

struct Default {
    const char* key;
    const char* value;
};

// Written to a new "preference.ini"; "Url", "Common" and "Protocol" go into
// the table only.
const Default kFileDefaults[] = {
    {"Thinout", "true"},
    {"SearchAll", "false"},
    {"ZoomInThreshold", "1.1"},
    {"ZoomOutThreshold", "0.9"},
    {"ScrollStatic", "1.1"},
    {"History", "20"},
    {"Unit", ""},
    {"UseXML", "true"},
    {"DefaultURL", AppPreference::DEFAULT_URL},
    {"DefaultMRL", "zefa.tokyo5.mrl"},
    {"UseProxy", "false"},
    {"ProxyHost", ""},
    {"SaveReceivedFile", "false"},
    {"ProxyPort", "80"},
    {"UseHTTPAuthentication", "false"},
    {"User", ""},
    {"Password", ""},
    {"ButtonLabel", "Start : Orvessa"},
    {"HelpURL", ""},
};
// fileKeys() is built from kFileDefaults alone, so save() leaves these keys out and readFile()
// does not ask for them. After a first successful read they are absent from the table, and their
// getters answer with an empty string.
const char* const kTableOnly[] = {"Url", "Common", "Protocol"};

// Taken for a host-page parameter that is missing or empty.
const Default kHostDefaults[] = {
    {"Common", ""},
    {"Thinout", "true"},
    {"SearchAll", "true"},
    {"ZoomInThreshold", "1.1"},
    {"ZoomOutThreshold", "0.9"},
    {"ScrollStatic", "1.1"},
    {"History", "20"},
    {"Unit", "D/WGS84"},
    {"UseXML", "true"},
    {"UseHTTPAuthentication", "false"},
    {"User", ""},
    {"Password", ""},
    {"ButtonLabel", ""},
    {"HelpURL", ""},
};
// Names run from "url1" to "url30" inclusive; readParameters() and getURLList() share this bound.
constexpr int kHostUrls = 30;

// Text of nothing but blanks gives an empty string. For " 1.1 " first is 1 and last is 3, so three
// characters from index 1 are kept.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Builds the exception without throwing it. Callers pass the stored text before trimming, so the
// message shows stray blanks too.
mcutil::MapException badNumber(const char* key, const std::string& text) {
    return mcutil::MapException(std::string("Invalid number for preference ") + key + ": \"" + text + "\"");
}

}  // namespace

// The host page is a plain pointer that is not owned, so it must stay alive for every
// loadParameter() call. The protector may be null; protected passwords then stay unopened and new
// ones are not written.
AppPreference::AppPreference(bool isEmbedded, std::string appPath, const WebPageHost* host,
                             std::shared_ptr<PasswordProtector> protector)
    : m_isEmbedded(isEmbedded), m_appPath(std::move(appPath)), m_host(host), m_protector(std::move(protector)) {}

AppPreference::~AppPreference() = default;

// The order of kFileDefaults is also the order of the lines that save() writes. A key added there
// becomes required: a file from before the addition fails readFile(), and load() then replaces all
// its settings with the defaults.
const std::vector<std::string>& AppPreference::fileKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const Default& d : kFileDefaults) k.emplace_back(d.key);
        return k;
    }();
    return keys;
}

std::string AppPreference::filePath() const { return m_appPath + "/preference.ini"; }

// Forgets an unopened password as well, so a save() after this writes an empty password line.
void AppPreference::putFileDefaults() {
    const mcutil::MutexLock lock(m_mutex);
    for (const Default& d : kFileDefaults) m_table[d.key] = d.value;
    for (const char* key : kTableOnly) m_table[key] = "";
    m_unopenedPassword.reset();
}

// Leaves the "url" entries as they are, since kHostDefaults has none for them.
void AppPreference::putHostDefaults() {
    const mcutil::MutexLock lock(m_mutex);
    for (const Default& d : kHostDefaults) m_table[d.key] = d.value;
}

// A missing file is created from the defaults and then read like any other. A file that can't be
// read or lacks a key is overwritten with the defaults and read once more.
void AppPreference::load() {
    if (m_isEmbedded) return;
    if (!QFile::exists(QString::fromStdString(filePath()))) {
        putFileDefaults();
        save();
    }
    bool rewrite = false;
    if (!readFile(rewrite)) {
        putFileDefaults();
        save();
        rewrite = false;
        // Reached for instance when the folder can't be written; the store then works from the
        // defaults in memory.
        if (!readFile(rewrite)) putFileDefaults();
    }
    // A password read in a readable or scrambled form does not stay on disk.
    if (rewrite) save();
}

// All or nothing: the table changes only after every check has passed, so false means it is
// untouched. The flag is only ever set here, so the caller must clear it first. Keys not in
// fileKeys() are ignored and vanish from the file at the next save().
bool AppPreference::readFile(bool& rewrite) {
    QFile file(QString::fromStdString(filePath()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    const auto entries = PropertiesFile::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!entries) return false;
    std::map<std::string, std::string> found(entries->begin(), entries->end());
    for (const std::string& key : fileKeys())
        if (!found.count(key)) return false;

    std::string password;
    std::optional<std::string> unopened;
    const std::string& stored = found["Password"];
    if (stored.empty()) {
        // no password
    } else if (PasswordProtector::isProtectedForm(stored)) {
        // Without a protector the password counts as one that can't be opened.
        auto opened = m_protector ? m_protector->unprotect(stored) : std::nullopt;
        if (opened) {
            password = std::move(*opened);
        } else {
            // The table gets an empty password while the protected text is kept as read, for
            // save() to write back unchanged.
            unopened = stored;
            console.line("The saved password can't be opened with this user's key; it is kept until a new one is set");
        }
    } else if (auto older = PasswordProtector::decodeOlderForm(stored)) {
        password = std::move(*older);
        rewrite = true;
    } else {
        // Neither form: a password typed into the file by hand.
        password = stored;
        rewrite = true;
    }

    // Taken only now, so that reading the file and opening the password don't block other threads'
    // getters.
    const mcutil::MutexLock lock(m_mutex);
    for (const std::string& key : fileKeys()) m_table[key] = found[key];
    // Must follow the loop, which has just copied the password as it stands in the file; otherwise
    // getPassword() would return the protected or scrambled text.
    m_table["Password"] = std::move(password);
    m_unopenedPassword = std::move(unopened);
    return true;
}

bool AppPreference::save() {
    if (m_isEmbedded) return true;
    std::map<std::string, std::string> table;
    std::optional<std::string> unopened;
    {
        // One lock for both copies keeps the password and the unopened form consistent with each
        // other; the slow work below then runs without it.
        const mcutil::MutexLock lock(m_mutex);
        table = m_table;
        unopened = m_unopenedPassword;
    }
    // Stays empty when there is no password or it can't be protected. The other preferences are
    // still written in that case.
    std::string passwordLine;
    if (const std::string& password = table["Password"]; !password.empty()) {
        if (auto form = m_protector ? m_protector->protect(password) : std::nullopt)
            passwordLine = std::move(*form);
        else
            console.line("The password can't be protected and is not written to the preference file");
    } else if (unopened) {
        // Used only while the table's password is empty; a password set since then takes
        // precedence.
        passwordLine = *unopened;
    }

    PropertiesFile::Entries entries;
    // The table here is the local copy, so a key that was never filled is simply written with an
    // empty value.
    for (const std::string& key : fileKeys()) entries.emplace_back(key, key == "Password" ? passwordLine : table[key]);
    // The C locale keeps day and month names in English whatever the user's language is.
    const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), "ddd MMM dd HH:mm:ss t yyyy");
    const std::string text = PropertiesFile::write({"Orvessa Client Preference", stamp.toStdString()}, entries);

    // The folder of a first save may not exist yet.
    QDir().mkpath(QString::fromStdString(m_appPath));
    // QSaveFile writes to a temporary file and replaces the old one only at commit(), so a failed
    // save leaves the previous preferences intact.
    QSaveFile file(QString::fromStdString(filePath()));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        file.cancelWriting();
        console.line("Error save preference file");
        return false;
    }
    return true;
}

// A first failure puts the defaults in place and the page is asked once more; after a second
// failure the defaults remain.
void AppPreference::loadParameter() {
    if (!m_isEmbedded) return;
    try {
        readParameters();
    } catch (const std::exception&) {
        putHostDefaults();
        try {
            readParameters();
        } catch (const std::exception&) {
            putHostDefaults();
        }
    }
}

// Collects everything in a local map first, so an exception from the host halfway through leaves
// the table unchanged and the host is never called with the mutex held.
void AppPreference::readParameters() {
    if (!m_host) throw mcutil::MapException("No host page");
    std::map<std::string, std::string> read;
    for (int n = 1; n <= kHostUrls; ++n) {
        const std::string name = "url" + std::to_string(n);
        // A missing address is stored as empty, which overwrites one left from an earlier read.
        read[name] = m_host->getParameter(name).value_or("");
    }
    for (const Default& d : kHostDefaults) {
        std::string value = m_host->getParameter(d.key).value_or("");
        // Only a truly empty value takes the default: a missing "Unit" becomes "D/WGS84", while a
        // single blank is kept as given.
        read[d.key] = value.empty() ? d.value : std::move(value);
    }
    const mcutil::MutexLock lock(m_mutex);
    for (auto& [key, value] : read) m_table[key] = std::move(value);
}

// Returns a copy, since a reference into the table would outlive the lock. No value means the key
// is absent, which the number getters treat differently from an empty string.
std::optional<std::string> AppPreference::value(const char* key) const {
    const mcutil::MutexLock lock(m_mutex);
    const auto it = m_table.find(key);
    if (it == m_table.end()) return std::nullopt;
    return it->second;
}

// A new password supersedes the unopened one, and both change under the same lock so that save()
// can't see a mixture. Other keys leave the unopened form alone.
void AppPreference::put(const char* key, std::string value) {
    const mcutil::MutexLock lock(m_mutex);
    if (std::string_view(key) == "Password") m_unopenedPassword.reset();
    m_table[key] = std::move(value);
}

// "TRUE" counts as true; an absent key, an empty value, "1" or " true" with a blank counts as
// false, and nothing throws.
bool AppPreference::boolValue(const char* key) const {
    const QString text = QString::fromStdString(value(key).value_or(""));
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// An absent key gives the fallback; blank text does so only with emptyIsAbsent. Thus a blank
// "ScrollStatic" reads as 0.1, while a blank "ZoomInThreshold" throws.
double AppPreference::doubleValue(const char* key, double absent, bool emptyIsAbsent) const {
    const auto stored = value(key);
    if (!stored) return absent;
    const std::string text = trim(*stored);
    if (text.empty() && emptyIsAbsent) return absent;
    double result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The whole text must be used up, so "1.1x" and "1,5" are refused. from_chars also accepts
    // "inf" and "nan", which the last test rejects.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(result))
        throw badNumber(key, *stored);
    return result;
}

// Follows the rules of doubleValue() for absent and blank values. "20.0" throws because parsing
// stops at the point, and 2147483648 throws because it exceeds a 32-bit int.
int AppPreference::intValue(const char* key, int absent, bool emptyIsAbsent) const {
    const auto stored = value(key);
    if (!stored) return absent;
    std::string text = trim(*stored);
    if (text.empty() && emptyIsAbsent) return absent;
    // from_chars does not accept a leading plus sign, so "+80" is read as "80".
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    int result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) throw badNumber(key, *stored);
    return result;
}

bool AppPreference::getThinout() const { return boolValue("Thinout"); }
bool AppPreference::getSearchAll() const { return boolValue("SearchAll"); }
double AppPreference::getZoomInThreshold() const { return doubleValue("ZoomInThreshold", 1.1, false); }
double AppPreference::getZoomOutThreshold() const { return doubleValue("ZoomOutThreshold", 0.9, false); }
double AppPreference::getScrollStatic() const { return doubleValue("ScrollStatic", 0.1, true); }
int AppPreference::getURLHistory() const { return intValue("History", 20, true); }
std::string AppPreference::getUnit() const { return value("Unit").value_or(""); }
bool AppPreference::isUseXML() const { return boolValue("UseXML"); }
std::string AppPreference::getDefaultURL() const { return value("DefaultURL").value_or(""); }
std::string AppPreference::getDefaultMRL() const { return value("DefaultMRL").value_or(""); }
bool AppPreference::getUseProxy() const { return boolValue("UseProxy"); }
std::string AppPreference::getProxyHost() const { return value("ProxyHost").value_or(""); }
// Gives 0 in an embedded store, whose host defaults have no such key; a new preference file starts
// with 80.
int AppPreference::getProxyPort() const { return intValue("ProxyPort", 0, false); }
bool AppPreference::isSaveReceivedFile() const { return boolValue("SaveReceivedFile"); }
bool AppPreference::isUseHTTPAuthentication() const { return boolValue("UseHTTPAuthentication"); }
std::string AppPreference::getUsername() const { return value("User").value_or(""); }
std::string AppPreference::getPassword() const { return value("Password").value_or(""); }
// An empty label is still a value; no value is returned only when the key is absent.
std::optional<std::string> AppPreference::getButtonLabel() const { return value("ButtonLabel"); }
std::optional<std::string> AppPreference::getHelpURL() const { return value("HelpURL"); }
std::string AppPreference::getURL() const { return value("Url").value_or(""); }
std::string AppPreference::getCommon() const { return value("Common").value_or(""); }
std::string AppPreference::getProtocol() const { return value("Protocol").value_or(""); }

// Goes by number because the map sorts "url10" before "url2". Empty entries are skipped, so with
// only "url1" and "url3" set the second element is "url3": positions don't match the numbers.
std::vector<std::string> AppPreference::getURLList() const {
    std::vector<std::string> urls;
    const mcutil::MutexLock lock(m_mutex);
    for (int n = 1; n <= kHostUrls; ++n) {
        const auto it = m_table.find("url" + std::to_string(n));
        if (it != m_table.end() && !it->second.empty()) urls.push_back(it->second);
    }
    return urls;
}

// These text setters ignore an empty argument and keep the old value, so they can't be used to
// clear a preference.
void AppPreference::setCommon(const std::string& v) { if (!v.empty()) put("Common", v); }
void AppPreference::setDefaultMRL(const std::string& v) { if (!v.empty()) put("DefaultMRL", v); }
void AppPreference::setDefaultURL(const std::string& v) { if (!v.empty()) put("DefaultURL", v); }
void AppPreference::setHelpURL(const std::string& v) { if (!v.empty()) put("HelpURL", v); }
void AppPreference::setPassword(const std::string& v) { if (!v.empty()) put("Password", v); }
void AppPreference::setProtocol(const std::string& v) { if (!v.empty()) put("Protocol", v); }
void AppPreference::setURL(const std::string& v) { if (!v.empty()) put("Url", v); }
void AppPreference::setUsername(const std::string& v) { if (!v.empty()) put("User", v); }
void AppPreference::setButtonLabel(const std::string& v) { if (!v.empty()) put("ButtonLabel", v); }
// The text is trimmed but not checked as a number; a bad one shows up later as MapException from
// the getter.
void AppPreference::setScrollStatic(const std::string& v) { if (auto t = trim(v); !t.empty()) put("ScrollStatic", t); }
void AppPreference::setZoomInThreshold(const std::string& v) { if (auto t = trim(v); !t.empty()) put("ZoomInThreshold", t); }
void AppPreference::setZoomOutThreshold(const std::string& v) { if (auto t = trim(v); !t.empty()) put("ZoomOutThreshold", t); }
void AppPreference::setURLHistory(const std::string& v) { if (auto t = trim(v); !t.empty()) put("History", t); }
// Unlike the setters above, this one and setUnit() accept an empty value, which clears the entry.
void AppPreference::setProxyHost(const std::string& v) { put("ProxyHost", trim(v)); }
void AppPreference::setUnit(const std::string& v) { put("Unit", v); }
void AppPreference::setProxyPort(int v) { put("ProxyPort", std::to_string(v)); }
// The flags are stored as the words that boolValue() compares against.
void AppPreference::setThinout(bool v) { put("Thinout", v ? "true" : "false"); }
void AppPreference::setSearchAll(bool v) { put("SearchAll", v ? "true" : "false"); }
void AppPreference::setUseProxy(bool v) { put("UseProxy", v ? "true" : "false"); }
void AppPreference::setUseXML(bool v) { put("UseXML", v ? "true" : "false"); }
void AppPreference::setSaveReceivedFile(bool v) { put("SaveReceivedFile", v ? "true" : "false"); }
void AppPreference::setUseHTTPAuthentication(bool v) { put("UseHTTPAuthentication", v ? "true" : "false"); }

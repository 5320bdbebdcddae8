#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/Console.h"
#include "util/Mutex.h"
#include "util/ThreadAnnotations.h"

class PasswordProtector;
class WebPageHost;

// The preference store of the map client: a table from key to text, read
// from "preference.ini" in the folder given (standalone: the user's,
// UserFolders::preferenceFolder), or from
// the host page's parameters when embedded (and then never written). Values
// are UTF-8 and converted when read; a number that does not parse makes its
// getter throw mcutil::MapException. The password is held in memory as it
// is; in the file it only ever appears in protected form.
// All operations may be called from any thread. Each takes the store's
// mutex for its own reads and writes of the table only: never across file
// access or the password protector (which may wait for the keyring).
class AppPreference {
public:
    // `host` is borrowed and must outlive the store (embedded only);
    // `protector` guards the password in the file (standalone only).
    AppPreference(bool isEmbedded, std::string appPath, const WebPageHost* host,
                  std::shared_ptr<PasswordProtector> protector);
    ~AppPreference();

    // Where its console lines go: a password it can't open or protect, a
    // failed save.
    mcutil::Console console;

    // Standalone: reads "preference.ini", first writing it with the defaults
    // when it is missing, damaged or lacks one of its keys. A password found
    // in the older scrambled form, or in clear, is protected and the file
    // rewritten at once. Embedded: does nothing.
    void load();
    // Embedded: takes the host page's parameters, each missing or empty one
    // replaced by its default. Standalone: does nothing.
    void loadParameter();
    // Standalone: writes "preference.ini" (temporary file and rename),
    // making its folder when missing; on failure writes "Error save
    // preference file" to the console, leaves the file as it was and returns
    // false. Embedded: does nothing and returns true.
    bool save() EXCLUDES(m_mutex);

    // The file the standalone store reads and writes.
    std::string filePath() const;

    bool getThinout() const;
    bool getSearchAll() const;
    double getZoomInThreshold() const;
    double getZoomOutThreshold() const;
    double getScrollStatic() const;
    int getURLHistory() const;
    std::string getUnit() const;
    bool isUseXML() const;
    std::string getDefaultURL() const;
    std::string getDefaultMRL() const;
    bool getUseProxy() const;
    std::string getProxyHost() const;
    int getProxyPort() const;
    bool isSaveReceivedFile() const;
    bool isUseHTTPAuthentication() const;
    std::string getUsername() const;
    std::string getPassword() const;
    std::optional<std::string> getButtonLabel() const;
    std::optional<std::string> getHelpURL() const;
    std::string getURL() const;
    std::string getCommon() const;
    std::string getProtocol() const;
    // The non-empty values of url1 to url30, in that order.
    std::vector<std::string> getURLList() const EXCLUDES(m_mutex);

    // Text setters that ignore an empty value.
    void setCommon(const std::string& value);
    void setDefaultMRL(const std::string& value);
    void setDefaultURL(const std::string& value);
    void setHelpURL(const std::string& value);
    void setPassword(const std::string& value);
    void setProtocol(const std::string& value);
    void setURL(const std::string& value);
    void setUsername(const std::string& value);
    void setButtonLabel(const std::string& value);
    // Number setters: the text is trimmed; an empty one is ignored.
    void setScrollStatic(const std::string& value);
    void setZoomInThreshold(const std::string& value);
    void setZoomOutThreshold(const std::string& value);
    void setURLHistory(const std::string& value);
    // Trimmed and stored even when empty.
    void setProxyHost(const std::string& value);
    // Stored as given, an empty value as empty.
    void setUnit(const std::string& value);
    void setProxyPort(int value);
    void setThinout(bool value);
    void setSearchAll(bool value);
    void setUseProxy(bool value);
    void setUseXML(bool value);
    void setSaveReceivedFile(bool value);
    void setUseHTTPAuthentication(bool value);

    // The nineteen keys of "preference.ini", in the order they are written.
    static const std::vector<std::string>& fileKeys();
    // The address written as "DefaultURL" to a new file.
    static constexpr const char* DEFAULT_URL = "http://localhost:8080/index.html";

private:
    // Reads and checks the file; false when it can't be read, is malformed or
    // lacks a key. Sets `rewrite` when the password needs protecting.
    bool readFile(bool& rewrite) EXCLUDES(m_mutex);
    void readParameters() EXCLUDES(m_mutex);
    void putFileDefaults() EXCLUDES(m_mutex);
    void putHostDefaults() EXCLUDES(m_mutex);
    std::optional<std::string> value(const char* key) const EXCLUDES(m_mutex);
    bool boolValue(const char* key) const EXCLUDES(m_mutex);
    double doubleValue(const char* key, double absent, bool emptyIsAbsent) const EXCLUDES(m_mutex);
    int intValue(const char* key, int absent, bool emptyIsAbsent) const EXCLUDES(m_mutex);
    void put(const char* key, std::string value) EXCLUDES(m_mutex);

    const bool m_isEmbedded;
    const std::string m_appPath;
    const WebPageHost* const m_host;
    const std::shared_ptr<PasswordProtector> m_protector;

    mutable mcutil::Mutex m_mutex;
    std::map<std::string, std::string> m_table GUARDED_BY(m_mutex);
    // A protected password from the file that this user's key can't open;
    // written back unchanged until a new password is set.
    std::optional<std::string> m_unopenedPassword GUARDED_BY(m_mutex);
};

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/MRLInformation.h"
#include "render/RequestHistory.h"
#include "util/Mutex.h"
#include "util/ThreadAnnotations.h"

// Builds the URL of each layer request and keeps the request history. One
// per main map panel.
//
// Threads: the request threads and the event thread (Back, Forward, Reload,
// the history buttons) use it at the same time. The history list and the
// present index are guarded by one mutex; entries are handed out as
// std::shared_ptr, so an entry that a newer request drops from the list
// stays valid for whoever still replays or fills it. Nothing else is called
// while the mutex is held, so the manager may be used under the layer lock.
// getURLString keeps no state: each call returns its URL together with its
// own print URL.
class URLManager {
  public:
    // User name and password of HTTP authentication, UTF-8.
    struct Credentials {
        std::string user;
        std::string password;
    };

    // What the URLs depend on beyond the MRL: filled by the application
    // from its start-up values and preferences.
    struct Settings {
        // The application path (standalone: the working folder; embedded:
        // the host page's address up to its last "/").
        std::u16string appPath;
        // The file separator put between the application path and a relative
        // file entry.
        std::u16string fileSeparator = u"/";
        // Whether the client runs embedded in a web page.
        bool embedded = false;
        // Asked once per URL built, so that changed preferences apply at
        // once; gives none while HTTP authentication is off. May be empty
        // (no authentication).
        std::function<std::optional<Credentials>()> credentials;
    };

    // A URL to open and the form of it to show: the print URL never holds
    // a user name or password and shows password values masked.
    struct RequestURL {
        std::u16string url;
        std::u16string printURL;
    };

    // Room reserved in the history list.
    static constexpr std::size_t HISTORY_RESERVED = 100;

    // Standalone, no application path, no authentication.
    URLManager();
    explicit URLManager(Settings settings);
    URLManager(const URLManager&) = delete;
    URLManager& operator=(const URLManager&) = delete;

    // The URL of one layer request from the MRL's scheme, the layer's URL
    // entry and its request string, with the print URL built from
    // displayRequest (the request string with password values masked; the
    // request string itself when none is given). Any thread.
    RequestURL getURLString(std::u16string_view scheme, std::u16string_view entry,
                            std::u16string_view request,
                            std::optional<std::u16string_view> displayRequest = std::nullopt) const;

    // Appends a layer's parameter string to url and its display form to the
    // print URL, unless the string is empty or the scheme is "file://".
    static void appendParamString(RequestURL& url, std::u16string_view scheme,
                                  std::u16string_view param, std::u16string_view paramDisplay);

    // Whether a layer with this URL entry is requested at all: only entries
    // that, trimmed, end with ".ovsa", ".zip", ".ovsd", "_ovsd" or "_ovsa".
    static bool isRequestedEntry(std::u16string_view entry);

    // Drops the entries after the present one, appends a new entry copied
    // from mrl, makes it the present one and returns it.
    std::shared_ptr<RequestHistory> addHistory(const MRLInformation& mrl) EXCLUDES(m_mutex);
    // One step back or forward; none, and the index unchanged, when there
    // is no entry there.
    std::shared_ptr<RequestHistory> getPrevious() EXCLUDES(m_mutex);
    std::shared_ptr<RequestHistory> getNext() EXCLUDES(m_mutex);
    // The entry at the present index; none when there is none.
    std::shared_ptr<RequestHistory> getPresent() const EXCLUDES(m_mutex);
    // The entry at index; none outside the list.
    std::shared_ptr<RequestHistory> getList(int index) const EXCLUDES(m_mutex);
    int getPresentIndex() const EXCLUDES(m_mutex);
    int size() const EXCLUDES(m_mutex);
    // Empties the list; the present index stays as it was.
    void reset() EXCLUDES(m_mutex);
    // Releases the list and returns the present index to 0.
    void destructor() EXCLUDES(m_mutex);

  private:
    std::u16string userInformation() const;

    const Settings m_settings;
    mutable mcutil::Mutex m_mutex;
    std::vector<std::shared_ptr<RequestHistory>> m_history GUARDED_BY(m_mutex);
    int m_present GUARDED_BY(m_mutex) = 0;
};

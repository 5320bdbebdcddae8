/*
 * Builds the address for a map entry and keeps the list of requests that back and forward moves
 * walk through. The scheme, the ending of the entry and its first character decide how an address
 * is put together; it comes out as a pair, the working URL and a display form stripped of user
 * information. appendParamString then extends both halves of that pair. Separately, the history is
 * a vector with a present index, both touched only under m_mutex; adding an entry drops what lay
 * ahead of the present one.
 */
#include "render/URLManager.h"

#include <array>
#include <utility>

namespace {

constexpr std::u16string_view FILE_SCHEME = u"file://";
constexpr std::u16string_view HTTP_SCHEME = u"http://";

bool startsWith(std::u16string_view text, std::u16string_view head) {
    // substr cuts the count to what is there, so a text shorter than head just compares unequal.
    return text.substr(0, head.size()) == head;
}

bool endsWith(std::u16string_view text, std::u16string_view tail) {
    // The size test must come first: the unsigned subtraction would wrap for a short text and
    // substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

template <std::size_t N>
bool endsWithAny(std::u16string_view text, const std::array<std::u16string_view, N>& tails) {
    for (std::u16string_view tail : tails) {
        if (endsWith(text, tail)) {
            return true;
        }
    }
    return false;
}

// Entries that name a map document or service and so take the request string.
constexpr std::array<std::u16string_view, 5> MAP_ENTRY_ENDS = {u".ovsa", u"BaseMap", u".ovsd",
                                                               u"_ovsd", u"_ovsa"};
// Has .zip where MAP_ENTRY_ENDS has BaseMap, so the two lists are not interchangeable:
// getURLString gives a .zip entry no request string.
constexpr std::array<std::u16string_view, 5> REQUESTED_ENDS = {u".ovsa", u".zip", u".ovsd",
                                                               u"_ovsd", u"_ovsa"};

// Takes views, so temporaries in the argument list are fine: they live until the call's full
// expression ends, and the result holds its own copy.
std::u16string concat(std::initializer_list<std::u16string_view> parts) {
    std::size_t n = 0;
    for (std::u16string_view p : parts) n += p.size();
    std::u16string out;
    out.reserve(n);
    for (std::u16string_view p : parts) out += p;
    return out;
}

// Percent-encodes UTF-8 text for the user-information part of a URL: only
// the unreserved characters pass, so ":", "@", "/" and the like in a user
// name or password cannot change where the URL leads.
std::u16string encodeUserInfoPart(std::string_view utf8) {
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        // A plain char may be signed; without the cast a byte such as 0xC3 could be negative and
        // index outside hex. As unsigned it gives 0xC and 0x3, hence "%C3".
        const auto b = static_cast<unsigned char>(ch);
        const bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out += static_cast<char16_t>(b);
        } else {
            out += u'%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

// The URL without a user-information part in its authority, for display:
// an MRL entry may itself carry one.
std::u16string withoutUserInfo(std::u16string url) {
    std::size_t i = 0;
    while (i < url.size() &&
           ((url[i] >= u'a' && url[i] <= u'z') || (url[i] >= u'A' && url[i] <= u'Z')))
        ++i;
    // Text that doesn't begin with letters and "://", such as a bare path from embedded mode, has
    // no authority to strip.
    if (i == 0 || url.compare(i, 3, u"://") != 0) {
        return url;
    }
    const std::size_t start = i + 3;
    const std::size_t end = url.find_first_of(u"/?#", start);
    const std::size_t at =
        url.rfind(u'@', end == std::u16string::npos ? std::u16string::npos : end - 1);
    if (at == std::u16string::npos || at < start) {
        return url;
    }
    url.erase(start, at + 1 - start);
    return url;
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
    return text;
}

}  // namespace

URLManager::URLManager() : URLManager(Settings{}) {}

URLManager::URLManager(Settings settings) : m_settings(std::move(settings)) {
    m_history.reserve(HISTORY_RESERVED);
}

// Asks the callback anew on each call, so nothing is cached here. Without a callback or
// credentials the result is empty, "@" included, and the host follows the scheme directly.
std::u16string URLManager::userInformation() const {
    if (!m_settings.credentials) {
        return {};
    }
    const std::optional<Credentials> c = m_settings.credentials();
    if (!c) {
        return {};
    }
    return concat({encodeUserInfoPart(c->user), u":", encodeUserInfoPart(c->password), u"@"});
}

// Only the exact file scheme takes the file branch; any other value leads to an http address.
// Without a displayRequest the display form shows the real request string.
URLManager::RequestURL URLManager::getURLString(
    std::u16string_view scheme, std::u16string_view entry, std::u16string_view request,
    std::optional<std::u16string_view> displayRequest) const {
    const std::u16string_view shown = displayRequest.value_or(request);
    const std::u16string_view A = m_settings.appPath;

    if (scheme == FILE_SCHEME) {
        // File URLs never carry the request string.
        std::u16string url;
        if (startsWith(entry, FILE_SCHEME)) {
            url = entry;
        } else {
            // An entry with its own leading slash gets no separator, which would double it.
            const std::u16string_view S =
                startsWith(entry, u"/") ? std::u16string_view() : m_settings.fileSeparator;
            if (m_settings.embedded) {
                url = concat({A, S, entry});
            } else {
                // An absolute POSIX path already brings the slash of the path part.
                url = concat({startsWith(A, u"/") ? FILE_SCHEME : std::u16string_view(u"file:///"),
                              A, S, entry});
            }
        }
        return {url, withoutUserInfo(url)};
    }

    if (endsWith(entry, u".htm") || endsWith(entry, u".html") ||
        !endsWithAny(entry, MAP_ENTRY_ENDS)) {
        std::u16string url = concat({HTTP_SCHEME, entry});
        return {url, withoutUserInfo(url)};
    }
    // A map entry that already holds a full http address is used as it stands, without credentials
    // or request string.
    if (!startsWith(entry, u".") && !startsWith(entry, u"/") &&
        entry.find(HTTP_SCHEME) != std::u16string_view::npos) {
        const std::u16string url(entry);
        return {url, withoutUserInfo(url)};
    }

    // The map request rows: host part, then entry and request string.
    std::u16string_view host;
    std::u16string_view joint;
    if (startsWith(entry, u".") || startsWith(entry, u"/")) {
        host = startsWith(A, HTTP_SCHEME) ? A.substr(HTTP_SCHEME.size()) : A;
        joint = startsWith(entry, u".") ? u"/" : u"";
    }
    const std::u16string user = userInformation();
    return {concat({HTTP_SCHEME, user, host, joint, entry, request}),
            withoutUserInfo(concat({HTTP_SCHEME, host, joint, entry, shown}))};
}

void URLManager::appendParamString(RequestURL& url, std::u16string_view scheme,
                                   std::u16string_view param, std::u16string_view paramDisplay) {
    // The test is on param alone: when it is empty, paramDisplay is dropped too.
    if (param.empty() || scheme == FILE_SCHEME) {
        return;
    }
    url.url += param;
    url.printURL += paramDisplay;
}

bool URLManager::isRequestedEntry(std::u16string_view entry) {
    return endsWithAny(trimmed(entry), REQUESTED_ENDS);
}

std::shared_ptr<RequestHistory> URLManager::addHistory(const MRLInformation& mrl) {
    auto entry = std::make_shared<RequestHistory>(mrl);
    const mcutil::MutexLock held(m_mutex);
    // With five entries and m_present at 1, keep is 2: entries 2 to 4 go and the new one lands at
    // index 2. On an empty list nothing is erased.
    const auto keep = static_cast<std::size_t>(m_present) + 1;
    if (keep < m_history.size()) {
        m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(keep), m_history.end());
    }
    m_history.push_back(entry);
    m_present = static_cast<int>(m_history.size()) - 1;
    return entry;
}

std::shared_ptr<RequestHistory> URLManager::getPrevious() {
    const mcutil::MutexLock held(m_mutex);
    const int i = m_present - 1;
    if (i < 0 || i >= static_cast<int>(m_history.size())) {
        return nullptr;
    }
    // Moves only after the range check, so a call at the first entry returns none and keeps the
    // position.
    m_present = i;
    return m_history[static_cast<std::size_t>(i)];
}

std::shared_ptr<RequestHistory> URLManager::getNext() {
    const mcutil::MutexLock held(m_mutex);
    const int i = m_present + 1;
    if (i < 0 || i >= static_cast<int>(m_history.size())) {
        return nullptr;
    }
    m_present = i;
    return m_history[static_cast<std::size_t>(i)];
}

std::shared_ptr<RequestHistory> URLManager::getPresent() const {
    const mcutil::MutexLock held(m_mutex);
    if (m_present < 0 || m_present >= static_cast<int>(m_history.size())) {
        return nullptr;
    }
    return m_history[static_cast<std::size_t>(m_present)];
}

std::shared_ptr<RequestHistory> URLManager::getList(int index) const {
    const mcutil::MutexLock held(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_history.size())) {
        return nullptr;
    }
    return m_history[static_cast<std::size_t>(index)];
}

// This and size() lock separately, so another thread may change the list between the two calls;
// getList checks its index for itself.
int URLManager::getPresentIndex() const {
    const mcutil::MutexLock held(m_mutex);
    return m_present;
}

int URLManager::size() const {
    const mcutil::MutexLock held(m_mutex);
    return static_cast<int>(m_history.size());
}

// Leaves m_present as it was; the range checks return none on the empty list, and the next
// addHistory sets the index again.
void URLManager::reset() {
    const mcutil::MutexLock held(m_mutex);
    m_history.clear();
}

// An ordinary method: the object stays usable, and the next addHistory starts again at index 0.
// Entries a caller still holds live on through their shared pointers.
void URLManager::destructor() {
    const mcutil::MutexLock held(m_mutex);
    m_history.clear();
    m_history.shrink_to_fit();
    m_present = 0;
}

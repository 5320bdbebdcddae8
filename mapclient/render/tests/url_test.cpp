#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "render/URLManager.h"

namespace {

constexpr std::u16string_view REQ =
    u"?req=drawing&bl=139.5%2C35.5&tr=140.0%2C36.0&cw=549&ch=344&unit=D%2FWGS84";

std::string narrow(std::u16string_view s) {
    return {s.begin(), s.end()};
}

URLManager::Settings settings(std::u16string appPath, std::u16string separator, bool embedded) {
    URLManager::Settings s;
    s.appPath = std::move(appPath);
    s.fileSeparator = std::move(separator);
    s.embedded = embedded;
    return s;
}

URLManager::Settings withCredentials(URLManager::Settings s,
                                     std::optional<URLManager::Credentials> c) {
    s.credentials = [c] { return c; };
    return s;
}

struct UrlCase {
    const char* what;
    std::u16string scheme;
    std::u16string entry;
    URLManager::Settings settings;
    std::u16string expected;
};

TEST(URLManagerURL, EachSchemeAndEntryFormGivesItsURL) {
    const std::u16string req(REQ);
    const UrlCase cases[] = {
        {"file entry as it is", u"file://", u"file:///data/a.ovsd", settings(u"/app", u"/", false),
         u"file:///data/a.ovsd"},
        {"file, rooted, embedded", u"file://", u"/maps/a.ovsd",
         settings(u"http://host/app", u"/", true), u"http://host/app/maps/a.ovsd"},
        {"file, rooted, standalone", u"file://", u"/maps/a.ovsd",
         settings(u"C:\\app", u"\\", false), u"file:///C:\\app/maps/a.ovsd"},
        {"file, relative, embedded", u"file://", u"maps/a.ovsd",
         settings(u"http://host/app", u"/", true), u"http://host/app/maps/a.ovsd"},
        {"file, relative, standalone", u"file://", u"maps\\a.ovsd",
         settings(u"C:\\app", u"\\", false), u"file:///C:\\app\\maps\\a.ovsd"},
        {"file, POSIX folder, no doubled slash", u"file://", u"maps/a.ovsd",
         settings(u"/home/u/app", u"/", false), u"file:///home/u/app/maps/a.ovsd"},
        {"html page", u"http://", u"srv/index.html", settings(u"http://host/app", u"/", true),
         u"http://srv/index.html"},
        {"htm page, even with a map name inside", u"http://", u"srv/a.ovsd.htm",
         settings(u"", u"/", false), u"http://srv/a.ovsd.htm"},
        {"map entry from the page folder", u"http://", u"./maps/a.ovsd",
         settings(u"http://host/app", u"/", true), u"http://host/app/./maps/a.ovsd" + req},
        {"map service under the page's host", u"http://", u"/cgi/BaseMap",
         settings(u"http://host/app", u"/", true), u"http://host/app/cgi/BaseMap" + req},
        {"map entry holding a full address", u"http://", u"srv/get?u=http://a/b.ovsd",
         settings(u"", u"/", false), u"srv/get?u=http://a/b.ovsd"},
        {"map document", u"http://", u"srv/maps/base.ovsd", settings(u"", u"/", false),
         u"http://srv/maps/base.ovsd" + req},
        {"map archive service", u"http://", u"srv/maps/base_ovsa", settings(u"", u"/", false),
         u"http://srv/maps/base_ovsa" + req},
        {"zip archive takes no request", u"http://", u"srv/maps/a.zip", settings(u"", u"/", false),
         u"http://srv/maps/a.zip"},
        {"other entry", u"http://", u"srv/maps/a.xml", settings(u"", u"/", false),
         u"http://srv/maps/a.xml"},
    };
    for (const UrlCase& c : cases) {
        const URLManager manager(c.settings);
        const URLManager::RequestURL got = manager.getURLString(c.scheme, c.entry, REQ);
        EXPECT_EQ(narrow(got.url), narrow(c.expected)) << c.what;
        EXPECT_EQ(narrow(got.printURL), narrow(c.expected)) << c.what;
    }
}

TEST(URLManagerURL, CredentialsAreEncodedIntoMapRequestsAndNeverShown) {
    const std::u16string req(REQ);
    const URLManager manager(withCredentials(settings(u"http://host/app", u"/", true),
                                             URLManager::Credentials{"u@x", "p:w/\xC3\xA4 #"}));
    const std::u16string user = u"u%40x:p%3Aw%2F%C3%A4%20%23@";
    struct Case {
        std::u16string entry, url, print;
    };
    const Case cases[] = {
        {u"srv/maps/base.ovsd", u"http://" + user + u"srv/maps/base.ovsd" + req,
         u"http://srv/maps/base.ovsd" + req},
        {u"./m.ovsd", u"http://" + user + u"host/app/./m.ovsd" + req,
         u"http://host/app/./m.ovsd" + req},
        {u"/cgi/BaseMap", u"http://" + user + u"host/app/cgi/BaseMap" + req,
         u"http://host/app/cgi/BaseMap" + req},
        // Pages and other entries are not map requests and carry no credentials.
        {u"srv/help.html", u"http://srv/help.html", u"http://srv/help.html"},
        {u"srv/a.zip", u"http://srv/a.zip", u"http://srv/a.zip"},
        // A user part written into the MRL entry itself is kept out of the print URL too.
        {u"bob:secret@srv/a.ovsd", u"http://" + user + u"bob:secret@srv/a.ovsd" + req,
         u"http://srv/a.ovsd" + req},
        {u"bob:secret@srv/a.xml", u"http://bob:secret@srv/a.xml", u"http://srv/a.xml"},
    };
    for (const Case& c : cases) {
        const URLManager::RequestURL got = manager.getURLString(u"http://", c.entry, REQ);
        EXPECT_EQ(narrow(got.url), narrow(c.url)) << narrow(c.entry);
        EXPECT_EQ(narrow(got.printURL), narrow(c.print)) << narrow(c.entry);
    }
}

TEST(URLManagerURL, AuthenticationOffAddsNoUserPartAndAnAtSignAfterTheHostStays) {
    const URLManager manager(withCredentials(settings(u"", u"/", false), std::nullopt));
    EXPECT_EQ(narrow(manager.getURLString(u"http://", u"srv/a.ovsd", u"?q").url),
              "http://srv/a.ovsd?q");
    for (std::u16string_view entry : {u"srv/a.ovsd", u"srv/x@y/a.ovsd"}) {
        const URLManager::RequestURL got = manager.getURLString(u"http://", entry, u"?to=a@b");
        EXPECT_EQ(narrow(got.printURL), narrow(got.url)) << narrow(entry);
    }
}

TEST(URLManagerURL, QueryPasswordIsSentButShownMasked) {
    const URLManager manager(settings(u"", u"/", false));
    URLManager::RequestURL got =
        manager.getURLString(u"http://", u"srv/q.ovsd", u"?req=query.Find&bl=0.0&pw=abc",
                             u"?req=query.Find&bl=0.0&pw=***");
    URLManager::appendParamString(got, u"http://", u"&key=s3", u"&key=**");
    EXPECT_EQ(narrow(got.url), "http://srv/q.ovsd?req=query.Find&bl=0.0&pw=abc&key=s3");
    EXPECT_EQ(narrow(got.printURL), "http://srv/q.ovsd?req=query.Find&bl=0.0&pw=***&key=**");
}

TEST(URLManagerURL, ParameterStringIsLeftOffFileURLsAndWhenEmpty) {
    URLManager::RequestURL file{u"file:///a.ovsd", u"file:///a.ovsd"};
    URLManager::appendParamString(file, u"file://", u"&a=1", u"&a=1");
    EXPECT_EQ(narrow(file.url), "file:///a.ovsd");
    EXPECT_EQ(narrow(file.printURL), "file:///a.ovsd");
    URLManager::RequestURL http{u"http://a.ovsd?q", u"http://a.ovsd?q"};
    URLManager::appendParamString(http, u"http://", u"", u"");
    EXPECT_EQ(narrow(http.url), "http://a.ovsd?q");
}

TEST(URLManagerURL, OnlyMapDocumentsAndArchivesAreRequested) {
    const std::pair<std::u16string, bool> cases[] = {
        {u"srv/a.ovsa", true}, {u"srv/a.zip", true},    {u"srv/a.ovsd", true},
        {u"srv/a_ovsd", true}, {u"srv/a_ovsa", true},   {u" srv/a.ovsd \t", true},
        {u"srv/a.xml", false}, {u"srv/BaseMap", false}, {u"srv/a.html", false},
        {u"", false},          {u"srv/a.OVSD", false},
    };
    for (const auto& [entry, requested] : cases) {
        EXPECT_EQ(URLManager::isRequestedEntry(entry), requested) << narrow(entry);
    }
}

}  // namespace

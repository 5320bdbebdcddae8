#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QUrl>

#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/HtmlPageHost.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

namespace {

namespace fs = std::filesystem;

const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>map</title></head><body>
<param name="url1" value="outside">
<object type="application/x-other"><param name="url1" value="other object"></object>
<OBJECT TYPE=" Application/X-Orvessa " codebase="classes/" width="600" height="400">
  <PARAM NAME="URL1" VALUE="http://maps.example/a?x=1&amp;y=2">
  <param name="url1" value="second of the same name">
  <div><param name="Common" value="D/WGS84,135.0,35.0,136.0,36.0"></div>
  <param name="ButtonLabel" value="地図を開く">
  <param name="User" value="">
  <param name="popup">
</OBJECT>
</body></html>)";

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const mcutil::MapException& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(HtmlPageHost, ParametersOfTheClientObject) {
    const HtmlPageHost host("http://www.example.com/maps/index.html", kPage);
    EXPECT_EQ(host.getParameter("url1"), "http://maps.example/a?x=1&y=2");
    EXPECT_EQ(host.getParameter("Url1"), host.getParameter("url1"));
    EXPECT_EQ(host.getParameter("Common"), "D/WGS84,135.0,35.0,136.0,36.0");
    EXPECT_EQ(host.getParameter("ButtonLabel"), "地図を開く");
    EXPECT_EQ(host.getParameter("User"), "");
    EXPECT_EQ(host.getParameter("popup"), "");
    EXPECT_EQ(host.getParameter("url2"), std::nullopt);
    EXPECT_EQ(host.getDocumentBase(), "http://www.example.com/maps/index.html");
    EXPECT_EQ(host.getCodeBase(), "http://www.example.com/maps/classes/");
}

TEST(HtmlPageHost, ShiftJisPageAndDefaultCodeBase) {
    const std::string page = "<html><head><meta charset=\"Shift_JIS\"></head><body>"
                             "<object type=\"application/x-orvessa\"><param name=\"ButtonLabel\" value=\"" +
                             mcutil::encodeShiftJis(u"東京の地図") + "\"></object></body></html>";
    const HtmlPageHost host("http://host/dir/page.html", page);
    EXPECT_EQ(host.getParameter("ButtonLabel"), "東京の地図");
    EXPECT_EQ(host.getCodeBase(), "http://host/dir/");
}

TEST(HtmlPageHost, PageWithoutClientObjectIsRefused) {
    EXPECT_EQ(messageOf([] { HtmlPageHost("http://h/p.html", "<object type='text/plain'></object>"); }),
              "The host page has no object of type application/x-orvessa");
}

// Deeply nested elements once made the parser keep a copy of its element
// stack per parse error: 20000 nested "div" tags, a page of 100 KB, took
// gigabytes, and a page of 4 MiB took its time with the square of the depth.
std::string nestedPage(std::size_t depth) {
    std::string page = "<object type=\"application/x-orvessa\">";
    for (std::size_t i = 0; i < depth; ++i) page += "<div>";
    return page + "<param name=\"url1\" value=\"deep\">";
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(HtmlPageHost, HugeMemoryForDeeplyNestedPage) {
    const std::string page = nestedPage(9990);
    const long before = peakKilobytes();
    const HtmlPageHost host("http://h/p.html", page);
    EXPECT_EQ(host.getParameter("url1"), "deep");
    // The tree of ten thousand elements takes a few megabytes.
    EXPECT_LT(peakKilobytes() - before, 100 * 1024);
}

TEST(HtmlPageHost, HangOnPageWithTooManyTags) {
    EXPECT_EQ(messageOf([] { HtmlPageHost("http://h/p.html", nestedPage(10000)); }),
              "The host page has more than 10000 tags");
}

// The parser compares each attribute with all before it in its tag: a page of
// 4 MiB holding one tag of 600000 attributes took it over twenty minutes.
std::string objectWithAttributes(std::string_view quoted, std::size_t count) {
    std::string page = "<object type=\"application/x-orvessa\" title=" + std::string(quoted);
    for (std::size_t i = 1; i < count; ++i) page += " a" + std::to_string(i);
    return page + "><param name=\"url1\" value=\"x\"></object>";
}

TEST(HtmlPageHost, HangOnTagWithTooManyAttributes) {
    EXPECT_EQ(HtmlPageHost("http://h/p.html", objectWithAttributes("'> <'", 999)).getParameter("url1"), "x");
    EXPECT_EQ(HtmlPageHost("http://h/p.html", objectWithAttributes("x", 999)).getParameter("url1"), "x");
    // A ">" inside a quoted value does not end the tag.
    for (const char* quoted : {"\"> <\"", "'>'", "x"})
        EXPECT_EQ(messageOf([&] { HtmlPageHost("http://h/p.html", objectWithAttributes(quoted, 1000)); }),
                  "The host page has a tag of more than 1000 attributes")
            << quoted;
}

TEST(HtmlPageHost, ReadsAPageFile) {
    const fs::path folder = fs::temp_directory_path() / ("hostpage-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "page.html";
    std::ofstream(path) << kPage;
    for (const std::string& address : {path.string(), QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString()}) {
        const auto host = HtmlPageHost::open(address);
        EXPECT_EQ(host->getParameter("url1"), "http://maps.example/a?x=1&y=2") << address;
        EXPECT_EQ(host->getDocumentBase(), "file://" + path.string()) << address;
        EXPECT_EQ(host->getCodeBase(), "file://" + (folder / "classes/").string()) << address;
    }
    EXPECT_EQ(messageOf([&] { HtmlPageHost::open((folder / "none.html").string()); }).rfind("Can't read the host page ", 0), 0u);
    EXPECT_EQ(messageOf([] { HtmlPageHost::open("ftp://h/page.html"); }),
              "A host page is read from a file or an http or https address");
    fs::remove_all(folder);
}

TEST(HtmlPageHost, FetchesAPageOverHttp) {
    httplib::Server server;
    server.Get("/maps/page.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<object type='application/x-orvessa'><param name='User' value='" +
                                 mcutil::encodeShiftJis(u"山田") + "'></object>",
                             "text/html; charset=Shift_JIS");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    const auto host = HtmlPageHost::open(base + "/maps/page.html");
    EXPECT_EQ(host->getParameter("User"), "山田");
    EXPECT_EQ(host->getDocumentBase(), base + "/maps/page.html");
    EXPECT_EQ(host->getCodeBase(), base + "/maps/");
    const std::string missing = messageOf([&] { HtmlPageHost::open(base + "/missing.html"); });
    EXPECT_EQ(missing.rfind("Can't read the host page " + base + "/missing.html: ", 0), 0u) << missing;

    server.stop();
    serving.join();
}

TEST(HtmlPageHost, OpensOnlyHttpAndHttpsAddresses) {
    std::vector<std::string> opened;
    bool answer = true;
    HtmlPageHost host("http://h/p.html", kPage, {}, [&](const QUrl& url) {
        opened.push_back(url.toString().toStdString());
        return answer;
    });
    host.showDocument("http://maps.example/help.html");
    host.showDocument(" HTTPS://maps.example/about ");
    EXPECT_EQ(opened, (std::vector<std::string>{"http://maps.example/help.html", "https://maps.example/about"}));

    const std::pair<const char*, const char*> refused[] = {
        {"javascript:alert(1)", "Invalid address"},
        {"file:///etc/passwd", "Invalid address"},
        {"ftp://user:secret@files.example/x", "Only http and https addresses are opened: ftp://files.example/x"},
        {"mailto:a@b.example", "Invalid address"},
        {"not an address", "Invalid address"},
        {"", "Invalid address"},
    };
    for (const auto& [address, message] : refused) {
        // A copy for the lambda: clang 14 cannot capture a structured binding.
        const char* const shown = address;
        EXPECT_EQ(messageOf([&] { host.showDocument(shown); }), message) << address;
    }
    answer = false;
    EXPECT_EQ(messageOf([&] { host.showDocument("http://user:secret@maps.example/"); }), "Can't open http://maps.example/");
    EXPECT_EQ(opened.size(), 3u);
}

// The desktop's opener gets the address from the page as its one argument:
// characters that a shell would act on reach it as they are, and nothing
// runs them.
TEST(HtmlPageHost, TheDesktopsOpenerGetsTheAddressAsItsOneArgument) {
    const fs::path dir = fs::temp_directory_path() / ("opener-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path opener = dir / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                             "mv \"$0.tmp\" \"$0.args\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
    const fs::path before = fs::current_path();
    fs::current_path(dir);

    HtmlPageHost host("http://h/p.html", kPage);
    const std::string address = "http://maps.example/help.html?q=a;touch+pwned&x=$(touch+pwned)'x'";
    host.showDocument(address);
    const fs::path args = dir / "xdg-open.args";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(args) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(args);
    const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received, address + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    fs::current_path(before);
    setenv("PATH", path.c_str(), 1);
    fs::remove_all(dir);
}

}  // namespace

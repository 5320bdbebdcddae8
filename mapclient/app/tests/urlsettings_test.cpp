#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AppPreference.h"
#include "app/Main.h"
#include "app/RequestURLSettings.h"

namespace {

std::string narrow(std::u16string_view s) {
    return {s.begin(), s.end()};
}

TEST(RequestURLSettings, URLsFollowTheStartUpValuesAndTheAuthenticationPreference) {
    Main::IsEmbedded = true;
    Main::app_path = "http://host/app";
    Main::FSP = "/";
    Main::prefer = std::make_unique<AppPreference>(true, Main::app_path, nullptr, nullptr);
    const URLManager manager(makeURLSettings());

    EXPECT_EQ(narrow(manager.getURLString(u"file://", u"maps/a.ovsd", u"?q").url),
              "http://host/app/maps/a.ovsd");
    EXPECT_EQ(narrow(manager.getURLString(u"http://", u"./a.ovsd", u"?q").url),
              "http://host/app/./a.ovsd?q");

    // Changed preferences apply to the next URL.
    Main::prefer->setUseHTTPAuthentication(true);
    Main::prefer->setUsername("me");
    Main::prefer->setPassword("p@ss");
    const URLManager::RequestURL got = manager.getURLString(u"http://", u"./a.ovsd", u"?q");
    EXPECT_EQ(narrow(got.url), "http://me:p%40ss@host/app/./a.ovsd?q");
    EXPECT_EQ(narrow(got.printURL), "http://host/app/./a.ovsd?q");

    Main::prefer->setUseHTTPAuthentication(false);
    EXPECT_EQ(narrow(manager.getURLString(u"http://", u"./a.ovsd", u"?q").url),
              "http://host/app/./a.ovsd?q");
    Main::prefer.reset();
}

}  // namespace

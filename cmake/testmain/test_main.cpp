// main() of every test executable. It gives tests the environment they need
// whether they run under CTest or by hand: Qt's offscreen platform and a
// private, writable cache and config folder, so that fontconfig and the
// programs' settings never touch the user's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_env.h"

#ifdef SUITE_TEST_WITH_QAPPLICATION
#include <QApplication>
#endif

extern "C" {
// Allocations that system libraries keep for the life of the process.
const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }
const char* __ubsan_default_options() { return "print_stacktrace=1"; }
}

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("suite-test-home-" + std::to_string(suite_test::processId()));
    fs::create_directories(home / "cache");
    fs::create_directories(home / "config");
    fs::create_directories(home / "data");
    suite_test::setEnv("QT_QPA_PLATFORM", "offscreen", false);
    suite_test::setEnv("XDG_CACHE_HOME", (home / "cache").string(), false);
    suite_test::setEnv("XDG_CONFIG_HOME", (home / "config").string(), false);
    suite_test::setEnv("XDG_DATA_HOME", (home / "data").string(), false);

    ::testing::InitGoogleMock(&argc, argv);
#ifdef SUITE_TEST_WITH_QAPPLICATION
    QApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return result;
}

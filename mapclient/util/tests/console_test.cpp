/*
 * Checks where Console sends a line: to standard output by default, to a stream, to a callable, or
 * nowhere. Whole outputs are compared, so a missing or doubled newline shows.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "util/Console.h"

namespace {

TEST(Console, LinesGoWhereTheSinkSays) {
    testing::internal::CaptureStdout();
    mcutil::Console().line("unit = M/WGS84");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unit = M/WGS84\n");

    std::ostringstream out;
    const mcutil::Console toStream = mcutil::Console::to(out);
    // The copy shares the stream, so both lines land in out in call order.
    const mcutil::Console copy = toStream;
    toStream.line("bl = 1.0,2.0");
    copy.line("");
    EXPECT_EQ(out.str(), "bl = 1.0,2.0\n\n");

    std::vector<std::string> lines;
    // The callable gets the text without a newline.
    const mcutil::Console collect([&lines](std::string_view text) { lines.emplace_back(text); });
    collect.line("a");
    collect.line("b");
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));

    testing::internal::CaptureStdout();
    mcutil::Console::none().line("dropped");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

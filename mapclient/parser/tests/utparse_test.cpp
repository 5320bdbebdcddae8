/*
 * Checks that UTParse::getTimeLagAsSec gives the second time minus the first in fractional
 * seconds, positive across an hour change and negative when swapped.
 */
#include "parser/UTParse.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(UTParse, TimeLag) {
    using namespace std::chrono;
    const system_clock::time_point t1 = sys_days{2026y / 12 / 22} + 10h + 59min + 59s + 500ms;
    const system_clock::time_point t2 = sys_days{2026y / 12 / 22} + 11h + 250ms;
    EXPECT_DOUBLE_EQ(UTParse::getTimeLagAsSec(t1, t2), 0.75);
    EXPECT_DOUBLE_EQ(UTParse::getTimeLagAsSec(t2, t1), -0.75);
}

}  // namespace

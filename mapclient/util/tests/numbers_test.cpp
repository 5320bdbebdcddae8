/*
 * Pins down the conversion of doubles to 32-bit integers and of floating-point numbers to decimal
 * text. Tables fix the edge cases, and a random run checks that the text reads back to the same
 * double. In the tables, finite nonzero magnitudes from 0.001 to below 1e7 are written plainly and
 * others with an exponent, with at least one digit after the point.
 */
#include "util/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace {

// A plain cast is undefined for NaN and for values out of range, so these need defined results.
// -2147483648.9 truncates to exactly INT32_MIN, while 2147483648.0 is one above INT32_MAX and
// clamps.
TEST(ToInt, TruncatesTowardZeroClampsAndMapsNaNToZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        int32_t out;
    } cases[] = {
        {0.0, 0},
        {1.9, 1},
        {-1.9, -1},
        {-0.5, 0},
        {2147483646.7, 2147483646},
        {2147483647.0, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {1e300, INT32_MAX},
        {inf, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {-inf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(mcutil::toInt(c.in), c.out) << c.in;
}

TEST(DecimalString, DoubleFormsTable) {
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {-0.5, "-0.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {123.456, "123.456"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.001, "0.001"},
        {0.00099, "9.9E-4"},
        {1e-4, "1.0E-4"},
        {9999999.0, "9999999.0"},
        {9999999.5, "9999999.5"},
        {1e7, "1.0E7"},
        {1.5e7, "1.5E7"},
        {-1.5e7, "-1.5E7"},
        {1.2345e10, "1.2345E10"},
        {139.8333333333333, "139.8333333333333"},
        {-2.5e-10, "-2.5E-10"},
        {5e-324, "5.0E-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    // Comparing text tells "-0.0" from "0.0", which are equal as doubles, and lets NaN have a row.
    for (const auto& c : cases) EXPECT_EQ(mcutil::toDecimalString(c.in), c.out) << c.out;
}

// A float must keep its own shortest digits: 0.1f widened to double first would come out as
// 0.10000000149011612.
TEST(DecimalString, FloatFormsTable) {
    const struct {
        float in;
        const char* out;
    } cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1.0"},
        {0.3f, "0.3"},
        {16777216.0f, "1.6777216E7"},
        {1e-4f, "1.0E-4"},
        {-2.75f, "-2.75"},
        {123456.79f, "123456.79"},
    };
    for (const auto& c : cases) EXPECT_EQ(mcutil::toDecimalString(c.in), c.out) << c.out;
}

TEST(DecimalString, ReadsBackExactlyOnRandomValues) {
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        const uint64_t u = bits(rng);
        double v;
        static_assert(sizeof v == sizeof u);
        // Copying the bits reaches very large, very small and subnormal values; a conversion from
        // u would give only whole numbers.
        std::memcpy(&v, &u, sizeof v);
        // NaN never equals itself and "Infinity" has no point, so either would fail the checks
        // below.
        if (!std::isfinite(v)) continue;
        const std::string s = mcutil::toDecimalString(v);
        EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
        EXPECT_NE(s.find('.'), std::string::npos) << s;
    }
}

TEST(DecimalString, Utf16MatchesNarrowForm) {
    EXPECT_EQ(mcutil::toDecimalU16(1.5e7), u"1.5E7");
    EXPECT_EQ(mcutil::toDecimalU16(0.1f), u"0.1");
}

}  // namespace

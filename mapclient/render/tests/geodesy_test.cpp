/*
 * Checks map projection and datum conversion against known coordinates, round trips and series
 * fractions. Text such as "M/J-9" is split into unit, projection and zone by parseSystem, and toXY
 * uses the parts to turn a longitude and latitude in degrees into plane coordinates. The
 * lower-level steps (tmtoxy, tmtoll, conv_datum, phi1) are tested on their own and take radians.
 * Problems are written to a console, which the tests replace with a string stream to compare the
 * exact text.
 */
#include "render/ovsClGeodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

constexpr double kPi = 3.141592653589793;
// toXY, getZone and getOrigin take degrees, while the projection and datum functions take radians,
// so their arguments pass through here.
double rad(double deg) { return deg * kPi / 180.0; }

TEST(Geodesy, TablesAndSimpleHelpers) {
    const ovsClGeodesy g;
    EXPECT_EQ(g.geo_wgs84, (ovsClGeodesy::Ellipsoid{6378137.0, 6356752.31424518, 0, 0, 0}));
    EXPECT_EQ(g.geo_tokyo_datum[0], std::nextafter(6377397.155, 1e9));  // one ulp above
    EXPECT_EQ(g.geo_tokyo_datum[1], 6356078.96283244);
    // Origins are (longitude, latitude) in degrees: 466200 / 3600 = 129.5 and 503400 / 3600 =
    // 139.8333.
    EXPECT_EQ(g.getOrigin(1), (ovsClGeodesy::Pair{466200 / 3600.0, 33.0}));
    EXPECT_EQ(g.getOrigin(9), (ovsClGeodesy::Pair{503400 / 3600.0, 36.0}));
    EXPECT_EQ(g.getOrigin(19), (ovsClGeodesy::Pair{154.0, 26.0}));
    // Zone numbers outside 1 to 19 are clamped to the nearer end instead of failing.
    EXPECT_EQ(g.getOrigin(0), g.getOrigin(1));
    EXPECT_EQ(g.getOrigin(25), g.getOrigin(19));
    // The arguments are two corners, x before y: (0 + 4) / 2 = 2 and (10 + 20) / 2 = 15.
    EXPECT_EQ(g.getCenter(0, 10, 4, 20), (ovsClGeodesy::Pair{2, 15}));
    EXPECT_EQ(g.distance(0, 0, 3, 4), 5.0);
}

// A point far from every origin, such as (200, 0), still gets a zone, and a tie goes to the lower
// number.
TEST(Geodesy, ZoneChoice) {
    const ovsClGeodesy g;
    const struct {
        double lon, lat;
        int zone;
    } cases[] = {
        {139.7671, 35.6812, 9},
        {135.5, 34.7, 6},
        {129.5, 33.0, 1},
        {154.0, 26.0, 19},
        {200.0, 0.0, 19},
    };
    // Exactly halfway between zone 1 (466200") and zone 2 (471600") on their common latitude.
    EXPECT_EQ(g.getZone({(466200 + 471600) / 2 / 3600.0, 33.0}), 1);
    for (const auto& c : cases) EXPECT_EQ(g.getZone({c.lon, c.lat}), c.zone) << c.lon << ',' << c.lat;
}

TEST(Geodesy, ToXYZoneNineOriginShiftAndUnits) {
    std::ostringstream log;
    const ovsClGeodesy g(mcutil::Console::to(log));
    // This is the origin of zone 9 itself. A projection alone would give about (0, 0), so the few
    // hundred metres expected below come from the datum shift.
    const ovsClGeodesy::Pair p{139.8333333333333, 36.0};
    const auto m = g.toXY("M/J-9", p);
    EXPECT_NEAR(m[0], 298.7308, 1e-4);
    EXPECT_NEAR(m[1], -360.1199, 1e-4);
    const auto km = g.toXY("KM/J-9", p);
    EXPECT_DOUBLE_EQ(km[0], m[0] / 1000.0);
    EXPECT_DOUBLE_EQ(km[1], m[1] / 1000.0);
    // The result in metres is divided by the size of the unit, 0.001 for millimetres; the system
    // string is read without regard to case.
    const auto mm = g.toXY("mm/j-9", p);
    EXPECT_DOUBLE_EQ(mm[0], m[0] / 0.001);
    EXPECT_EQ(g.toXY("//M//J--9/extra", p), m);  // empty pieces skipped, the rest ignored
    EXPECT_EQ(log.str(), "");
}

// Only an unknown unit yields NaN. An unknown projection or a string that cannot be parsed hands
// the input point back unchanged, so a caller can notice these only through the log.
TEST(Geodesy, ToXYFailuresAndTheirDiagnostics) {
    const ovsClGeodesy::Pair p{139.8, 36.0};
    const struct {
        const char* system;
        bool nan;
        const char* log;
    } cases[] = {
        {"M/X-9", false, "unknown projection : x\n"},
        {"FT/J-9", true, "unit is not available : ft\n"},
        {"M/J-nine", false, "fail to parse system string : M/J-nine\nfail to parse system : M/J-nine\n"},
        {"M", false, "fail to parse system string : M\nfail to parse system : M\n"},
        {"M/J", false, "fail to parse system string : M/J\nfail to parse system : M/J\n"},
        {"", false, "fail to parse system string : \nfail to parse system : \n"},
    };
    for (const auto& c : cases) {
        std::ostringstream log;
        const ovsClGeodesy g(mcutil::Console::to(log));
        const auto r = g.toXY(c.system, p);
        if (c.nan) {
            // NaN is not equal to itself, so this case cannot be checked by comparing pairs.
            EXPECT_TRUE(std::isnan(r[0]) && std::isnan(r[1])) << c.system;
        } else {
            EXPECT_EQ(r, p) << c.system;
        }
        // A parse failure is reported twice, with the string as given, whereas unit and projection
        // names appear in lower case.
        EXPECT_EQ(log.str(), c.log) << c.system;
    }
}

TEST(Geodesy, ParseSystem) {
    std::ostringstream log;
    const ovsClGeodesy g(mcutil::Console::to(log));
    const auto s = g.parseSystem("KM/J-12");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->unit, "km");
    EXPECT_EQ(s->projection, "j");
    // The zone is kept as text, although parsing already rejects one that does not fit an integer.
    EXPECT_EQ(s->zone, "12");
    EXPECT_FALSE(g.parseSystem("M/J-99999999999"));  // beyond the integer range
    // A zone outside 1..19 is clamped by getOrigin, as for zone 0.
    EXPECT_EQ(g.toXY("M/J-0", {129.5, 33.0}), g.toXY("M/J-1", {129.5, 33.0}));
}

TEST(Geodesy, ProjectionRoundTripAndOrigin) {
    const ovsClGeodesy g;
    const ovsClGeodesy::Pair bessel{g.geo_tokyo_datum[0], g.geo_tokyo_datum[1]};
    const ovsClGeodesy::Pair origin{rad(139.8333333333333), rad(36.0)};
    // The origin must land on the offsets handed in, here 100 and 200.
    const auto o = g.tmtoxy(origin, origin, 0.9999, 100.0, 200.0, bessel);
    EXPECT_NEAR(o[0], 100.0, 1e-9);
    EXPECT_NEAR(o[1], 200.0, 1e-9);
    // One point lies south-east of the origin and one north-west, so both signs of each difference
    // are covered. tmtoll undoes tmtoxy only when origin, scale, offsets and ellipsoid are the
    // same in both calls.
    for (const auto& ll : {ovsClGeodesy::Pair{rad(140.5), rad(35.2)}, ovsClGeodesy::Pair{rad(139.0), rad(37.1)}}) {
        const auto xy = g.tmtoxy(ll, origin, 0.9999, 0, 0, bessel);
        const auto back = g.tmtoll(xy, origin, 0.9999, 0, 0, bessel);
        EXPECT_NEAR(back[0], ll[0], 1e-9);
        EXPECT_NEAR(back[1], ll[1], 1e-9);
    }
    // One degree of latitude near 36 N is about 111 km on the meridian.
    const auto north = g.tmtoxy({origin[0], rad(37.0)}, origin, 1.0, 0, 0, bessel);
    // Index 1 is the northward coordinate. Scale 1.0 keeps the true length; 0.9999 would shorten
    // it by about 11 m.
    EXPECT_NEAR(north[1], 110950, 100);
}

TEST(Geodesy, DatumChange) {
    const ovsClGeodesy g;
    const ovsClGeodesy::Pair wgs{g.geo_wgs84[0], g.geo_wgs84[1]};
    ovsClGeodesy::Triple out{};
    const ovsClGeodesy::Triple pos{rad(139.7), rad(35.6), 0.0};
    // With equal ellipsoids and no shift the conversion must return its input: angles within 1e-10
    // rad, height within a millimetre.
    EXPECT_TRUE(g.conv_datum(wgs, pos, {0, 0, 0}, wgs, out));
    EXPECT_NEAR(out[0], pos[0], 1e-10);
    EXPECT_NEAR(out[1], pos[1], 1e-10);
    EXPECT_NEAR(out[2], 0.0, 1e-3);
    // West of Greenwich and south of the equator: the quadrant fix of the longitude.
    const ovsClGeodesy::Triple sw{rad(-120.0), rad(-30.0), 50.0};
    EXPECT_TRUE(g.conv_datum(wgs, sw, {0, 0, 0}, wgs, out));
    EXPECT_NEAR(out[0], sw[0], 1e-10);
    EXPECT_NEAR(out[1], sw[1], 1e-10);
    EXPECT_NEAR(out[2], 50.0, 1e-3);
    // On the equator the height comes straight from the radius.
    EXPECT_TRUE(g.conv_datum(wgs, {rad(10), 0.0, 0.0}, {0, 0, 0}, wgs, out));
    EXPECT_EQ(out[1], 0.0);
    EXPECT_NEAR(out[2], 0.0, 1e-6);
}

TEST(Geodesy, MeridianArcCoefficientsAreTheSeriesFractions) {
    const ovsClGeodesy g;
    const double e2 = 0.00667437;
    const auto c = g.const_meridian_arc(e2);
    EXPECT_DOUBLE_EQ(c[0], 1 + 3.0 / 4 * e2 + 45.0 / 64 * e2 * e2 + 175.0 / 256 * std::pow(e2, 3) +
                               11025.0 / 16384 * std::pow(e2, 4) + 43659.0 / 65536 * std::pow(e2, 5));
    // Index 5 starts at the fifth power of e2, so it has a single term, while index 0 sums all
    // powers up to the fifth.
    EXPECT_DOUBLE_EQ(c[5], 693.0 / 131072 * std::pow(e2, 5));
    // phi1 inverts the arc: the footpoint of the arc length at 35 degrees is 35 degrees.
    const double a = g.geo_tokyo_datum[0], b = g.geo_tokyo_datum[1];
    const double be2 = (a * a - b * b) / (a * a);
    const auto bc = g.const_meridian_arc(be2);
    // The arc and its inverse must use the same a, be2 and coefficients, otherwise the latitude
    // does not come back.
    const double s = g.meridian_arc0(a, be2, rad(35.0), bc);
    EXPECT_NEAR(g.phi1(a, be2, 1.0, s, 0.0, bc), rad(35.0), 1e-12);
}

}  // namespace

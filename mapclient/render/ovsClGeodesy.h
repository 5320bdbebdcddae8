#pragma once

#include <array>
#include <optional>
#include <string>

#include "util/Console.h"

// WGS84 longitude and latitude to the Japanese plane rectangular coordinate
// system (19 zones, transverse Mercator on the Bessel ellipsoid of the Tokyo
// datum, scale factor 0.9999), for the scale display. Angles inside are
// radians; toXY, getZone and getOrigin take and give degrees. Holds only
// constants: one object may be used from several threads.
class ovsClGeodesy {
public:
    // a, b, and the shift dx, dy, dz (metres) that takes the datum to WGS84.
    using Ellipsoid = std::array<double, 5>;
    using Pair = std::array<double, 2>;    // (longitude, latitude) or (x, y)
    using Triple = std::array<double, 3>;  // (longitude, latitude, height) or (dx, dy, dz)

    // A coordinate-system text such as "M/J-9" taken apart.
    struct SystemText {
        std::string unit;        // lower case: "m", "km", "mm"
        std::string projection;  // lower case: "j"
        std::string zone;        // a decimal integer
    };

    static constexpr Ellipsoid geo_wgs84{6378137.0, 6356752.31424518, 0.0, 0.0, 0.0};
    // Bessel 1841; a is one unit in the last place above 6377397.155.
    static constexpr Ellipsoid geo_tokyo_datum{6377397.155000001, 6356078.96283244, -128.0, 499.0, 672.0};

    static constexpr double SCALE_FACTOR = 0.9999;
    static constexpr double FALSE_EASTING = 0.0;
    static constexpr double FALSE_NORTHING = 0.0;

    // Zone origins in whole arc-seconds: {latitude, longitude}, zones 1 to 19.
    static constexpr std::array<std::array<int, 2>, 19> ZONE_ORIGINS{{
        {118800, 466200}, {118800, 471600}, {129600, 475800}, {118800, 480600}, {129600, 483600},
        {129600, 489600}, {129600, 493800}, {129600, 498600}, {129600, 503400}, {144000, 507000},
        {158400, 504900}, {158400, 512100}, {158400, 519300}, {93600, 511200},  {93600, 459000},
        {93600, 446400},  {93600, 471600},  {72000, 489600},  {93600, 554400},
    }};

    // Diagnostic lines go to console.
    explicit ovsClGeodesy(mcutil::Console console = {});

    // WGS84 (longitude, latitude) in degrees to plane (x east, y north) in the
    // unit of `system` ("M/J-9": metres, zone 9). An unparsable text or an
    // unknown projection gives the input back, an unknown unit (NaN, NaN);
    // each writes a diagnostic line. Never throws.
    Pair toXY(const std::string& system, const Pair& lonlat) const;
    // The zone (1 to 19) whose origin is nearest; the lower number on a tie.
    int getZone(const Pair& lonlat) const;
    // (longitude, latitude) in degrees of the zone's origin; the zone is clamped to 1..19.
    Pair getOrigin(int zone) const;
    Pair getCenter(double L, double B, double R, double T) const;
    double distance(double x1, double y1, double x2, double y2) const;
    // The parts of a coordinate-system text, or none (with a diagnostic line).
    std::optional<SystemText> parseSystem(const std::string& text) const;

    // Datum change through geocentric coordinates. src and dst are (a, b);
    // pos is (longitude, latitude, height) in radians and metres; result gets
    // the same for the target. False when the latitude iteration stopped at
    // its step limit without meeting the tolerance.
    bool conv_datum(const Pair& src, const Triple& pos, const Triple& shift, const Pair& dst,
                    Triple& result) const;
    // Forward transverse Mercator: (longitude, latitude) and origin in
    // radians, ellipsoid (a, b); gives (x east, y north) in metres.
    Pair tmtoxy(const Pair& lonlat, const Pair& origin, double scale, double falseEasting,
                double falseNorthing, const Pair& ellipsoid) const;
    // Inverse: plane (x, y) in metres to (longitude, latitude) in radians.
    Pair tmtoll(const Pair& xy, const Pair& origin, double scale, double falseEasting,
                double falseNorthing, const Pair& ellipsoid) const;

    // Coefficients A to F of the meridian arc series for the squared first eccentricity e2.
    std::array<double, 6> const_meridian_arc(double e2) const;
    // Meridian arc length from the equator to latitude phi.
    double meridian_arc0(double a, double e2, double phi, const std::array<double, 6>& coeff) const;
    // Footpoint latitude of a northing.
    double phi1(double a, double e2, double scale, double northing, double originLat,
                const std::array<double, 6>& coeff) const;

private:
    mcutil::Console m_console;
};

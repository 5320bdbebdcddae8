/*
 * Projects WGS84 degrees onto a plane zone grid and back from plane to ellipsoid. toXY drives the
 * forward path: parseSystem splits the system text, getOrigin supplies the zone's origin,
 * conv_datum moves the point to the Tokyo datum, and tmtoxy projects it in metres, which are then
 * scaled to the unit asked for. tmtoll is the inverse projection and starts from the footpoint
 * latitude that phi1 finds by iteration. Both directions share the meridian arc series, whose
 * coefficients must come from the same e2 as the arc. The methods are const and work on their
 * arguments and constants, apart from diagnostic lines sent to the console.
 */
#include "render/ovsClGeodesy.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

double toRadians(double deg) { return deg * kPi / 180.0; }

// The non-empty pieces of text between separators.
std::vector<std::string> pieces(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    // Empty pieces are dropped, so "M//J-9" splits at "/" into "M" and "J-9", just like "M/J-9".
    // With start equal to the size, the pass adds nothing and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A decimal integer with an optional sign that fits an int.
std::optional<int> parseInt(std::string_view s) {
    // from_chars takes a minus sign but no plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int value = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    // Requires the whole text to be used: "9a" converts to 9 but stops before the "a" and is
    // refused.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

ovsClGeodesy::ovsClGeodesy(mcutil::Console console) : m_console(std::move(console)) {}

std::optional<ovsClGeodesy::SystemText> ovsClGeodesy::parseSystem(const std::string& text) const {
    const auto parts = pieces(text, '/');
    if (parts.size() >= 2) {
        const auto proj = pieces(parts[1], '-');
        // "M/J-9" gives unit "m", projection "j" and zone "9". The zone is kept as text, but only
        // after parseInt has accepted it, and toXY relies on this. Further pieces after the second
        // "/" or "-" are ignored.
        if (proj.size() >= 2 && parseInt(proj[1])) return SystemText{lower(parts[0]), lower(proj[0]), proj[1]};
    }
    m_console.line("fail to parse system string : " + text);
    return std::nullopt;
}

ovsClGeodesy::Pair ovsClGeodesy::toXY(const std::string& system, const Pair& lonlat) const {
    const auto sys = parseSystem(system);
    if (!sys) {
        m_console.line("fail to parse system : " + system);
        return lonlat;
    }
    // The divisor is the length of one target unit in metres: 1500 m become 1.5 for "km" and
    // 1500000 for "mm".
    double divisor = 0.0;
    if (sys->unit == "m") {
        divisor = 1.0;
    } else if (sys->unit == "km") {
        divisor = 1000.0;
    } else if (sys->unit == "mm") {
        divisor = 0.001;
    } else {
        m_console.line("unit is not available : " + sys->unit);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    if (sys->projection != "j") {
        m_console.line("unknown projection : " + sys->projection);
        return lonlat;
    }
    // The dereference holds because parseSystem returns only zones that parseInt can read. A
    // number outside the zone table is clamped by getOrigin.
    const Pair originDeg = getOrigin(*parseInt(sys->zone));
    const Pair origin{toRadians(originDeg[0]), toRadians(originDeg[1])};
    const Triple pos{toRadians(lonlat[0]), toRadians(lonlat[1]), 0.0};
    // The stored shift leads from the Tokyo datum to WGS84; this goes the other way, so each
    // component is negated: (-128, 499, 672) becomes (128, -499, -672).
    const Triple shift{-geo_tokyo_datum[2], -geo_tokyo_datum[3], -geo_tokyo_datum[4]};
    Triple tokyo{};
    conv_datum({geo_wgs84[0], geo_wgs84[1]}, pos, shift, {geo_tokyo_datum[0], geo_tokyo_datum[1]}, tokyo);
    // Only longitude and latitude go on; the height that the datum change produced is not used by
    // the projection.
    const Pair xy = tmtoxy({tokyo[0], tokyo[1]}, origin, SCALE_FACTOR, FALSE_EASTING, FALSE_NORTHING,
                           {geo_tokyo_datum[0], geo_tokyo_datum[1]});
    return {xy[0] / divisor, xy[1] / divisor};
}

int ovsClGeodesy::getZone(const Pair& lonlat) const {
    // Degrees become arc-seconds to match ZONE_ORIGINS. The distance is taken on these angles as
    // if they were plane coordinates, without shortening longitude by latitude.
    const double x = lonlat[0] * 3600;
    const double y = lonlat[1] * 3600;
    int best = 1;
    double bestDistance = 0.0;
    for (int zone = 1; zone <= 19; ++zone) {
        const auto& o = ZONE_ORIGINS[static_cast<size_t>(zone - 1)];
        const double d = distance(x, y, o[1], o[0]);
        // Zone 1 is taken unconditionally to give the search a first distance. The strict
        // comparison keeps the earlier zone on a tie, and NaN input leaves zone 1.
        if (zone == 1 || d < bestDistance) {
            best = zone;
            bestDistance = d;
        }
    }
    return best;
}

ovsClGeodesy::Pair ovsClGeodesy::getOrigin(int zone) const {
    if (zone < 1) zone = 1;
    if (zone > 19) zone = 19;
    const auto& o = ZONE_ORIGINS[static_cast<size_t>(zone - 1)];
    // The table holds latitude first, while a Pair holds longitude first, hence the swap. Zone 9,
    // {129600, 503400}, gives longitude 139.8333 and latitude 36.
    return {o[1] / 3600.0, o[0] / 3600.0};
}

ovsClGeodesy::Pair ovsClGeodesy::getCenter(double L, double B, double R, double T) const {
    return {(R + L) / 2, (T + B) / 2};
}

double ovsClGeodesy::distance(double x1, double y1, double x2, double y2) const {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Converts the position to geocentric X, Y, Z on the source ellipsoid, adds the shift, and solves
// for longitude, latitude and height on the target ellipsoid. Longitude follows directly; latitude
// needs an iteration. result is written even when the return value is false.
bool ovsClGeodesy::conv_datum(const Pair& src, const Triple& pos, const Triple& shift, const Pair& dst,
                              Triple& result) const {
    const double a = src[0], b = src[1];
    const double e2 = (a * a - b * b) / (a * a);
    const double lon = pos[0], lat = pos[1], h = pos[2];
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    double X = (n + h) * std::cos(lat) * std::cos(lon);
    double Y = (n + h) * std::cos(lat) * std::sin(lon);
    double Z = (n - n * e2 + h) * std::sin(lat);
    X += shift[0];
    Y += shift[1];
    Z += shift[2];

    const double a2 = dst[0], b2 = dst[1];
    const double e22 = (a2 * a2 - b2 * b2) / (a2 * a2);
    double lon2 = std::atan(Y / X);
    // atan covers only -90 to 90 degrees, so the half with negative X needs half a turn added. At
    // longitude 140 degrees atan gives -40, and adding 180 restores 140.
    if (X < 0) lon2 += Y > 0 ? kPi : -kPi;
    const double p = std::sqrt(X * X + Y * Y);
    constexpr double kTolerance = 1.0000000000000002e-10;
    // On the equator the latitude is zero and the iteration below would divide by its sine, so
    // this case is answered directly.
    if (std::fabs(Z) < kTolerance) {
        result = {lon2, 0.0, p - a2};
        return true;
    }

    // The geocentric latitude is the starting value; it is close to the geodetic one because the
    // ellipsoid is nearly a sphere.
    double phi = std::atan(Z / p);
    double phiNew = phi;
    double N = 0.0;
    bool converged = false;
    for (int step = 0; step < 9; ++step) {
        const double s = std::sin(phi), c = std::cos(phi);
        const double w = std::sqrt(1 - e22 * s * s);
        N = a2 / w;
        // Newton's method on f, which is zero where p / cos(phi) and Z / sin(phi) differ by
        // exactly N * e22. Both contain the height, so it cancels out. fd is the derivative of f.
        const double f = a2 * e22 / w - p / c + Z / s;
        const double fd = N * N * N * e22 * e22 * s * c / (a2 * a2) - p * s / (c * c) - Z * c / (s * s);
        phiNew = phi - f / fd;
        if (std::fabs(phi - phiNew) <= kTolerance) {
            converged = true;
            break;
        }
        phi = phiNew;
    }
    // The height is what remains of p / cos(latitude) after N, which belongs to the latitude
    // before the last step; once converged, the two latitudes differ by no more than the
    // tolerance.
    result = {lon2, phiNew, p / std::cos(phiNew) - N};
    return converged;
}

// Each coefficient is a power series in e2, cut off after its fifth power. The first belongs to
// the term linear in latitude, the others to the sines of 2, 4, 6, 8 and 10 times the latitude in
// meridian_arc0.
std::array<double, 6> ovsClGeodesy::const_meridian_arc(double e2) const {
    const double e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2, e10 = e8 * e2;
    return {
        1.0 + 0.75 * e2 + 0.703125 * e4 + 0.68359375 * e6 + 0.67291259765625 * e8 + 0.6661834716796875 * e10,
        0.75 * e2 + 0.9375 * e4 + 1.025390625 * e6 + 1.07666015625 * e8 + 1.1103057861328125 * e10,
        0.234375 * e4 + 0.41015625 * e6 + 0.538330078125 * e8 + 0.63446044921875 * e10,
        0.068359375 * e6 + 0.15380859375 * e8 + 0.23792266845703125 * e10,
        0.01922607421875 * e8 + 0.0528717041015625 * e10,
        0.00528717041015625 * e10,
    };
}

double ovsClGeodesy::meridian_arc0(double a, double e2, double phi, const std::array<double, 6>& k) const {
    return a * (1 - e2) *
           (k[0] * phi - k[1] / 2 * std::sin(2 * phi) + k[2] / 4 * std::sin(4 * phi) -
            k[3] / 6 * std::sin(6 * phi) + k[4] / 8 * std::sin(8 * phi) - k[5] / 10 * std::sin(10 * phi));
}

// Turns the northing into an arc length from the equator by undoing the scale and adding the
// origin's arc, then finds the latitude with that arc. The series in u supplies a first guess,
// which Newton steps refine.
double ovsClGeodesy::phi1(double a, double e2, double scale, double northing, double originLat,
                          const std::array<double, 6>& coeff) const {
    const double M = northing / scale + meridian_arc0(a, e2, originLat, coeff);
    const double u = M / a;
    double phi = 1.0016734829 * u + 0.0025112692800000006 * std::sin(2 * u) +
                 3.6787900000000004e-06 * std::sin(4 * u) + 8.40515e-06 * u * std::cos(2 * u) +
                 1.1340000000000001e-08 * std::sin(6 * u) + 2.4620000000000005e-08 * u * std::cos(4 * u) +
                 (-1.4070000000000001e-08) * std::sin(2 * u) * u * u;
    double previous = 0.0;
    for (int step = 0; step < 10; ++step) {
        const double w = std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        // The derivative of the arc length by latitude is a * (1 - e2) / w^3, so dividing by it
        // means multiplying by w^3.
        const double next = phi - (meridian_arc0(a, e2, phi, coeff) - M) * (w * w * w) / (a * (1 - e2));
        const double d = std::fabs(next - phi);
        phi = next;
        // Stops when two successive step sizes agree, not when a step is small in itself. Since
        // previous starts at zero, a first step of practically nothing also ends the loop.
        if (std::fabs(d - previous) < 1.0000000000000001e-16) break;
        previous = d;
    }
    return phi;
}

// Series in dl, the longitude difference from the central meridian, so accuracy falls with
// distance from it. x has the odd powers and changes sign with dl; y has the even powers and is
// the same on both sides. At the origin dl and S - S0 are zero, and the result is (fe, fn).
ovsClGeodesy::Pair ovsClGeodesy::tmtoxy(const Pair& lonlat, const Pair& origin, double k0, double fe,
                                        double fn, const Pair& ellipsoid) const {
    const double a = ellipsoid[0], b = ellipsoid[1];
    const double e2 = (a * a - b * b) / (a * a);
    const double ep2 = (a * a - b * b) / (b * b);
    const double c = a * a / b;
    const auto coeff = const_meridian_arc(e2);
    const double lon = lonlat[0], lat = lonlat[1];
    const double S0 = meridian_arc0(a, e2, origin[1], coeff);
    const double S = meridian_arc0(a, e2, lat, coeff);
    const double dl = lon - origin[0];
    const double t = std::tan(lat), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double cs = std::cos(lat), sn = std::sin(lat);
    const double eta2 = ep2 * cs * cs, eta4 = eta2 * eta2;
    // The radius of curvature in the prime vertical, written with the polar radius c and eta2; it
    // equals a / sqrt(1 - e2 * sn * sn).
    const double N = c / std::sqrt(1 + eta2);
    const double cs3 = cs * cs * cs, cs5 = cs3 * cs * cs, cs7 = cs5 * cs * cs;
    const double dl2 = dl * dl, dl3 = dl2 * dl, dl4 = dl3 * dl, dl5 = dl4 * dl, dl6 = dl5 * dl,
                 dl7 = dl6 * dl, dl8 = dl7 * dl;

    const double x = (N * cs * dl + N * cs3 * (1 - t2 + eta2) * dl3 / 6 +
                      N * cs5 * (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2) * dl5 / 120 +
                      N * cs7 * (61 - 479 * t2 + 179 * t4 - t6) * dl7 / 5040) *
                         k0 +
                     fe;
    const double y = ((S - S0) + N * sn * cs * dl2 / 2 + N * sn * cs3 * (5 - t2 + 9 * eta2 + 4 * eta4) * dl4 / 24 +
                      N * sn * cs5 * (61 - 58 * t2 + t4 + 270 * eta2 - 330 * t2 * eta2) * dl6 / 720 +
                      N * sn * cs7 * (1385 - 3111 * t2 + 543 * t4 - t6) * dl8 / 40320) *
                         k0 +
                     fn;
    return {x, y};
}

// Takes off the false offsets and the scale, finds the footpoint latitude p1 on the central
// meridian, then corrects it by series in q. Origin, scale, offsets and ellipsoid must be those
// given to tmtoxy, or the point doesn't come back.
ovsClGeodesy::Pair ovsClGeodesy::tmtoll(const Pair& xy, const Pair& origin, double k0, double fe, double fn,
                                        const Pair& ellipsoid) const {
    const double a = ellipsoid[0], b = ellipsoid[1];
    const double e2 = (a * a - b * b) / (a * a);
    const double ep2 = (a * a - b * b) / (b * b);
    const double c = a * a / b;
    const auto coeff = const_meridian_arc(e2);
    const double q = (xy[0] - fe) / k0;
    // Only the false northing is removed here, because phi1 divides by the scale itself.
    const double p1 = phi1(a, e2, k0, xy[1] - fn, origin[1], coeff);
    const double t = std::tan(p1), t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double cs = std::cos(p1);
    const double eta2 = ep2 * cs * cs, eta4 = eta2 * eta2;
    const double N = c / std::sqrt(1 + eta2);
    const double N2 = N * N, N3 = N2 * N, N4 = N3 * N, N5 = N4 * N, N6 = N5 * N, N7 = N6 * N;
    const double q2 = q * q, q3 = q2 * q, q4 = q3 * q, q5 = q4 * q, q6 = q5 * q, q7 = q6 * q;

    // Latitude takes even powers of q and longitude odd ones. For a point on the central meridian
    // q is zero, leaving p1 and the origin's longitude.
    const double lat = p1 - t * (1 + eta2) / (2 * N2) * q2 +
                       t * (5 + 3 * t2 + 6 * eta2 - 6 * t2 * eta2 - 3 * eta4 - 9 * t2 * eta4) / (24 * N4) * q4 -
                       t * (61 + 90 * t2 + 45 * t4 + 107 * eta2 - 162 * t2 * eta2 - 45 * t4 * eta2) / (720 * N6) * q6;
    const double lon = origin[0] + q / (N * cs) - (1 + 2 * t2 + eta2) / (6 * N3 * cs) * q3 +
                       (5 + 28 * t2 + 24 * t4 + 6 * eta2 + 8 * t2 * eta2) / (120 * N5 * cs) * q5 -
                       (61 + 662 * t2 + 1320 * t4 + 720 * t6) / (5040 * N7 * cs) * q7;
    return {lon, lat};
}

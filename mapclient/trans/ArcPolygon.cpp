#include "trans/ArcPolygon.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr int kSteps = 254;

// cx + r * cos(angle) and cy + r * sin(angle): the cosine and sine computed in
// double and rounded to single, the multiply and add in single precision.
float alongX(float cx, float r, double angleDeg) {
    const float t = static_cast<float>(std::cos(angleDeg * kDegToRad));
    const float rt = r * t;
    return cx + rt;
}

float alongY(float cy, float r, double angleDeg) {
    const float t = static_cast<float>(std::sin(angleDeg * kDegToRad));
    const float rt = r * t;
    return cy + rt;
}

}  // namespace

void ArcPolygon::calcArcPolygon(float cx, float cy, float r, double a, double b) {
    if (a < 0) a = 360 - std::fabs(a);
    if (b < 0) b = 360 - std::fabs(b);
    const double step = b > a ? (b - a) / kSteps : ((b + 360) - a) / kSteps;

    angb[0] = 0.0f;
    xpoints[0] = alongX(cx, r, a);
    ypoints[0] = alongY(cy, r, a);
    for (int i = 1; i <= kSteps; ++i) {
        const auto k = static_cast<size_t>(i);
        angb[k] = static_cast<float>(a + step * i);
        xpoints[k] = alongX(cx, r, angb[k]);
        ypoints[k] = alongY(cy, r, angb[k]);
    }

    const double last = angb[kSteps];
    if (last < b) {
        // One more point at b; here the radius multiplies in double.
        angb[kSteps + 1] = static_cast<float>(b);
        xpoints[kSteps + 1] = cx + static_cast<float>(static_cast<double>(r) * std::cos(b * kDegToRad));
        ypoints[kSteps + 1] = cy + static_cast<float>(static_cast<double>(r) * std::sin(b * kDegToRad));
        npoints = kSteps + 2;
    } else if (last == b) {
        npoints = kSteps + 1;
    } else {
        angb[kSteps] = static_cast<float>(b);
        xpoints[kSteps] = alongX(cx, r, b);
        ypoints[kSteps] = alongY(cy, r, b);
        npoints = kSteps + 1;
    }
}

#pragma once

#include <array>

// A polyline approximation of a circular arc, computed in single precision so
// that every point matches the reference arithmetic exactly (the link area of
// a circle is built from these points).
class ArcPolygon {
public:
    static constexpr int CAPACITY = 256;

    int npoints = 0;
    std::array<float, CAPACITY> angb{};     // angle of each point in degrees (element 0 unset)
    std::array<float, CAPACITY> xpoints{};
    std::array<float, CAPACITY> ypoints{};

    // Fills the points of the arc around (cx, cy) with radius r from angle a
    // to angle b (degrees from the positive x axis towards positive y): 254
    // steps, so 255 or 256 points. A negative angle counts as 360 - |angle|.
    void calcArcPolygon(float cx, float cy, float r, double a, double b);
};

#pragma once

// A point of two doubles, for positions that must not be rounded and for the
// results of the coordinate conversions.
class UTDoublePoint {
public:
    double x = 0.0;
    double y = 0.0;

    UTDoublePoint() = default;
    UTDoublePoint(double px, double py) : x(px), y(py) {}

    bool operator==(const UTDoublePoint&) const = default;
};

#pragma once

#include "trans/Geometry.h"

// A rectangle given by its four edges. In global (map) coordinates x grows to
// the east and y to the north, so T is the larger y; on the canvas L = 0,
// T = 0, R = width, B = height. No ordering of the edges is enforced.
// A base class: the map request list information is a Coordinates.
class Coordinates {
public:
    double L = 0.0;
    double B = 0.0;
    double R = 0.0;
    double T = 0.0;

    Coordinates() = default;
    // Edges in the order left, bottom, right, top.
    Coordinates(double l, double b, double r, double t) : L(l), B(b), R(r), T(t) {}
    Coordinates(const Coordinates&) = default;
    Coordinates& operator=(const Coordinates&) = default;
    virtual ~Coordinates() = default;

    // |R - L| and |T - B|.
    double getWidth() const;
    double getHeight() const;
    // Copies the four edges of other.
    void setCoordinates(const Coordinates& other);
    // The rectangle of a canvas: L = 0, B = height, R = width, T = 0.
    void setDisplayCoordinates(const Dimension& size);

    bool operator==(const Coordinates& o) const { return L == o.L && B == o.B && R == o.R && T == o.T; }
};

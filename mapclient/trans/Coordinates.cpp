/*
 * Measures, copies and resets the four edges of a rectangle.
 */
#include "trans/Coordinates.h"

#include <cmath>

double Coordinates::getWidth() const { return std::fabs(R - L); }
// On a canvas with T = 0 and B = 600 the difference is -600, the height 600.
double Coordinates::getHeight() const { return std::fabs(T - B); }

void Coordinates::setCoordinates(const Coordinates& other) {
    L = other.L;
    B = other.B;
    R = other.R;
    T = other.T;
}

void Coordinates::setDisplayCoordinates(const Dimension& size) {
    L = 0.0;
    B = size.height;
    T = 0.0;
    R = size.width;
}

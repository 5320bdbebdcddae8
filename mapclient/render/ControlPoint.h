#pragma once

// One control point of a user curve, in canvas pixels. Its handle is the
// square of POINTER_SIZE pixels around it on every side (5 x 5 pixels).
class ControlPoint {
  public:
    static constexpr int POINTER_SIZE = 2;

    int x = 0;
    int y = 0;

    ControlPoint() = default;
    ControlPoint(int px, int py) : x(px), y(py) {}

    // True when (px, py) lies on or inside the handle square.
    bool isInControlPoint(int px, int py) const {
        return x - POINTER_SIZE <= px && px <= x + POINTER_SIZE && y - POINTER_SIZE <= py &&
               py <= y + POINTER_SIZE;
    }

    bool operator==(const ControlPoint&) const = default;
};

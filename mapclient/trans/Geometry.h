#pragma once

#include <vector>

// Integer geometry values of the windowing toolkit, used throughout the map
// client. Plain values with public members.

struct Point {
    int x = 0;
    int y = 0;
    Point() = default;
    Point(int px, int py) : x(px), y(py) {}
    bool operator==(const Point&) const = default;
};

struct Dimension {
    int width = 0;
    int height = 0;
    Dimension() = default;
    Dimension(int w, int h) : width(w), height(h) {}
    bool operator==(const Dimension&) const = default;
};

struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    Rectangle() = default;
    Rectangle(int px, int py, int w, int h) : x(px), y(py), width(w), height(h) {}
    bool operator==(const Rectangle&) const = default;

    // True when (px, py) lies inside: left and top edges included, right and
    // bottom edges excluded. An empty rectangle contains nothing.
    bool contains(double px, double py) const;
    // True when the two rectangles share an area (touching edges do not count).
    bool intersects(const Rectangle& other) const;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct Polygon {
    std::vector<int> xpoints;
    std::vector<int> ypoints;
    int npoints = 0;

    Polygon() = default;
    // Takes the first n points of the arrays (n is clamped to their sizes).
    Polygon(std::vector<int> xs, std::vector<int> ys, int n);

    void addPoint(int x, int y);
    // The smallest rectangle holding every vertex; empty for no points.
    Rectangle getBounds() const;
    // Even-odd rule: a point is inside when a ray from it crosses the outline
    // an odd number of times. Points on a left or top edge count as inside,
    // on a right or bottom edge as outside, so that adjacent polygons never
    // both claim a point. Fewer than three points contain nothing.
    bool contains(double px, double py) const;
    bool contains(const Point& p) const { return contains(p.x, p.y); }
};

#include "trans/Geometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>

bool Rectangle::contains(double px, double py) const {
    if (isEmpty()) return false;
    // Edges in 64 bits so that x + width cannot overflow.
    const int64_t right = int64_t{x} + width;
    const int64_t bottom = int64_t{y} + height;
    return px >= x && py >= y && px < static_cast<double>(right) && py < static_cast<double>(bottom);
}

bool Rectangle::intersects(const Rectangle& o) const {
    if (isEmpty() || o.isEmpty()) return false;
    return int64_t{o.x} < int64_t{x} + width && int64_t{x} < int64_t{o.x} + o.width &&
           int64_t{o.y} < int64_t{y} + height && int64_t{y} < int64_t{o.y} + o.height;
}

Polygon::Polygon(std::vector<int> xs, std::vector<int> ys, int n)
    : xpoints(std::move(xs)), ypoints(std::move(ys)) {
    const auto limit = static_cast<int>(std::min(xpoints.size(), ypoints.size()));
    npoints = std::clamp(n, 0, limit);
}

void Polygon::addPoint(int x, int y) {
    xpoints.resize(static_cast<size_t>(npoints));
    ypoints.resize(static_cast<size_t>(npoints));
    xpoints.push_back(x);
    ypoints.push_back(y);
    ++npoints;
}

Rectangle Polygon::getBounds() const {
    if (npoints <= 0) return {};
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (int i = 0; i < npoints; ++i) {
        const auto k = static_cast<size_t>(i);
        minX = std::min(minX, xpoints[k]);
        maxX = std::max(maxX, xpoints[k]);
        minY = std::min(minY, ypoints[k]);
        maxY = std::max(maxY, ypoints[k]);
    }
    const int64_t w = int64_t{maxX} - minX;
    const int64_t h = int64_t{maxY} - minY;
    return {minX, minY, static_cast<int>(std::min<int64_t>(w, INT_MAX)),
            static_cast<int>(std::min<int64_t>(h, INT_MAX))};
}

bool Polygon::contains(double px, double py) const {
    if (npoints < 3) return false;
    bool inside = false;
    // A horizontal ray to the right of the point. An edge counts when the
    // point's y lies in its half-open y range [ymin, ymax) and the crossing is
    // strictly right of the point: points on left/top edges are inside, on
    // right/bottom edges outside.
    for (int i = 0, j = npoints - 1; i < npoints; j = i++) {
        const double xi = xpoints[static_cast<size_t>(i)], yi = ypoints[static_cast<size_t>(i)];
        const double xj = xpoints[static_cast<size_t>(j)], yj = ypoints[static_cast<size_t>(j)];
        if (yi == yj) continue;
        const double ylo = std::min(yi, yj), yhi = std::max(yi, yj);
        if (py < ylo || py >= yhi) continue;
        const double xCross = xi + (py - yi) * (xj - xi) / (yj - yi);
        if (px < xCross) inside = !inside;
    }
    return inside;
}

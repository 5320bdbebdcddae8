/*
 * Holds coasts, rivers and other features in memory by kind and cuts out of them what a box needs.
 * Loading hands each file's lines to add, which straightens jumps at the date line, and addShape
 * stores each shape and enters its pieces in a grid of cells. Cutting then takes one of two paths:
 * areas are clipped as closed polygons, lines are gathered from the grid and joined into runs, and
 * both are thinned to the step. Pieces and cells refer to lines by index, so stored lines must
 * keep their positions. A line kind needs one add call before it is cut, since that call creates
 * its cells.
 */
#include "Geography.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mapserver {

namespace {

// Lines are indexed in pieces of this many segments, on a grid of cells
// of this many degrees.
constexpr std::size_t kPieceSegments = 32;
// The counts follow from the cell size, 360 / 5 = 72 and 180 / 5 = 36, so the three must change
// together.
constexpr double kCellDegrees = 5.0;
constexpr int kColumns = 72;
constexpr int kRows = 36;

// Longitude 139.7 gives 319.7 / 5 = 63.94, column 63. Exactly 180 would give 72 and is clamped to
// 71, as are shapes carried on past 180; a box out there is clamped alike and still meets them.
int column(double lon) {
    return std::clamp(static_cast<int>(std::floor((lon + 180.0) / kCellDegrees)), 0, kColumns - 1);
}
int row(double lat) {
    return std::clamp(static_cast<int>(std::floor((lat + 90.0) / kCellDegrees)), 0, kRows - 1);
}

// Both ends are inclusive, and first must be a valid index.
Box boundsOf(const Shape& shape, std::size_t first, std::size_t last) {
    Box b{shape[first].x, shape[first].y, shape[first].x, shape[first].y};
    for (std::size_t i = first + 1; i <= last; ++i) {
        b.west = std::min(b.west, shape[i].x);
        b.east = std::max(b.east, shape[i].x);
        b.south = std::min(b.south, shape[i].y);
        b.north = std::max(b.north, shape[i].y);
    }
    return b;
}

// Leaves out the points that lie within step of the point kept before them.
Shape thin(const Shape& shape, LonLat step) {
    if (shape.size() <= 2) {
        return shape;
    }
    Shape out;
    out.reserve(shape.size());
    out.push_back(shape.front());
    for (std::size_t i = 1; i + 1 < shape.size(); ++i) {
        const LonLat& kept = out.back();
        // The distance runs from the last kept point, so many tiny moves still add up. With a step
        // of 1, x values 0, 0.6, 1.2, 1.5, 3 on one latitude become 0, 1.2, 3.
        if (std::abs(shape[i].x - kept.x) >= step.x || std::abs(shape[i].y - kept.y) >= step.y) {
            out.push_back(shape[i]);
        }
    }
    // Keeping the last point whatever its distance leaves a closed outline closed.
    out.push_back(shape.back());
    return out;
}

// One pass of polygon clipping (Sutherland-Hodgman) against a half-plane.
template <typename Inside, typename Cross>
Shape clipEdge(const Shape& in, Inside inside, Cross cross) {
    Shape out;
    if (in.empty()) {
        return out;
    }
    out.reserve(in.size() + 4);
    // Starting from the last point includes the edge that leads back to the first.
    LonLat prev = in.back();
    bool prevIn = inside(prev);
    for (const LonLat& p : in) {
        const bool pIn = inside(p);
        // The crossing goes in before p, which keeps the points in order along the outline.
        if (pIn != prevIn) {
            out.push_back(cross(prev, p));
        }
        if (pIn) {
            out.push_back(p);
        }
        prev = p;
        prevIn = pIn;
    }
    return out;
}

Shape clipToBox(const Shape& polygon, const Box& box) {
    // The division is sound because clipEdge asks for a crossing only when a and b lie on
    // different sides, so their x values differ. From (130, 30) to (140, 40), x = 135 gives y =
    // 35.
    auto atX = [](double x) {
        return [x](const LonLat& a, const LonLat& b) {
            return LonLat{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
        };
    };
    auto atY = [](double y) {
        return [y](const LonLat& a, const LonLat& b) {
            return LonLat{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
        };
    };
    Shape s = clipEdge(
        polygon, [&](const LonLat& p) { return p.x >= box.west; }, atX(box.west));
    s = clipEdge(
        s, [&](const LonLat& p) { return p.x <= box.east; }, atX(box.east));
    s = clipEdge(
        s, [&](const LonLat& p) { return p.y >= box.south; }, atY(box.south));
    s = clipEdge(
        s, [&](const LonLat& p) { return p.y <= box.north; }, atY(box.north));
    // Clipping may have dropped the starting point, so the outline is closed anew; fewer than
    // three points enclose no area.
    if (s.size() >= 3) {
        s.push_back(s.front());
    } else {
        s.clear();
    }
    return s;
}

// Compares bounding rectangles only, so a slanted segment that passes just outside a corner counts
// as meeting the box, while one that really crosses it is not missed.
bool segmentMeets(const LonLat& a, const LonLat& b, const Box& box) {
    return std::min(a.x, b.x) <= box.east && std::max(a.x, b.x) >= box.west &&
           std::min(a.y, b.y) <= box.north && std::max(a.y, b.y) >= box.south;
}

}  // namespace

bool isArea(FeatureKind kind) {
    return kind == FeatureKind::Coast || kind == FeatureKind::Islands || kind == FeatureKind::Lakes;
}

const char* dataFileName(FeatureKind kind) {
    switch (kind) {
        case FeatureKind::Coast:
            return "PCOAST.PNT";
        case FeatureKind::Islands:
            return "PISLAND.PNT";
        case FeatureKind::Lakes:
            return "PLAKE.PNT";
        case FeatureKind::Rivers:
            return "RIVER.PNT";
        case FeatureKind::Borders:
            return "PDIFFBORDER.PNT";
    }
    return "";
}

const char* featureName(FeatureKind kind) {
    switch (kind) {
        case FeatureKind::Coast:
            return "coast";
        case FeatureKind::Islands:
            return "islands";
        case FeatureKind::Lakes:
            return "lakes";
        case FeatureKind::Rivers:
            return "rivers";
        case FeatureKind::Borders:
            return "borders";
    }
    return "";
}

Geography Geography::load(const std::filesystem::path& folder) {
    Geography geography;
    for (FeatureKind kind : kFeatureKinds) {
        geography.add(kind, readPntFile(folder / dataFileName(kind)));
    }
    return geography;
}

void Geography::add(FeatureKind kind, const std::vector<PntLine>& lines) {
    Layer& layer = m_layers[static_cast<std::size_t>(kind)];
    // Done even when lines is empty, so that a later cut finds empty cells to look in.
    if (layer.cells.empty()) {
        layer.cells.resize(static_cast<std::size_t>(kColumns * kRows));
    }
    for (const PntLine& line : lines) {
        // boundsOf reads the first point, and size() - 1 would wrap around on an empty line.
        if (line.points.empty()) {
            continue;
        }
        // A line that crosses the date line jumps from 180 to -180 degrees:
        // it is carried on past 180 instead, and, where it then reaches
        // beyond one edge of the map, held a second time a turn further on
        // so that it shows from the other edge as well.
        Shape shape;
        shape.reserve(line.points.size());
        for (const PntPoint& p : line.points) {
            double lon = p.lon;
            // Compares with the point already shifted, so the shift carries on along the line:
            // 179, -179, -178 becomes 179, 181, 182.
            if (!shape.empty()) {
                while (lon - shape.back().x > 180.0) lon -= 360.0;
                while (shape.back().x - lon > 180.0) lon += 360.0;
            }
            shape.push_back(LonLat{lon, p.lat});
        }
        const Box bounds = boundsOf(shape, 0, shape.size() - 1);
        addShape(layer, shape);
        // A shape from 170 to 190 is held again from -190 to -170, where a view at the western
        // edge finds it.
        const double turn = bounds.east > 180.0 ? -360.0 : bounds.west < -180.0 ? 360.0 : 0.0;
        if (turn != 0.0) {
            for (LonLat& p : shape) p.x += turn;
            addShape(layer, std::move(shape));
        }
    }
}

void Geography::addShape(Layer& layer, Shape shape) {
    const std::size_t index = layer.lines.size();
    layer.bounds.push_back(boundsOf(shape, 0, shape.size() - 1));
    // Neighbouring pieces share a point so that no segment falls between them: 70 points give
    // 0-32, 32-64 and 64-69. A single point gives one piece without segments.
    for (std::size_t first = 0;; first += kPieceSegments) {
        const std::size_t last = std::min(first + kPieceSegments, shape.size() - 1);
        const Piece piece{index, first, last, boundsOf(shape, first, last)};
        // The cells receive the index the piece is about to get, so it must be appended only after
        // these loops.
        for (int r = row(piece.bounds.south); r <= row(piece.bounds.north); ++r) {
            for (int c = column(piece.bounds.west); c <= column(piece.bounds.east); ++c) {
                layer.cells[static_cast<std::size_t>(r * kColumns + c)].push_back(
                    layer.pieces.size());
            }
        }
        layer.pieces.push_back(piece);
        if (last == shape.size() - 1) {
            break;
        }
    }
    layer.lines.push_back(std::move(shape));
}

// A shape held a second time for the other edge of the map counts twice.
std::size_t Geography::pointCount(FeatureKind kind) const {
    std::size_t n = 0;
    for (const Shape& s : m_layers[static_cast<std::size_t>(kind)].lines) {
        n += s.size();
    }
    return n;
}

std::vector<Shape> Geography::cut(FeatureKind kind, const Box& box, LonLat step) const {
    const Layer& layer = m_layers[static_cast<std::size_t>(kind)];
    return isArea(kind) ? cutAreas(layer, box, step) : cutLines(layer, box, step);
}

// Tests every outline's bounds instead of using the grid, because an area can surround the box
// without any of its pieces lying in the box's cells.
std::vector<Shape> Geography::cutAreas(const Layer& layer, const Box& box, LonLat step) const {
    std::vector<Shape> out;
    for (std::size_t i = 0; i < layer.lines.size(); ++i) {
        if (!layer.bounds[i].intersects(box)) {
            continue;
        }
        const Shape& outline = layer.lines[i];
        if (box.contains(layer.bounds[i])) {
            out.push_back(thin(outline, step));
            continue;
        }
        // Points far outside the box change nothing of the clipped outline
        // but its corners: thin them first, at the step, so a continent's
        // outline costs little where it runs far from the view.
        Shape clipped = clipToBox(thin(outline, step), box);
        if (!clipped.empty()) {
            out.push_back(std::move(clipped));
        }
    }
    return out;
}

std::vector<Shape> Geography::cutLines(const Layer& layer, const Box& box, LonLat step) const {
    std::vector<std::size_t> found;
    for (int r = row(box.south); r <= row(box.north); ++r) {
        for (int c = column(box.west); c <= column(box.east); ++c) {
            const auto& cell = layer.cells[static_cast<std::size_t>(r * kColumns + c)];
            found.insert(found.end(), cell.begin(), cell.end());
        }
    }
    // Pieces were added line by line in order, so their indexes sort them
    // along each line.
    std::sort(found.begin(), found.end());
    // A piece is listed in each cell its bounds touch, so it can be found several times and would
    // otherwise be drawn repeatedly.
    found.erase(std::unique(found.begin(), found.end()), found.end());

    std::vector<Shape> out;
    std::size_t runLine = 0;
    std::size_t runEnd = 0;  // index of the last point of the open run
    bool open = false;
    for (std::size_t index : found) {
        const Piece& piece = layer.pieces[index];
        if (!piece.bounds.intersects(box)) {
            continue;
        }
        const Shape& line = layer.lines[piece.line];
        for (std::size_t i = piece.first; i < piece.last; ++i) {
            if (!segmentMeets(line[i], line[i + 1], box)) {
                continue;
            }
            // A run continues across pieces because they share a point: one ending at 32 is
            // extended by the next piece's segment from 32. A line that leaves the box and returns
            // gives separate runs.
            if (open && runLine == piece.line && runEnd == i) {
                out.back().push_back(line[i + 1]);
            } else {
                out.push_back(Shape{line[i], line[i + 1]});
            }
            open = true;
            runLine = piece.line;
            runEnd = i + 1;
        }
    }
    // Thinning waits for whole runs, since thin keeps both ends and would otherwise keep every
    // piece border.
    for (Shape& s : out) {
        s = thin(s, step);
    }
    return out;
}

}  // namespace mapserver

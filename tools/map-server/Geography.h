#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "PntReader.h"

namespace mapserver {

// The kinds of features the server draws, each read from one file of the
// data folder. Coasts, islands and lakes are closed outlines drawn as
// areas; rivers and borders are lines.
enum class FeatureKind { Coast, Islands, Lakes, Rivers, Borders };
inline constexpr std::array<FeatureKind, 5> kFeatureKinds = {
    FeatureKind::Coast, FeatureKind::Islands, FeatureKind::Lakes, FeatureKind::Rivers,
    FeatureKind::Borders};

bool isArea(FeatureKind kind);
// The data file of a kind (PCOAST.PNT, ...), and its name in addresses
// (coast, islands, lakes, rivers, borders).
const char* dataFileName(FeatureKind kind);
const char* featureName(FeatureKind kind);

// A point in degrees: x the longitude, y the latitude.
struct LonLat {
    double x = 0.0;
    double y = 0.0;
};

// A rectangle in degrees, west < east and south < north.
struct Box {
    double west = 0.0;
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;

    bool intersects(const Box& other) const {
        return west <= other.east && other.west <= east && south <= other.north &&
               other.south <= north;
    }
    bool contains(const Box& other) const {
        return west <= other.west && other.east <= east && south <= other.south &&
               other.north <= north;
    }
};

using Shape = std::vector<LonLat>;

// The features of every kind, held in memory with an index by area so that
// a view's features are found without walking the whole world.
class Geography {
  public:
    // Reads the five files of a data folder; throws std::runtime_error
    // naming a file that is missing or malformed.
    static Geography load(const std::filesystem::path& folder);

    // Adds lines of a kind (the reader's lines; tests add their own).
    void add(FeatureKind kind, const std::vector<PntLine>& lines);

    // The features of a kind that reach into box, cut at it. Areas come as
    // closed outlines clipped to the box (an area that covers the whole box
    // gives the box's outline); lines as the runs that cross the box, each
    // run reaching to the first point outside it on either end. Points
    // closer than step.x and step.y (degrees) to the point kept before them
    // are left out; the ends of a shape are always kept.
    std::vector<Shape> cut(FeatureKind kind, const Box& box, LonLat step) const;

    // The number of points held of a kind.
    std::size_t pointCount(FeatureKind kind) const;

  private:
    struct Piece {
        std::size_t line = 0;
        std::size_t first = 0;  // index of its first point in the line
        std::size_t last = 0;   // index of its last point, shared with the next piece
        Box bounds;
    };
    struct Layer {
        std::vector<Shape> lines;
        std::vector<Box> bounds;
        std::vector<Piece> pieces;
        std::vector<std::vector<std::size_t>> cells;  // piece indexes by grid cell
    };

    static void addShape(Layer& layer, Shape shape);
    std::vector<Shape> cutAreas(const Layer& layer, const Box& box, LonLat step) const;
    std::vector<Shape> cutLines(const Layer& layer, const Box& box, LonLat step) const;

    std::array<Layer, kFeatureKinds.size()> m_layers;
};

}  // namespace mapserver

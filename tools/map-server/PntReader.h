#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace mapserver {

// One point of a line in the Micro World Data Bank II files, in degrees.
// level is the detail level of the point, 1 (finest) to 5 (kept even in the
// coarsest outline); the first point of a line carries the line's number
// instead and has level 0.
struct PntPoint {
    int level = 0;
    double lat = 0.0;
    double lon = 0.0;
};

// A line (a coast, an island's outline, a river, a border) as the file holds
// it; closed outlines end on their first point.
struct PntLine {
    int id = 0;
    std::vector<PntPoint> points;
};

// Reads a .PNT file's bytes: records of three little-endian 16-bit integers
// (flag, latitude, longitude; the angles in arc-minutes). A flag above 5
// starts a new line and is that line's number; 1 to 5 continue the line at
// that detail level. Throws std::runtime_error for a size that is not a
// whole number of records, a first record that starts no line, a flag below
// 1, or an angle outside the globe.
std::vector<PntLine> readPnt(std::string_view bytes);

// readPnt on a file's contents; throws std::runtime_error naming the file
// when it can't be read or is malformed.
std::vector<PntLine> readPntFile(const std::filesystem::path& path);

}  // namespace mapserver

/*
 * Decodes a file of fixed six-byte records into lines of points in a single pass. readPntFile
 * loads the whole file and passes it to readPnt, which checks each record before storing its
 * point. Malformed input therefore ends in an exception and never in a partial result, while empty
 * input gives an empty list.
 */
#include "PntReader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace mapserver {

namespace {

constexpr std::size_t kRecordSize = 6;
constexpr int kLastLevel = 5;

// Joins the bytes low byte first as an unsigned value, then reinterprets it as signed: E2 FF
// becomes 0xFFE2, which is -30.
int readInt16(const unsigned char* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

std::vector<PntLine> readPnt(std::string_view bytes) {
    if (bytes.size() % kRecordSize != 0) {
        throw std::runtime_error("size " + std::to_string(bytes.size()) + " is not a multiple of " +
                                 std::to_string(kRecordSize) + " bytes");
    }
    std::vector<PntLine> lines;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t offset = 0; offset < bytes.size(); offset += kRecordSize) {
        const int flag = readInt16(data + offset);
        const int lat = readInt16(data + offset + 2);
        const int lon = readInt16(data + offset + 4);
        const std::string where = " in record " + std::to_string(offset / kRecordSize);
        if (lat < -90 * 60 || lat > 90 * 60 || lon < -180 * 60 || lon > 180 * 60) {
            throw std::runtime_error("point outside the globe" + where);
        }
        if (flag < 1) {
            throw std::runtime_error("flag " + std::to_string(flag) + where);
        }
        // Dividing by 60.0 rather than 60 keeps the fraction: 2130 arc-minutes become 35.5
        // degrees.
        PntPoint point{flag > kLastLevel ? 0 : flag, lat / 60.0, lon / 60.0};
        if (flag > kLastLevel) {
            lines.push_back(PntLine{flag, {}});
        } else if (lines.empty()) {
            throw std::runtime_error("the first record starts no line");
        }
        // Runs for a starting record too, since it also holds a point. The checks above ensure
        // that a line exists here.
        lines.back().points.push_back(point);
    }
    return lines;
}

std::vector<PntLine> readPntFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(path.string() + ": cannot read");
    }
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error(path.string() + ": cannot read");
    }
    try {
        return readPnt(bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path.string() + ": " + e.what());
    }
}

}  // namespace mapserver

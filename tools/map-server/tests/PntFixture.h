#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mapserver::fixture {

// The bytes of a .PNT file: records of (flag, latitude, longitude), the
// angles in arc-minutes, as three little-endian 16-bit integers.
inline std::string pntRecords(const std::vector<std::array<int, 3>>& rows) {
    std::string bytes;
    for (const auto& row : rows) {
        for (int v : row) {
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
            bytes.push_back(static_cast<char>(u & 0xff));
            bytes.push_back(static_cast<char>(u >> 8));
        }
    }
    return bytes;
}

}  // namespace mapserver::fixture

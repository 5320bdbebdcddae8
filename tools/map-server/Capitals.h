#pragma once

#include <span>

namespace mapserver {

// A prefecture's capital: the prefecture's and the city's names in
// Japanese (UTF-8) and in Latin letters, and the city's position (the
// prefectural office) in degrees.
struct Capital {
    const char* prefecture;
    const char* city;
    const char* romaji;
    double lat;
    double lon;
};

// The 47 prefectural capitals of Japan, north to south by prefecture code.
std::span<const Capital> capitals();

}  // namespace mapserver

#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mapserver {

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool deflate = true;
};

// A ZIP archive of the entries, in order, as bytes (libzip, in memory).
// Throws std::runtime_error when libzip fails.
std::string writeZip(const std::vector<ZipEntry>& entries);

}  // namespace mapserver

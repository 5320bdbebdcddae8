#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>

// Writes a ZIP archive in memory: the entries in the order given, deflated,
// each with the given modification time. None (with the library's reason in
// error) when libzip fails.
struct ZipEntry {
    std::string name;
    QByteArray data;
};
std::optional<QByteArray> writeZipPackage(const std::vector<ZipEntry>& entries, std::time_t mtime,
                                          std::string* error = nullptr);

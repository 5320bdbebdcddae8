#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// The Palm OS database file of a drawing: a 78-byte header (name, dates,
// type "TmpD", creator "OvSd", record count), the record list, and the
// documents cut into records of 4096 bytes, all big-endian. Pure functions.
namespace palmdb {

constexpr int RECORD_SIZE = 4096;
// The record count is a 16-bit field.
constexpr int MAX_RECORDS = 65535;
constexpr int HEADER_SIZE = 78;
// The name field holds at most this many bytes and a terminating zero.
constexpr int NAME_BYTES = 31;

// The database name of a file name: without a final ".pdb" (any case), in
// Shift_JIS, cut to at most 31 bytes at a character boundary.
QByteArray databaseName(const QString& fileName);

// The file name that a chosen name is saved as: trimmed, and ".PDB"
// appended unless it ends with ".PDB" (exact case).
QString pdbFileName(const QString& chosen);

// Seconds since 1904-01-01 00:00 UTC, the Palm OS clock, as the unsigned
// 32-bit value the header holds.
uint32_t palmTime(std::chrono::system_clock::time_point t);

// The whole file: each document (Shift_JIS bytes) zero-padded to a whole
// number of records (at least one). None when the documents need more than
// MAX_RECORDS records or the name has more than NAME_BYTES bytes.
std::optional<QByteArray> build(const QByteArray& name, uint32_t time,
                                const std::vector<QByteArray>& documents);

}  // namespace palmdb

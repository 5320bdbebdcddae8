#pragma once

// The update package "Quelvane.dat": a header of text records that lists the
// versions, then the payloads of the versions on offer, every byte stored as
// its complement (255 minus the byte). This unit holds the two lists the
// updater works from and the one reader that fills them; it needs no widgets,
// so the package builder tool reads packages with the same code.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pMain {

// The package's file name; it lies in the folder of the updater's executable.
inline constexpr const char* kPackageFileName = "Quelvane.dat";

// One header record. Texts are bytes in the package's code page (Shift-JIS),
// kept as they stand.
struct TVersionData {
    std::string VersionName;
    std::int32_t DataSize = -1;
    std::int32_t AuxValue = -1;
    std::string SaveName;
    std::int32_t Kind = 7;  // 0: a version on offer; any other value: listed only

    friend bool operator==(const TVersionData&, const TVersionData&) = default;
};

// A version on offer: its header record and its decoded payload, exactly
// DataSize bytes.
struct TOutputData : TVersionData {
    std::vector<unsigned char> Payload;

    friend bool operator==(const TOutputData&, const TOutputData&) = default;
};

// Every header record in file order, and the records of Kind 0 with their
// payloads, in file order.
struct PackageLists {
    std::vector<TVersionData> VersionList;
    std::vector<TOutputData> OutputList;
};

enum class PackageStatus {
    Ok,
    CannotOpen,  // the file can't be opened or read
    Truncated,   // a payload is shorter than its DataSize
    Damaged,     // an offered version has no valid DataSize (missing, not a number, negative)
};

struct PackageResult {
    PackageStatus status = PackageStatus::Ok;
    PackageLists lists;  // empty unless status is Ok
};

// Decodes a whole package held in memory. No payload is allocated before its
// size has been checked against the bytes that follow the header.
PackageResult parsePackage(std::span<const unsigned char> file);

// Reads and decodes the package file at `path` (a name in the system's file
// name encoding).
PackageResult readPackage(const std::string& path);

// The Japanese text (UTF-8) the updater shows for a failed read; empty for Ok.
const char* packageMessage(PackageStatus status);

// The value of an integer field: an optional "+" or "-" and one or more
// decimal digits within the 32-bit range. Anything else (empty text, blanks,
// other characters, overflow) is no integer, and the field takes its default.
std::optional<std::int32_t> fieldInteger(const std::string& text);

}  // namespace pMain

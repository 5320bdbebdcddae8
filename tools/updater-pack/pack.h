#pragma once

// updater-pack: builds update packages for the updater and lists what a
// package holds, reading it with the updater's own reader.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace updater_pack {

// One header record to write. Texts are bytes in the package's code page.
struct PackRecord {
    std::string VersionName;
    std::string SaveName;
    std::int32_t Kind = 0;
    // The payload of a version on offer (Kind 0); records of other kinds have none.
    std::vector<unsigned char> Payload;
};

// The bytes of a package holding `records` in order: one header line per
// record ("name%save%size%%kind", the size empty for records without
// payload), the terminator, then the payloads of the Kind 0 records.
std::vector<unsigned char> buildPackage(const std::vector<PackRecord>& records);

// Runs the tool on its arguments (without the program name), writing results
// to `out` and messages to `err`. Returns the exit code: 0 on success, 1 when
// the work failed, 2 for a wrong command line.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace updater_pack

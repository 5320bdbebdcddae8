#pragma once

#include <cstdio>

namespace palm_registry {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a missing value, or a store that can't be read or written
inline constexpr int kExitUsage = 2;

// Runs the tool on the registry of the platform layer (HKEY_CURRENT_USER, or
// on systems without a registry the file named by PALM_REGISTRY_FILE):
//   list                    every value: path, type and data, a value per line
//   get PATH                the data of the value alone
//   set PATH sz TEXT        sets a string value
//   set PATH dword NUMBER   sets a double-word value (decimal, 0 to 4294967295)
// PATH is a key path with the value name as its last component, e.g.
// "Software\U.S. Robotics\Pilot Desktop\Core\Path". Output goes to `out`,
// messages to `err`. Returns the exit code.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace palm_registry

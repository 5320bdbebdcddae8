#pragma once

#include <cstdio>

namespace prcflag {

// Offset of the byte that the copy gets, and the value it is set to.
inline constexpr long kFlagOffset = 575;
inline constexpr unsigned char kFlagValue = 2;

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsage = 2;

// Copies the file named by argv[1] to the file named by argv[2] with the byte
// at kFlagOffset set to kFlagValue. Messages go to `err`; the answers to
// --help and --version to `out`. Returns the exit code.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace prcflag

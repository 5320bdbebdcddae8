#pragma once

#include <string>

namespace platform {

// The program's whole command line as one string, the program path included.
// On Windows this is the raw line the process was started with (in the ANSI
// code page), and `argc`/`argv` are not used. Elsewhere it is `argv` joined
// with single blanks, each argument that holds a blank or a tab, or is empty,
// written in double quotes, so that a reader that splits at white space and
// honours double quotes gets the arguments back.
std::string commandLine(int argc, const char* const* argv);

}  // namespace platform

/*
 * Returns the whole command line as Windows holds it, ignoring both arguments.
 */
#include "platform/command_line.h"

#include <windows.h>

namespace platform {

std::string commandLine(int, const char* const*) {
    const char* line = ::GetCommandLineA();
    return line ? std::string(line) : std::string();
}

}  // namespace platform

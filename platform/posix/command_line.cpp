/*
 * Builds one line from argv in a single pass: the three arguments a, b c and an empty one become a
 * "b c" "".
 */
#include "platform/command_line.h"

namespace platform {

std::string commandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (i > 0) line += ' ';
        if (argument.empty() || argument.find_first_of(" \t") != std::string_view::npos) {
            line += '"';
            line += argument;
            line += '"';
        } else {
            line += argument;
        }
    }
    return line;
}

}  // namespace platform

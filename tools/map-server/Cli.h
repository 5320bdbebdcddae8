#pragma once

#include <ostream>

namespace mapserver {

// The map-server program: reads the options, loads the geography, serves
// until SIGINT or SIGTERM. Returns the exit code: 0 after a clean stop, 1
// when the server can't start, 2 for a usage error.
int runCli(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace mapserver

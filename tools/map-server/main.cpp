/*
 * Passes the arguments and standard streams to runCli and returns its result as the exit code.
 */
#include <iostream>

#include "Cli.h"

int main(int argc, char** argv) {
    return mapserver::runCli(argc, argv, std::cout, std::cerr);
}

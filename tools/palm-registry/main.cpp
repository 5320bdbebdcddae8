/*
 * Hands the command line and the standard streams to palm_registry::run.
 */
#include <cstdio>

#include "palm_registry.h"

int main(int argc, char** argv) { return palm_registry::run(argc, argv, stdout, stderr); }

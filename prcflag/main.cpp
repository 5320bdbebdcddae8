/*
 * Runs the tool with the process's own arguments and standard streams.
 */
#include <cstdio>

#include "prcflag.h"

int main(int argc, char** argv) { return prcflag::run(argc, argv, stdout, stderr); }

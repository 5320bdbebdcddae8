// updater-pack: builds and lists update packages of the updater.
#include <iostream>
#include <string>
#include <vector>

#include "pack.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return updater_pack::run(args, std::cout, std::cerr);
}

/*
 * Implements the default wait by putting the calling thread to sleep.
 */
#include "install_reporter.h"

#include <thread>

namespace installer {

void InstallReporter::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace installer

#include "platform/display.h"

namespace platform {

// Every interactive Windows session has its desktop.
bool windowSystemAvailable() { return true; }

}  // namespace platform

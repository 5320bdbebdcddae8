/*
 * Reports a window system as present when one of three environment variables is set and not empty.
 */
#include "platform/display.h"

#include <cstdlib>
#include <initializer_list>

namespace platform {

bool windowSystemAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace platform

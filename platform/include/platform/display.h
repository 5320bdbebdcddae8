#pragma once

namespace platform {

// Whether the programs' windows can be shown: always on Windows; elsewhere
// when an X or Wayland display is named (DISPLAY, WAYLAND_DISPLAY) or the
// toolkit is told which window system to use (QT_QPA_PLATFORM, such as the
// offscreen one of the tests). Without one, a windowed program says so
// instead of starting.
bool windowSystemAvailable();

}  // namespace platform

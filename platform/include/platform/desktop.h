#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace platform {

// The current user's desktop folder, without a trailing separator; empty when
// it can't be found. On Windows this is the value "Desktop" of the key
// SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders under
// HKEY_CURRENT_USER. Elsewhere it is the desktop folder named in the user's
// folder settings (user-dirs.dirs in $XDG_CONFIG_HOME, else ~/.config), else
// ~/Desktop; when that folder does not exist, the home folder itself.
std::string desktopFolder();

// Asks the desktop to carry out its "open" action on `file`, so that the
// program that owns the file's type takes it; returns without waiting for
// that program. `ownerWindow` is the native handle of the window that asks
// (0 for none). On Windows: ShellExecute with the verb "open", no parameters,
// no working folder and SW_HIDE. Elsewhere: `xdg-open` from PATH, started
// directly with the file's absolute path as its only argument (no shell sees
// the name).
Status shellOpen(std::uintptr_t ownerWindow, const std::string& file);

}  // namespace platform

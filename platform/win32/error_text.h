#pragma once

#include <windows.h>

#include <string>

namespace platform::detail {

// The system's text for an error code, without its trailing line end and
// full stop.
std::string errorText(DWORD error);

// The text of GetLastError().
inline std::string lastErrorText() { return errorText(::GetLastError()); }

}  // namespace platform::detail

#pragma once

#include "render/URLManager.h"

// The URL builder's settings from the shared start-up values: the
// application path, the file separator and the embedded flag of Main, and
// the user name and password of the preference store, read afresh for
// every URL while "UseHTTPAuthentication" is on. Call it after start-up
// has filled Main.
URLManager::Settings makeURLSettings();

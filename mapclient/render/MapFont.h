#pragma once

#include <string_view>

#include <QFont>

// A plain font of the map client's families: "Dialog" (drawn with IPA
// Gothic) or "Serif" (drawn with IPA Mincho). family() reports the family
// name as given; the IPA face is the fallback that does the drawing where no
// font of that name is installed. Map documents give text sizes in points
// of a 72-dpi display, so a size of n is n pixels on every canvas and in
// every measurement, whatever the screen's resolution. Safe on any thread.
QFont createMapFont(std::u16string_view family, int pointSize);

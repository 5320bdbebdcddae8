#pragma once

#include <string_view>

#include <QFont>

// A plain font of the map client's families: "Dialog" (drawn with IPA
// Gothic) or "Serif" (drawn with IPA Mincho). family() reports the family
// name as given; the IPA face is the fallback that does the drawing where no
// font of that name is installed. Safe on any thread.
QFont createMapFont(std::u16string_view family, int pointSize);

#pragma once

#include <string>

// The start-up values the layer stack takes from the application: the
// application layer fills them from its message bundle and preferences, so
// that rendering depends on neither.
struct LayerSettings {
    // Title of the user-drawing layer's parameter block: the message
    // "ProgramString_ViewSetting" of the bundle in force.
    std::u16string viewSettingTitle;
    // Preference "UseXML": "," separates the numbers of an MRL's bl and tr
    // values when true, "/" when false.
    bool useXML = true;
};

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
    // Threads that paint a full frame, each a band of its rows: 0 chooses
    // by the machine's cores (at most 8) and the size of the frame, 1 paints
    // on the calling thread alone, more forces that many bands.
    int paintThreads = 0;
};

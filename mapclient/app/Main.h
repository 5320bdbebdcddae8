#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AppPreference.h"
#include "app/WebPageHost.h"
#include "resources/ResourceBundle.h"

// The values the whole map client shares. The start-up fills them before any
// other thread of the client runs; afterwards they are only read (the store
// behind `prefer` guards its own table).
class Main {
public:
    // True when embedded in a web page, false for the standalone program.
    static inline bool IsEmbedded = true;
    // Standalone: the working directory. Embedded: the host page's address up
    // to, not including, its last "/".
    static inline std::string app_path;
    // Standalone: the working directory. Embedded: the host page's address.
    static inline std::string document_base;
    // Standalone: the working directory. Embedded: the client's load address.
    static inline std::string code_base;
    // The file separator: the platform's standalone, "/" embedded.
    static inline std::string FSP;
    // The interface texts in force.
    static inline std::unique_ptr<ResourceBundle> Resources;
    // The one preference store, created before anything else.
    static inline std::unique_ptr<AppPreference> prefer;
    // The help page address (preference "HelpURL"), embedded only.
    static inline std::optional<std::string> HelpURL;
    // The host page when embedded; none standalone.
    static inline std::unique_ptr<WebPageHost> Parent;
};

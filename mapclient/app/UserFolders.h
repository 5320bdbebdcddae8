#pragma once

#include <QString>

#include <string>

// Where the standalone map client keeps what it writes for its user: in the
// user's base folders as QStandardPaths names them (on Linux the XDG ones),
// under "palm-suite/mapclient" beside the suite's other settings, never
// beside the program or in the working directory. The key that protects the
// stored password lives in the platform's credential store (the keyring,
// else "palm-suite/keys" in the same config folder). The folders may not
// exist yet; whoever writes there makes them.
class UserFolders {
public:
    // The folder of "preference.ini": palm-suite/mapclient in the config
    // folder ($XDG_CONFIG_HOME, else ~/.config).
    static std::string preferenceFolder();
    // The folder of saved received files: palm-suite/mapclient/received in
    // the data folder ($XDG_DATA_HOME, else ~/.local/share).
    static QString receivedFolder();
};

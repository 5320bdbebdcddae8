#pragma once

#include <QString>

#include <string>

#include "install_config.h"

namespace installer::ui {

// How the texts of a configuration (licence, captions, description, readme)
// are decoded for the dialogs. A configuration written on Japanese Windows is
// in its code page, windows-31j (Shift_JIS); one written elsewhere in UTF-8.
enum class ConfigEncoding {
    Utf8,
    Windows31J,
};

// UTF-8 when everything the configuration holds from its reading position on
// is valid UTF-8 (plain ASCII included), else windows-31j. Leaves the
// configuration at the position it had.
ConfigEncoding detectConfigEncoding(ConfigStream& config);

// The text of bytes read from a configuration of that encoding. Bytes that are
// no character of it become U+FFFD.
QString decodeConfigText(const std::string& bytes, ConfigEncoding encoding);

}  // namespace installer::ui

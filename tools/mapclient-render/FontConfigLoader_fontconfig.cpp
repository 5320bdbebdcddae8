#include "FontConfigLoader.h"

#include <clocale>

#include <fontconfig/fontconfig.h>

namespace maprender {

FontConfigLoader::FontConfigLoader() {
    // The Qt application sets the locale from the environment when it
    // starts; setting the same one first means that it does not change
    // under fontconfig, which reads numbers while it parses its files.
    std::setlocale(LC_ALL, "");
    // Qt's font database calls FcInit itself, which finds the
    // configuration loaded here.
    m_thread = std::thread([] { FcInit(); });
}

FontConfigLoader::~FontConfigLoader() { wait(); }

void FontConfigLoader::wait() {
    std::call_once(m_joined, [this] { m_thread.join(); });
}

}  // namespace maprender

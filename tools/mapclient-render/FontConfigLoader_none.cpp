#include "FontConfigLoader.h"

namespace maprender {

// Qt finds the system's fonts without a configuration to load here.
FontConfigLoader::FontConfigLoader() = default;

FontConfigLoader::~FontConfigLoader() = default;

void FontConfigLoader::wait() {}

}  // namespace maprender

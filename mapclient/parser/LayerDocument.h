#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/Console.h"

class LayerDataList;

// Builds one map document, as a layer's request received it (its bytes, in
// Shift_JIS), into the layer. The process list and the drawing data are
// built into new lists without the layer lock and then installed together
// in one step under it, so a painter sees either the old lists or the new
// ones, never a half-built one. The drawing list takes the process list's
// encoding and version.
//
// A malformed number ends the build where it stands without failing it:
// what was built is installed and the error's message returned (none for
// a whole build). The builder's console lines go to console. Needs the Qt
// application (texts are measured with fonts).
std::optional<std::string> buildLayerDocument(LayerDataList& layer, std::string_view bytes,
                                              const mcutil::Console& console);

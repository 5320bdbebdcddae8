#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/DrawingDataList.h"
#include "render/ProcessList.h"
#include "util/Console.h"

class LayerDataList;

// The lists built from one map document.
struct BuiltDocument {
    std::unique_ptr<ProcessList> processList;
    std::unique_ptr<DrawingDataList> drawingList;
    // The message of the malformed number that ended the build early; none
    // for a whole build.
    std::optional<std::string> stopped;
};

// Builds one map document, as a layer's request received it (its bytes, in
// Shift_JIS), into new lists for the layer whose data list carries
// layerIndex; the drawing list takes the process list's encoding and
// version. A malformed number ends the build where it stands without
// failing it: the lists keep what was built. The builder's console lines go
// to console. Takes no lock: a request thread builds while the layers are
// painted. Needs the Qt application (texts are measured with fonts).
BuiltDocument buildDocument(std::string_view bytes, int layerIndex, const mcutil::Console& console);

// Installs both lists in the layer in one step under the layer lock, so a
// painter sees either the old lists or the new ones, never one of each.
void installDocument(LayerDataList& layer, BuiltDocument built);

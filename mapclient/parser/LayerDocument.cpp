#include "parser/LayerDocument.h"

#include <memory>
#include <mutex>
#include <utility>

#include "parser/OrvessaParser.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

namespace {

std::unique_lock<std::recursive_mutex> lockOf(const LayerDataList& layer) {
    const LayerManager* manager = layer.getLayerManager();
    return manager != nullptr ? manager->lock() : std::unique_lock<std::recursive_mutex>();
}

}  // namespace

std::optional<std::string> buildLayerDocument(LayerDataList& layer, std::string_view bytes,
                                              const mcutil::Console& console) {
    int layerIndex = 0;
    {
        const auto held = lockOf(layer);
        layerIndex = layer.drawList->layerIndex;
    }
    auto process = std::make_unique<ProcessList>();
    auto drawing = std::make_unique<DrawingDataList>(layerIndex);
    std::optional<std::string> stopped;
    {
        OrvessaParser parser;
        parser.processList = process.get();
        parser.drawingList = drawing.get();
        parser.consoleSink = console;
        try {
            parser.parse(mcutil::decodeShiftJis(bytes));
        } catch (const mcutil::MapException& e) {
            stopped = e.what();
        }
    }
    drawing->setEncoding(process->Encoding);
    drawing->Version = process->Version;

    const auto held = lockOf(layer);
    layer.setProcessList(std::move(process));
    layer.setDrawingDataList(std::move(drawing));
    return stopped;
}

/*
 * Building and installing are separate steps: the slow build fills lists that no painter can see
 * yet, and only the short handover needs the layer lock.
 */
#include "parser/LayerDocument.h"

#include <mutex>
#include <utility>

#include "parser/OrvessaParser.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

BuiltDocument buildDocument(std::string_view bytes, int layerIndex, const mcutil::Console& console) {
    BuiltDocument built{std::make_unique<ProcessList>(), std::make_unique<DrawingDataList>(layerIndex), std::nullopt};
    {
        // The inner scope ends the parser, and with it the scanned elements and text, before the
        // header values are copied; the lists stay with built.
        OrvessaParser parser;
        parser.processList = built.processList.get();
        parser.drawingList = built.drawingList.get();
        parser.consoleSink = console;
        try {
            parser.parse(mcutil::decodeShiftJis(bytes));
        } catch (const mcutil::MapException& e) {
            built.stopped = e.what();
        }
    }
    built.drawingList->setEncoding(built.processList->Encoding);
    built.drawingList->Version = built.processList->Version;
    return built;
}

void installDocument(LayerDataList& layer, BuiltDocument built) {
    const LayerManager* manager = layer.getLayerManager();
    // A layer without a manager has no lock to take; held is then empty and releases nothing.
    const auto held = manager != nullptr ? manager->lock() : std::unique_lock<mcutil::RecursiveMutex>();
    layer.setProcessList(std::move(built.processList));
    layer.setDrawingDataList(std::move(built.drawingList));
}

// What joins the parse step to the rest of the client: installing its
// result in a layer, and where received files are saved by default.
#include <optional>
#include <utility>

#include "app/Main.h"
#include "app/ParseProcess.h"
#include "app/UserFolders.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"

void installReceived(LayerDataList& layer, ReceivedDocument received, const std::optional<Coordinates>& view) {
    if (!received.hasDocument) {
        return;
    }
    const LayerManager* manager = layer.getLayerManager();
    const auto held = manager != nullptr ? manager->lock() : std::unique_lock<mcutil::RecursiveMutex>();
    if (received.layerType) {
        layer.TYPE = *received.layerType;
    }
    installDocument(layer, std::move(received.built));
    if (view) {
        layer.setViewCoordinates(*view);
    }
    if (layer.TYPE == LayerManager::TYPE_LAYER_RASTER) {
        layer.drawList->setImageTranslation(layer.layerTrans);
    }
}

ParseProcess::Saving ParseProcess::defaultSaving() {
    return Saving{[] { return Main::prefer && Main::prefer->isSaveReceivedFile(); },
                  [] { return UserFolders::receivedFolder(); }};
}


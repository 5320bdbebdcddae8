#pragma once

class LayerManager;

// How request threads and windows ask the main map panel to open, close and
// refresh its dialogs. The layer manager is borrowed for the call only.
class DialogControlHandler {
public:
    virtual ~DialogControlHandler();

    virtual void closeDialogMRL() = 0;
    virtual void openDialogMRL() = 0;
    virtual void setLayerManager(LayerManager* layerManager) = 0;
    virtual void updateDialogMRL(LayerManager* layerManager) = 0;
    virtual void updateDialogParam(LayerManager* layerManager) = 0;
    virtual void updateDialogQuery(LayerManager* layerManager) = 0;
    virtual void updateURLManager() = 0;
};

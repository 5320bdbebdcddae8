#pragma once

class DialogControlHandler;
class FramePosition;
class LayerManager;
class MessageHandler;
class PanelDrawing;
class ProcessList;
class QImage;
class QWidget;
class QueryDataList;

// What the map client's windows (the request list window, the query and
// parameter dialogs, the position window and the drawing-tools windows) ask
// of the main map panel. The panel implements it; tests give the windows a
// fake. GUI thread only.
class MapPanel {
public:
    virtual ~MapPanel() = default;

    virtual LayerManager& getLayerManager() = 0;
    virtual PanelDrawing& getPanelDrawing() = 0;
    // Messages, progress and connection state, as the request threads
    // report them.
    virtual MessageHandler& messageHandler() = 0;
    // Opening, closing and refreshing the request list window.
    virtual DialogControlHandler& dialogControl() = 0;
    // The toolbar's picture strip, 812 by 44 pixels; a null image when it
    // could not be loaded (buttons then show no icon).
    virtual const QImage& getToolbarImage() const = 0;
    // The window the panel sits in, as parent of dialogs.
    virtual QWidget* window() = 0;

    virtual bool isPalmMode() const = 0;
    // Whether a request has succeeded since the last failure.
    virtual bool getConnectStatus() const = 0;
    // Whether layer requests are running.
    virtual bool isProcessing() const = 0;

    // Requests for a layer's query, parameter and upload blocks. The layer
    // is the first whose process list is `processList` (by identity); the
    // panel finds it at once, and the request copies what it sends, so both
    // references need only last for the call.
    virtual void requestQuery(const ProcessList& processList, const QueryDataList& queryList) = 0;
    virtual void requestParam(const ProcessList& processList, const QueryDataList& paramList) = 0;
    virtual void uploadToBBSServer(const ProcessList& processList,
                                   const QueryDataList& queryList) = 0;

    // The position window: opened on the Position command, none when closed.
    virtual void openPositionDialog() = 0;
    virtual void closePositionDialog() = 0;
    virtual FramePosition* getPositionDialog() = 0;

    // The drawing-tools window, opened from the request list window or from
    // the main window (`openedFrom`); shown again when it exists.
    virtual void openDialogUserDrawing(QWidget* openedFrom) = 0;
    virtual void closeDialogUserDrawing() = 0;
};

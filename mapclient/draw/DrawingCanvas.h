#pragma once

#include <QColor>

#include "render/LayerCanvas.h"

// What the drawing manager needs of the map canvas beyond the layer stack's
// needs: its user-drawing mode, the tool code it keeps while a shape is
// drawn, and its colours. The canvas widget implements it; the manager
// borrows it, and the canvas must outlive the manager. Called on the event
// thread.
class DrawingCanvas : public LayerCanvas {
  public:
    // In user-drawing mode the canvas hands its mouse events to the tools.
    virtual void startUserDrawingMode() = 0;
    virtual void exitUserDrawingMode() = 0;
    // The tool code of DrawingManager (TYPE_DRAWING_*); -1 for none.
    virtual void setDrawingType(int type) = 0;
    virtual int getDrawingType() const = 0;
    virtual QColor getBackground() const = 0;
    virtual QColor getForeground() const = 0;
};

// What the drawing manager needs of the drawing-tools window. The window
// implements it and outlives the manager. Called on the event thread.
class DrawingToolsView {
  public:
    virtual ~DrawingToolsView() = default;
    // The Save button.
    virtual void setSaveEnabled(bool enabled) = 0;
    // The button states of no tool at work.
    virtual void setButtonOrdinaryStatus() = 0;
};

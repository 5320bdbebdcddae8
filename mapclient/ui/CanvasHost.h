#pragma once

#include <Qt>

#include "trans/Coordinates.h"
#include "trans/Geometry.h"
#include "trans/UTDoublePoint.h"

class PanelPosition;
class XlinkInformation;

// What the map canvas asks of the main map panel: the connection state,
// the view changes of its tools, links, positions and the panel's cursor.
// Called on the GUI thread only. The panel's messages go through its
// MessageHandler side.
class CanvasHost {
public:
    virtual ~CanvasHost() = default;

    // Whether a map is connected; clicks do nothing without one.
    virtual bool getConnectStatus() const = 0;
    // Follows a map link; throws std::exception with a text for the user.
    virtual void connectHyperLink(const XlinkInformation& link) = 0;
    // The new view is the pixel rectangle of the canvas (L, T left and
    // top, R, B right and bottom).
    virtual void zoomViewArea(const Coordinates& pixels) = 0;
    // The new view is the old one enlarged by oldSize / newSize.
    virtual void zoomArea(int oldSize, int newSize) = 0;
    // The view moves by offset pixels.
    virtual void scrollViewArea(const Point& offset) = 0;
    // A map position read from the canvas for the position window; nothing
    // when that window is not open.
    virtual void showPosition(const UTDoublePoint& position) = 0;
    // A map position read from the canvas for a query's position field.
    virtual void setQueryPosition(PanelPosition* field, const UTDoublePoint& position) = 0;
    // The panel shows the cursor the canvas shows.
    virtual void setPanelCursor(Qt::CursorShape shape) = 0;
};

#pragma once

#include <QString>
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

    // Commands the canvas takes from the keyboard; each does what the
    // toolbar button of the same name does, and nothing while that button
    // is disabled.
    enum class Command { ZoomIn, ZoomOut, Back, Forward, Reload, StopRequest };
    virtual void runCommand(Command command) = 0;
    // Whether layer requests are running; the canvas's own gestures (wheel,
    // drag, double-click, keys) wait for them to end.
    virtual bool isProcessing() const = 0;
    // Connects to the map request list at `location` (a file path or an
    // address), as the Connect command does with a chosen file; used when a
    // request list is dropped on the window.
    virtual void openRequestList(const QString& location) = 0;
};

#pragma once

#include <string>

class DialogControlHandler;

// What the layer stack needs of the main map panel: its dialog control,
// its scale display and a fresh layout after the stack was reordered. The
// panel implements it and outlives the layer manager's use of it.
class LayerParentWindow {
public:
    virtual ~LayerParentWindow() = default;

    // The panel's dialog control side; not owned.
    virtual DialogControlHandler* getDialogControlHandler() = 0;
    // Shows text (UTF-8) in the scale display. Called from request
    // threads too: the panel carries the call over to its event thread.
    virtual void setScale(const std::string& text) = 0;
    // Whether the panel is on screen.
    virtual bool isShowing() const = 0;
    // Hides (false) or shows (true) the panel; hiding and showing again
    // lays it out and paints it anew.
    virtual void setVisible(bool visible) = 0;
};

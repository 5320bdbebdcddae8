#pragma once

#include "trans/Geometry.h"

// What the layer stack needs of the map canvas: its size and a repaint.
// The canvas widget implements it; the layer manager only borrows it, and
// the canvas must outlive the manager's use of it.
class LayerCanvas {
public:
    virtual ~LayerCanvas() = default;

    // The canvas size in pixels. Called from any thread, also while the
    // layer lock is held.
    virtual Dimension getCanvasSize() const = 0;
    // Repaints the map through the back buffer. Called from any thread;
    // never while the layer lock is held by the caller.
    virtual void repaintMap() = 0;
};

// A canvas of one size that is never shown: the layer stack of a program
// or benchmark that paints into images of its own.
class FixedCanvas : public LayerCanvas {
public:
    explicit FixedCanvas(Dimension size) : m_size(size) {}
    Dimension getCanvasSize() const override { return m_size; }
    void repaintMap() override {}

private:
    Dimension m_size;
};

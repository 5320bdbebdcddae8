#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include <QFont>
#include <QPoint>

#include "trans/Geometry.h"

class DrawingDataList;
class LayerCanvas;
class PixelLines;
class QPainter;
class SVGObject;
class Translation;
class XlinkInformation;

// The painter of one layer: draws the objects of a drawing data list with
// the layer's transform, aliased, onto a QPainter (normally on the canvas's
// back buffer). Borrows the transform, the canvas and the list it paints;
// the layer that owns it owns those too. draw() runs under the layer lock
// (the layer manager takes it), on the event thread or a request thread.
class DrawingLayer {
public:
    // translation: the layer's transform. canvas: gives the size that a
    // raster picture is clipped to; none takes the painter's device size.
    explicit DrawingLayer(Translation* translation, LayerCanvas* canvas = nullptr);
    DrawingLayer(const DrawingLayer&) = delete;
    DrawingLayer& operator=(const DrawingLayer&) = delete;

    // "Dialog", plain, 12 points: the font of the copyright line.
    QFont font12;

    // Remembers the drag offset (0, 0 for none), the list and the layer
    // index, then paints the list when it, the transform and visibility
    // allow. Rebuilds the display polygons of the list's links, measures
    // texts and sets their thin-out flags when thin-out is on. Never throws.
    void draw(QPainter& g, DrawingDataList* dataList, std::optional<Point> offset, int layerIndex);

    void setThinout(bool on) { m_thinout = on; }
    bool isThinout() const { return m_thinout; }
    void setTranslation(Translation* translation) { m_translation = translation; }
    Translation* getTranslation() const { return m_translation; }
    // Switched by the layer window on the event thread, read by painters on
    // any thread, hence atomic.
    void setVisible(bool visible) { m_visible.store(visible); }
    bool isVisible() const { return m_visible.load(); }
    int getLayerIndex() const { return m_layerIndex; }

private:
    void drawRaster(QPainter& g, DrawingDataList& list);
    void prepareThinout(DrawingDataList& list);
    void drawObject(QPainter& g, DrawingDataList& list, SVGObject& object);
    void drawStrokePolyline(const SVGObject& object);
    // lineWidth passes of m_points, pass k moved by (k, k).
    void drawPassPolylines(int lineWidth, const QColor& colour);
    void drawCircle(QPainter& g, const SVGObject& object, bool fill);
    void drawText(QPainter& g, const DrawingDataList& list, const SVGObject& object);
    void drawCurve(QPainter& g, const SVGObject& object);
    void drawSymbolImage(QPainter& g, const DrawingDataList& list, const SVGObject& object);
    void rebuildLinkArea(XlinkInformation& link);
    // The display point of a local point, without the drag offset.
    Point toDisplay(int x, int y);
    // m_points = the local points in display points, plus the drag
    // offset; m_bounds their bounding box.
    void loadDisplayPoints(const Polygon& local);
    // False when a figure within m_bounds, widened by extra pixels to the
    // right and below, cannot touch the painter's device: it is skipped.
    bool boundsVisible(const QPainter& g, int extra) const;

    Translation* m_translation;
    LayerCanvas* m_canvas;
    std::atomic<bool> m_visible{true};
    bool m_thinout = false;
    int m_shiftX = 0;
    int m_shiftY = 0;
    DrawingDataList* m_dataList = nullptr;
    int m_layerIndex = 0;
    // Scratch of the paint in progress, kept to reuse its storage.
    Polygon m_points;
    // Bounding box of m_points: left, top, right, bottom (inclusive).
    int64_t m_left = 0;
    int64_t m_top = 0;
    int64_t m_right = -1;
    int64_t m_bottom = -1;
    std::vector<QPoint> m_qpoints;
    // The line drawer of the paint in progress.
    PixelLines* m_lines = nullptr;
};

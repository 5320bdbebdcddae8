#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include <QFont>
#include <QPoint>
#include <QRect>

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
    // The same without offset, keeping each object's display bounds (the
    // pixels it may paint, without the offset) for drawWithin.
    void drawKeepingBounds(QPainter& g, DrawingDataList* dataList, int layerIndex);
    // Paints, moved by offset, only the objects whose kept bounds meet area
    // (the caller clips the painter to it). Thin-out flags and link polygons
    // stay as the last paint made them: neither depends on the offset.
    // Every object is painted when the bounds were kept for another list or
    // the list's object count changed since.
    void drawWithin(QPainter& g, DrawingDataList* dataList, Point offset, int layerIndex, const QRect& area);
    // Whether each object of the last drawKeepingBounds whose lines the
    // painter drew (see PixelLines) lies, moved by offset, wholly inside
    // one of areas or wholly outside canvas: only such lines keep their
    // pixels when moved, since a clip or the image edge changes the others.
    bool keptLinesFit(const Point& offset, const std::vector<QRect>& areas, const QRect& canvas) const;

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
    enum class Pass { Plain, KeepBounds, Within };
    // Display bounds of one object: left, top, right, bottom (inclusive);
    // empty when right < left.
    struct Box {
        int64_t left = 0;
        int64_t top = 0;
        int64_t right = -1;
        int64_t bottom = -1;
        // Lines that the painter draws, not PixelLines itself.
        bool painterLines = false;
    };

    // cull: paint only the objects whose kept bounds, moved by the offset,
    // meet it; none paints all.
    void paint(QPainter& g, DrawingDataList* dataList, std::optional<Point> offset, int layerIndex, Pass pass,
               const QRect* cull);
    void drawRaster(QPainter& g, DrawingDataList& list);
    void prepareThinout(DrawingDataList& list);
    void drawObject(QPainter& g, DrawingDataList& list, SVGObject& object);
    void drawStrokePolyline(const SVGObject& object);
    // lineWidth passes of m_points, pass k moved by (k, k).
    void drawPassPolylines(int lineWidth, const QColor& colour);
    void drawCircle(QPainter& g, const SVGObject& object, bool fill);
    void drawText(QPainter& g, const DrawingDataList& list, const SVGObject& object);
    // m_box = the bounds of m_points widened by extra pixels on every side
    // and by grow more to the right and below; lineColour is the colour of
    // lines through them, none for a fill.
    void keepPointBounds(int64_t extra, int64_t grow, const QColor* lineColour);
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
    Pass m_pass = Pass::Plain;
    // The bounds of the object just drawn (KeepBounds pass).
    Box m_box;
    // Per object, in painting order, the bounds kept by the last
    // drawKeepingBounds, and the list they belong to (compared, never used).
    std::vector<Box> m_objectBounds;
    // Those of them whose lines the painter drew.
    std::vector<Box> m_painterLineBounds;
    const DrawingDataList* m_boundsList = nullptr;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QImage>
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
    // Whether each object of the last drawKeepingBounds (or measured frame)
    // whose lines the painter drew (see PixelLines) lies, moved by offset,
    // wholly inside one of areas or wholly outside canvas: only such lines
    // keep their pixels when moved or cut into bands, since a clip or the
    // image edge changes the others.
    bool keptLinesFit(const Point& offset, const std::vector<QRect>& areas, const QRect& canvas) const;

    // One layer of a frame painted in bands: its painter, list and index.
    struct FramePart {
        DrawingLayer* painter;
        DrawingDataList* list;
        int index;
    };
    // Paints the parts unmoved, in their order, into target (the image g
    // paints plainly: 32 bits, no transform, clip or blending) in horizontal
    // bands side by side (mcutil::parallelFor), with the pixels, thin-out
    // flags, link polygons and kept bounds of painting each part with
    // drawKeepingBounds on one thread, one after the other. threads: 0
    // chooses by the machine's cores (at most 8) and the size of the frame,
    // 1 or more gives that many bands. False, with nothing drawn, where one
    // thread would paint the frame: the caller paints it then. The threads
    // end before it returns.
    static bool paintInBands(QPainter& g, QImage& target, const std::vector<FramePart>& parts, bool thinout,
                             int threads);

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
    // The steps of paintInBands; they keep the objects' bounds as
    // drawKeepingBounds does.
    // 1. On the calling thread: remembers the list and index, thins out
    //    texts, gives anchored symbol links their rectangle.
    //    g: the painter of the whole frame.
    void prepareFrame(const QPainter& g, DrawingDataList* dataList, int layerIndex);
    // 2. On the calling thread, while other threads may measure chunks
    //    (step 3): measures the frame's texts and makes their pictures.
    void prepareTexts();
    // 3. On any thread, one chunk each at once: the bounds of the objects
    //    of that chunk (kMeasureChunk objects from chunk * kMeasureChunk)
    //    but its texts, and their display points, kept for the bands.
    static constexpr size_t kMeasureChunk = 512;
    size_t frameChunkCount() const { return (m_frameObjects.size() + kMeasureChunk - 1) / kMeasureChunk; }
    void measureChunk(size_t chunk);
    // 4. On the calling thread, once all are measured and prepared.
    void keepMeasuredBounds();
    //    Adds to rows[y] (one per row of the frame) an estimate of the work
    //    of painting row y, so that bands can be cut to equal work.
    void addRowWork(std::vector<double>& rows) const;
    // 5. On any thread, one band each at once: paints the objects whose
    //    bounds meet band; g paints the frame's image clipped to band. Only
    //    reads the layer, the list and the kept bounds.
    void paintBand(QPainter& g, const QRect& band) const;
    // Or, where the bands would change pixels, the whole frame on the
    // calling thread instead.
    void paintWhole(QPainter& g);
    // 6. On the calling thread: rebuilds the link polygons; g is the
    //    painter of the whole frame, left clipped as after a one-thread
    //    paint.
    void finishFrame(QPainter& g);

    // Band: a Within pass of one band of a prepared frame, on its own thread.
    enum class Pass { Plain, KeepBounds, Within, Measure, Band };
    // Display bounds of one object: left, top, right, bottom (inclusive);
    // empty when right < left.
    struct Box {
        int64_t left = 0;
        int64_t top = 0;
        int64_t right = -1;
        int64_t bottom = -1;
        // Lines that the painter drew, not PixelLines itself.
        bool painterLines = false;
    };
    // The state of one paint in progress: one per thread.
    struct Work {
        Pass pass = Pass::Plain;
        // The transform used: the layer's, or a copy of it on a band's
        // thread (converting a point settles values in the transform).
        Translation* translation = nullptr;
        int shiftX = 0;
        int shiftY = 0;
        // The transform as scale and offset, local to global and global to
        // display, taken from it on first use (linearReady) where it has
        // that form (linear), so that points convert without recomputing
        // them per point.
        bool linearReady = false;
        bool linear = false;
        double a = 0, e = 0, d = 0, f = 0, sx = 0, ox = 0, sy = 0, oy = 0;
        void use(Translation* t) {
            translation = t;
            linearReady = false;
        }
        // Display points of the object in hand, plus the drag offset.
        Polygon points;
        // Bounding box of points: left, top, right, bottom (inclusive).
        int64_t left = 0;
        int64_t top = 0;
        int64_t right = -1;
        int64_t bottom = -1;
        std::vector<QPoint> qpoints;
        PixelLines* lines = nullptr;
        // The last text font: as given, and aliased as it is measured and
        // set on the painter. Reusing it spares a look-up in the font
        // database, which takes a lock shared by all threads.
        std::optional<QFont> textFont;
        QFont aliasedFont;
        // Whether the painter has aliasedFont as its font.
        bool fontOnPainter = false;
        // Measured in aliasedFont: its line height, and texts' boxes.
        int fontHeight = 0;
        std::unordered_map<std::u16string, QRect> textBoxes;
        // The bounds of the object just handled (KeepBounds, Measure).
        Box box;
        // Measure: where the display points of each object go. Band: the
        // object's points kept by the measure, used instead of converting
        // its local points again.
        std::vector<int32_t>* keptPoints = nullptr;
        const int32_t* stored = nullptr;
        int storedCount = 0;
        bool keeps() const { return pass == Pass::KeepBounds || pass == Pass::Measure; }
    };

    // cull: paint only the objects whose kept bounds, moved by the offset,
    // meet it; none paints all. prepared: thin-out is already done.
    void paint(QPainter& g, DrawingDataList* dataList, std::optional<Point> offset, int layerIndex, Pass pass,
               const QRect* cull, bool prepared = false);
    // The objects of list in painting order.
    void paintObjects(QPainter& g, Work& w, DrawingDataList& list, const QRect* cull);
    void drawRaster(QPainter& g, DrawingDataList& list, int shiftX, int shiftY, const QRect& canvas) const;
    QRect canvasRect(const QPainter& g) const;
    void prepareThinout(DrawingDataList& list);
    // g is none in a Measure pass, which only takes the bounds.
    void drawObject(QPainter* g, Work& w, const DrawingDataList& list, const SVGObject& object) const;
    void drawStrokePolyline(Work& w, const SVGObject& object) const;
    // lineWidth passes of w.points, pass k moved by (k, k).
    static void drawPassPolylines(Work& w, int lineWidth, const QColor& colour);
    void drawCircle(QPainter* g, Work& w, const SVGObject& object, bool fill) const;
    void drawText(QPainter* g, Work& w, const DrawingDataList& list, const SVGObject& object) const;
    // w.box = the bounds of w.points widened by extra pixels on every side
    // and by grow more to the right and below; lineColour is the colour of
    // lines through them, none for a fill.
    static void keepPointBounds(Work& w, int64_t extra, int64_t grow, const QColor* lineColour);
    void drawCurve(QPainter* g, Work& w, const SVGObject& object) const;
    void drawSymbolImage(QPainter* g, Work& w, const DrawingDataList& list, const SVGObject& object) const;
    // An anchored link of a symbol image takes the image's rectangle.
    static void widenSymbolLink(const DrawingDataList& list, const SVGObject& object);
    void rebuildLinkArea(XlinkInformation& link);
    // The display point of a local point, without the drag offset.
    static Point toDisplay(Work& w, int x, int y);
    // w.points = the local points in display points, plus the drag
    // offset, with their bounding box.
    static void loadDisplayPoints(Work& w, const Polygon& local);
    static void prepareLinear(Work& w);
    // False when a figure within the box of w.points, widened by extra
    // pixels to the right and below, cannot touch the painter's device: it
    // is skipped.
    static bool boundsVisible(const QPainter& g, const Work& w, int extra);

    Translation* m_translation;
    LayerCanvas* m_canvas;
    std::atomic<bool> m_visible{true};
    bool m_thinout = false;
    int m_shiftX = 0;
    int m_shiftY = 0;
    DrawingDataList* m_dataList = nullptr;
    int m_layerIndex = 0;
    // The one-thread paint's state, kept to reuse its storage.
    Work m_work;
    // Per object, in painting order, the bounds kept by the last
    // drawKeepingBounds, and the list they belong to (compared, never used).
    std::vector<Box> m_objectBounds;
    // Those of them whose lines the painter drew.
    std::vector<Box> m_painterLineBounds;
    const DrawingDataList* m_boundsList = nullptr;
    // The frame prepared for banded painting: its objects in painting
    // order (empty when the layer paints nothing or only a picture), and
    // the canvas a raster picture clips to.
    std::vector<const SVGObject*> m_frameObjects;
    DrawingDataList* m_frameList = nullptr;
    bool m_frameRaster = false;
    // Per chunk of objects the display points the measure kept, x and y
    // after each other; per object where its points start there and how
    // many there are (-1: none kept).
    std::vector<std::vector<int32_t>> m_chunkPoints;
    struct PointSpan {
        uint32_t start = 0;
        int32_t count = -1;
    };
    std::vector<PointSpan> m_pointSpans;
    // Opaque texts of the frame drawn once on the calling thread, whose
    // font caches are warm (a new thread readies each font anew), and
    // copied into the bands: the picture of one text in one font and
    // colour, and where its top-left corner lies from the text's anchor.
    struct TextSprite {
        QImage image;
        QPoint offset;
    };
    std::vector<QFont> m_spriteFonts;
    std::map<std::tuple<size_t, QRgb, std::u16string>, TextSprite> m_sprites;
    // Per object of the frame its text's picture; none for other objects
    // and for texts the bands draw themselves.
    std::vector<const TextSprite*> m_objectSprites;
    QRect m_frameCanvas;
};

/*
 * Paints one layer, either its raster picture or its drawing objects, in whole pixels. On one
 * thread, paint walks the objects and drawObject converts each to display points, records its box
 * if the pass asks for it, and draws. paintInBands spreads a frame of several layers over threads:
 * prepareFrame, then measuring, then bands of rows painted by paintBand, then finishFrame, in that
 * order. Both ways share drawObject, and a Work object carries the transform and scratch data, one
 * per thread. The recorded boxes outlive the frame, so that drawWithin can skip objects outside a
 * strip.
 */
#include "render/DrawingLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <typeinfo>
#include <utility>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

#include "render/BezierCurve.h"
#include "render/DrawingDataList.h"
#include "render/LayerCanvas.h"
#include "render/MapFont.h"
#include "render/PixelLines.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "render/ThinoutAnalyzer.h"
#include "render/XlinkInformation.h"
#include "trans/Translation.h"
#include "trans/TranslationNormal.h"
#include "util/Numbers.h"
#include "util/ParallelFor.h"

namespace {

// A one-pixel pen that covers both end points of every segment, as the
// map's line passes expect.
QPen linePen(const QColor& colour) {
    // Width 0 is Qt's cosmetic pen, which stays one pixel wide under any painter scale.
    QPen pen(colour, 0);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Fills the pixels whose centres lie inside the circle inscribed in the
// square of side d at (x, y), row by row, so that small discs come out
// symmetric (the aliased ellipse fill of the painter drops a row).
void fillDisc(QPainter& g, int x, int y, int d, const QColor& colour) {
    if (d <= 0) {
        return;
    }
    const double r = d / 2.0;
    for (int j = 0; j < d; ++j) {
        const double dy = j + 0.5 - r;
        const double half = std::sqrt(r * r - dy * dy);
        // floor + 1 and ceil - 1 leave out a pixel whose centre lies exactly on the circle. For d
        // = 4 the first row has half = 1.32 and fills columns 1 to 2, the second has half = 1.94
        // and fills 0 to 3, so the rows are 2, 4, 4 and 2 pixels wide.
        const int first = static_cast<int>(std::floor(r - half - 0.5)) + 1;
        const int last = static_cast<int>(std::ceil(r + half - 0.5)) - 1;
        if (last >= first) {
            g.fillRect(QRect(x + first, y + j, last - first + 1, 1), colour);
        }
    }
}

int pointCount(const Polygon& p) {
    // Takes the smallest of the stated count and both array lengths, so loops over the result stay
    // inside the arrays. A negative count gives 0.
    const auto n = std::min({static_cast<size_t>(std::max(p.npoints, 0)), p.xpoints.size(), p.ypoints.size()});
    return static_cast<int>(n);
}


// Below these a frame is painted on one thread: handing out the bands
// would cost more than it saves.
constexpr size_t kMinBandedObjects = 2000;
// An automatic band is not planned lower than this many rows, which limits the thread count on low
// frames: 40 rows give at most two bands.
constexpr int kMinBandRows = 16;
constexpr int kMaxPaintThreads = 8;

// How many bands a frame of that size with that many objects is painted
// in; threads as in paintInBands. 1 or less paints on one thread.
int bandCount(int width, int height, size_t objects, int threads) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    if (threads > 0) {
        // An explicit thread count skips the object threshold and is limited only by the rows,
        // since cutBands needs at least one row per band.
        return std::min(threads, height);
    }
    if (objects < kMinBandedObjects) {
        return 1;
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0, which the clamp turns into one thread. With 16 cores and
    // 600 rows, min(16, 37) = 16 is cut to 8.
    return std::clamp(std::min(cores, height / kMinBandRows), 1, kMaxPaintThreads);
}

// Cuts the rows of a frame w wide into count bands of about equal work
// (rowWork per row), each at least one row high.
std::vector<QRect> cutBands(const std::vector<double>& rowWork, int count, int w) {
    const int h = static_cast<int>(rowWork.size());
    double total = 0.0;
    for (const double v : rowWork) {
        total += v;
    }
    std::vector<QRect> bands;
    int top = 0;
    // The work done is summed over all bands so far, not per band, so a band that overshoots its
    // goal makes the next one smaller.
    double done = 0.0;
    for (int k = 1; k <= count; ++k) {
        int bottom = h;
        if (k < count) {
            // The first row whose end reaches k / count of the work, leaving
            // a row for each band still to come.
            const double goal = total * k / count;
            // Rows with work 1, 1, 1 and 5 cut in two have a goal of 4. The first band takes rows
            // until one must be left over, giving three rows with work 3, and the second gets the
            // heavy row.
            bottom = top + 1;
            done += rowWork[static_cast<size_t>(top)];
            while (bottom < h - (count - k) && done < goal) {
                done += rowWork[static_cast<size_t>(bottom)];
                ++bottom;
            }
        }
        bands.emplace_back(0, top, w, bottom - top);
        top = bottom;
    }
    return bands;
}

}  // namespace

// Either pointer may be null: without a transform nothing is painted, and without a canvas the
// painter's device gives the size.
DrawingLayer::DrawingLayer(Translation* translation, LayerCanvas* canvas)
    : font12(createMapFont(u"Dialog", 12)), m_translation(translation), m_canvas(canvas) {}

// Records no boxes, and those kept by an earlier drawKeepingBounds stay usable.
void DrawingLayer::draw(QPainter& g, DrawingDataList* dataList, std::optional<Point> offset, int layerIndex) {
    paint(g, dataList, offset, layerIndex, Pass::Plain, nullptr);
}

void DrawingLayer::drawKeepingBounds(QPainter& g, DrawingDataList* dataList, int layerIndex) {
    m_objectBounds.clear();
    m_painterLineBounds.clear();
    // Forgotten before painting, because paint returns early for a hidden or raster layer.
    // drawWithin then finds no matching list and does not use stale boxes.
    m_boundsList = nullptr;
    paint(g, dataList, std::nullopt, layerIndex, Pass::KeepBounds, nullptr);
}

void DrawingLayer::drawWithin(QPainter& g, DrawingDataList* dataList, Point offset, int layerIndex,
                              const QRect& area) {
    // Stays null, so that every object is painted, unless the boxes belong to this list and their
    // number still equals its objects. Boxes are matched by position alone, so a different count
    // makes them useless.
    const QRect* cull = nullptr;
    if (dataList != nullptr && dataList == m_boundsList) {
        size_t count = 0;
        for (const auto& group : dataList->groups) {
            count += group->objectList.size();
        }
        if (count == m_objectBounds.size()) {
            cull = &area;
        }
    }
    paint(g, dataList, offset, layerIndex, Pass::Within, cull);
}

void DrawingLayer::paint(QPainter& g, DrawingDataList* dataList, std::optional<Point> offset, int layerIndex,
                         Pass pass, const QRect* cull, bool prepared) {
    m_shiftX = offset ? offset->x : 0;
    m_shiftY = offset ? offset->y : 0;
    m_dataList = dataList;
    m_layerIndex = layerIndex;
    // The shift, list and index fields are already updated when a hidden layer leaves here.
    if (dataList == nullptr || m_translation == nullptr || !isVisible()) {
        return;
    }
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setRenderHint(QPainter::TextAntialiasing, false);
    g.setRenderHint(QPainter::SmoothPixmapTransform, false);

    if (dataList->isImage()) {
        // A raster layer ends here: it has no object boxes to record, and its links are not
        // rebuilt.
        drawRaster(g, *dataList, m_shiftX, m_shiftY, canvasRect(g));
        return;
    }
    // A Within pass only adds strips to a frame whose thin-out and link
    // polygons were made by the paint it came from.
    if (m_thinout && pass != Pass::Within && !prepared) {
        prepareThinout(*dataList);
    }
    Work& w = m_work;
    w.pass = pass;
    // Fonts are set per painter, and this one may be new, so the font remembered from the last
    // paint must not count as set.
    w.textFont.reset();
    w.fontOnPainter = false;
    w.use(m_translation);
    w.shiftX = m_shiftX;
    w.shiftY = m_shiftY;
    // Lives only for this call, so the pointer in the shared m_work is cleared again after
    // painting.
    PixelLines lines(g);
    w.lines = &lines;
    paintObjects(g, w, *dataList, cull);
    w.lines = nullptr;
    if (pass == Pass::KeepBounds) {
        // Set only after all objects were visited, when the boxes are complete.
        m_boundsList = dataList;
    }
    if (pass == Pass::Within) {
        return;
    }
    // Comes after the objects, because drawing a symbol may have widened its link's local polygon,
    // from which the display area is made.
    for (const auto& link : dataList->xlinkList) {
        rebuildLinkArea(*link);
    }
}

void DrawingLayer::paintObjects(QPainter& g, Work& w, DrawingDataList& list, const QRect* cull) {
    const int64_t dx = w.shiftX;
    const int64_t dy = w.shiftY;
    size_t index = 0;
    for (const auto& group : list.groups) {
        for (const auto& object : group->objectList) {
            if (cull != nullptr) {
                // The index advances for skipped objects too. Groups and objects are walked in the
                // order in which the boxes were recorded, which is what pairs box and object.
                const Box& b = m_objectBounds[index++];
                // A box with right below left belongs to an object that drew nothing. The others
                // are stored without the drag offset, which is added here.
                if (b.right < b.left || b.right + dx < cull->left() || b.left + dx > cull->right() ||
                    b.bottom + dy < cull->top() || b.top + dy > cull->bottom()) {
                    continue;
                }
            }
            // An object that draws nothing leaves the box untouched, so it must not inherit the
            // one before it.
            w.box = Box{};
            drawObject(&g, w, list, *object);
            if (w.pass == Pass::KeepBounds) {
                m_objectBounds.push_back(w.box);
                if (w.box.painterLines) {
                    m_painterLineBounds.push_back(w.box);
                }
            }
        }
    }
}

// Returns false with nothing painted when one thread is enough, and the caller then has to paint
// the layers itself. Otherwise all parts are painted into target, in their order, and the result
// is true. g is a painter for the same frame and serves where work is not split.
bool DrawingLayer::paintInBands(QPainter& g, QImage& target, const std::vector<FramePart>& parts, bool thinout,
                                int threads) {
    const int w = target.width();
    const int h = target.height();
    size_t objects = 0;
    for (const FramePart& p : parts) {
        for (const auto& group : p.list->groups) {
            objects += group->objectList.size();
        }
    }
    // One band per thread: more, smaller bands cost more than they balance.
    const int bands = bandCount(w, h, objects, threads);
    if (bands <= 1) {
        return false;
    }
    // Runs on the calling thread alone, as it writes to the objects, links and layers that the
    // threads later read.
    for (const FramePart& p : parts) {
        p.painter->setThinout(thinout);
        p.painter->prepareFrame(g, p.list, p.index);
    }
    // Chunks of objects to measure, so that threads share uneven layers.
    std::vector<std::pair<DrawingLayer*, size_t>> measures;
    for (const FramePart& p : parts) {
        for (size_t chunk = 0; chunk < p.painter->frameChunkCount(); ++chunk) {
            measures.emplace_back(p.painter, chunk);
        }
    }
    // The calling thread, the one with the frame's fonts, makes the texts'
    // pictures while the others measure; what it throws is thrown once all
    // have measured.
    mcutil::parallelFor(measures.size() + 1, bands, [&](size_t t) {
        if (t == 0) {
            for (const FramePart& p : parts) {
                p.painter->prepareTexts();
            }
            return;
        }
        // Task 0 is the texts, so measuring task t belongs to entry t - 1.
        measures[t - 1].first->measureChunk(measures[t - 1].second);
    });
    // Adds up the work of all layers, since each band paints its rows of every layer.
    std::vector<double> work(static_cast<size_t>(h), 0.0);
    for (const FramePart& p : parts) {
        p.painter->keepMeasuredBounds();
        p.painter->addRowWork(work);
    }
    const std::vector<QRect> rows = cutBands(work, bands, w);
    const QRect canvas(0, 0, w, h);
    bool fits = true;
    for (const FramePart& p : parts) {
        // One line that does not fit in any layer sends the whole frame to the single painter, so
        // the layers stay in order.
        fits = fits && p.painter->keptLinesFit(Point(), rows, canvas);
    }
    if (fits) {
        // bits() may detach the image, so it is called once before the threads start. Each thread
        // then wraps the same memory in an image of its own.
        uchar* bits = target.bits();
        const qsizetype stride = target.bytesPerLine();
        const QImage::Format format = target.format();
        mcutil::parallelFor(rows.size(), bands, [&](size_t k) {
            QImage band(bits, w, h, stride, format);
            QPainter painter(&band);
            // The bands share no row, so this clip keeps two threads from painting the same pixel.
            painter.setClipRect(rows[k]);
            // The order of parts is kept within each band, so later layers cover earlier ones as
            // in an unsplit paint.
            for (const FramePart& p : parts) {
                p.painter->paintBand(painter, rows[k]);
            }
        });
    }
    for (const FramePart& p : parts) {
        if (!fits) {
            p.painter->paintWhole(g);
        }
        p.painter->finishFrame(g);
    }
    return true;
}

void DrawingLayer::prepareFrame(const QPainter& g, DrawingDataList* dataList, int layerIndex) {
    m_shiftX = 0;
    m_shiftY = 0;
    m_dataList = dataList;
    m_layerIndex = layerIndex;
    m_objectBounds.clear();
    m_painterLineBounds.clear();
    m_boundsList = nullptr;
    m_frameObjects.clear();
    m_frameList = nullptr;
    m_frameRaster = false;
    // Taken from the frame's painter now, for the raster drawing of the bands and for finishFrame.
    m_frameCanvas = canvasRect(g);
    if (dataList == nullptr || m_translation == nullptr || !isVisible()) {
        // m_frameList stays null here, which makes the other frame steps of this layer do nothing.
        return;
    }
    m_frameList = dataList;
    if (dataList->isImage()) {
        m_frameRaster = true;
        return;
    }
    if (m_thinout) {
        prepareThinout(*dataList);
    }
    for (const auto& group : dataList->groups) {
        for (const auto& object : group->objectList) {
            // The position in this flat list is the object's index in the boxes, point spans and
            // text pictures.
            m_frameObjects.push_back(object.get());
            if (object->TYPE == SVGObject::IMAGE) {
                // Done before the threads start, because the bands paint the same symbol objects
                // and must not change a link at the same time.
                widenSymbolLink(*dataList, *object);
            }
        }
    }
    // Converting a point settles values the transform derives from its
    // areas, as the first point of a one-thread paint would; the bands'
    // threads then only read it.
    if (!m_frameObjects.empty()) {
        m_work.use(m_translation);
        toDisplay(m_work, 0, 0);
    }
    m_objectBounds.resize(m_frameObjects.size());
    // An empty span marks an object without kept points, whose display position is computed again
    // while painting a band.
    m_pointSpans.assign(m_frameObjects.size(), PointSpan{});
    m_chunkPoints.resize(frameChunkCount());
    m_spriteFonts.clear();
    m_sprites.clear();
    // Starts with no picture for any object. Those without one are drawn by drawObject.
    m_objectSprites.assign(m_frameObjects.size(), nullptr);
}

void DrawingLayer::prepareTexts() {
    if (m_frameList == nullptr) {
        return;
    }
    // A transform of its own, as each measuring thread has: converting a
    // point writes to the transform, which those threads copy meanwhile.
    TranslationNormal transform;
    transform.setTranslation(*m_translation);
    Work& w = m_work;
    // A fresh Work has no drag offset and no remembered font or text boxes.
    w = Work{};
    w.pass = Pass::Measure;
    w.use(&transform);
    for (size_t i = 0; i < m_frameObjects.size(); ++i) {
        const SVGObject& object = *m_frameObjects[i];
        if (object.TYPE != SVGObject::TEXT) {
            continue;
        }
        w.box = Box{};
        // Without a painter, drawText only chooses the font and measures.
        drawText(nullptr, w, *m_frameList, object);
        m_objectBounds[i] = w.box;
        const std::optional<QColor>& colour = object.strokeColor ? object.strokeColor : object.fillColor;
        // An inverted box means that drawText gave up early, perhaps for lack of a colour, so this
        // test must come before colour is read. Translucent texts get no picture and are drawn
        // directly in the bands.
        if (w.box.right < w.box.left || colour->alpha() != 255) {
            continue;
        }
        // w.box is the picture's rectangle around the anchor; w.textFont
        // the font drawText chose.
        const Point anchor = toDisplay(w, mcutil::toInt(object.x), mcutil::toInt(object.y));
        // The font's position in a short list stands for it in the key, so equal fonts share one
        // number.
        const auto found = std::find(m_spriteFonts.begin(), m_spriteFonts.end(), *w.textFont);
        const auto font = static_cast<size_t>(found - m_spriteFonts.begin());
        if (found == m_spriteFonts.end()) {
            m_spriteFonts.push_back(*w.textFont);
        }
        // Font, colour and text form the key, so a label repeated on the map is rendered once and
        // reused at each anchor.
        auto [at, made] = m_sprites.try_emplace({font, colour->rgba(), object.Text});
        TextSprite& sprite = at->second;
        if (made) {
            // For an anchor at (100, 50) and a box starting at (90, 30) the offset is (-10, -20).
            // The text is then drawn with its baseline start at (10, 20) inside the picture.
            sprite.offset = QPoint(static_cast<int>(w.box.left - anchor.x), static_cast<int>(w.box.top - anchor.y));
            sprite.image = QImage(static_cast<int>(w.box.right - w.box.left + 1),
                                  static_cast<int>(w.box.bottom - w.box.top + 1), QImage::Format_ARGB32_Premultiplied);
            sprite.image.fill(Qt::transparent);
            QPainter g(&sprite.image);
            g.setRenderHint(QPainter::Antialiasing, false);
            g.setRenderHint(QPainter::TextAntialiasing, false);
            g.setFont(w.aliasedFont);
            g.setPen(*colour);
            g.drawText(-sprite.offset.x(), -sprite.offset.y(), QString::fromStdU16String(object.Text));
        }
        // If the picture could not be allocated, the object keeps its null entry and is drawn as
        // text.
        if (!sprite.image.isNull()) {
            // Keeps the address of the map's element, so m_sprites must not be cleared or lose
            // elements before the bands are painted.
            m_objectSprites[i] = &sprite;
        }
    }
    w.textFont.reset();
    // The local transform ends with this method, so the shared Work must point back to the layer's
    // own.
    w.use(m_translation);
}

void DrawingLayer::measureChunk(size_t chunk) {
    // Each call writes only to its own point list and to the entries of its own objects, so chunks
    // can run at the same time without a lock.
    const size_t first = chunk * kMeasureChunk;
    const size_t last = std::min(first + kMeasureChunk, m_frameObjects.size());
    if (m_frameList == nullptr || first >= last) {
        return;
    }
    TranslationNormal transform;
    transform.setTranslation(*m_translation);
    Work w;
    w.pass = Pass::Measure;
    w.use(&transform);
    std::vector<int32_t>& kept = m_chunkPoints[chunk];
    kept.clear();
    // Makes loadDisplayPoints append the converted points, all x values and then all y values of
    // an object.
    w.keptPoints = &kept;
    for (size_t i = first; i < last; ++i) {
        // Texts are measured already (prepareTexts).
        if (m_frameObjects[i]->TYPE == SVGObject::TEXT) {
            continue;
        }
        w.box = Box{};
        // Stays -1 for objects that load no polygon, such as circles and symbols, and so tells
        // them from a polygon with 0 points.
        w.storedCount = -1;
        // An index, not a pointer, since the list may move its memory while it grows.
        const auto start = static_cast<uint32_t>(kept.size());
        drawObject(nullptr, w, *m_frameList, *m_frameObjects[i]);
        m_objectBounds[i] = w.box;
        m_pointSpans[i] = w.storedCount >= 0 ? PointSpan{start, w.storedCount} : PointSpan{};
    }
}

// Runs after all chunks and texts are measured. It collects the boxes of painter-drawn lines for
// keptLinesFit and declares the boxes valid for later drawWithin calls.
void DrawingLayer::keepMeasuredBounds() {
    if (m_frameList == nullptr) {
        return;
    }
    for (const Box& b : m_objectBounds) {
        if (b.painterLines) {
            m_painterLineBounds.push_back(b);
        }
    }
    m_boundsList = m_frameList;
}

void DrawingLayer::addRowWork(std::vector<double>& rows) const {
    const auto height = static_cast<int64_t>(rows.size());
    if (m_frameList == nullptr || height == 0) {
        return;
    }
    // Spread evenly over the rows each object reaches: its points' count (a
    // few for a figure of one point), as a difference table of the rows.
    std::vector<double> change(rows.size() + 1, 0.0);
    const auto spread = [&](int64_t top, int64_t bottom, double work) {
        // An object partly outside the frame puts its full work on the rows that remain, and one
        // fully outside adds nothing.
        top = std::max<int64_t>(top, 0);
        bottom = std::min(bottom, height - 1);
        if (top > bottom) {
            return;
        }
        // Work 10 over rows 2 to 6 adds 2 at row 2 and takes 2 away at row 7. The running sum
        // below then gives 2 for each of the five rows, at a cost that does not depend on the
        // object's height.
        const double perRow = work / static_cast<double>(bottom - top + 1);
        change[static_cast<size_t>(top)] += perRow;
        change[static_cast<size_t>(bottom + 1)] -= perRow;
    };
    if (m_frameRaster) {
        // A raster picture counts as work 1 for each row.
        spread(0, height - 1, static_cast<double>(height));
    }
    for (size_t i = 0; i < m_objectBounds.size(); ++i) {
        const Box& b = m_objectBounds[i];
        if (b.right >= b.left) {
            spread(b.top, b.bottom, 4.0 + std::max(m_pointSpans[i].count, 0));
        }
    }
    double level = 0.0;
    for (size_t y = 0; y < rows.size(); ++y) {
        level += change[y];
        rows[y] += level;
    }
}

// Several threads run this on the same layer, so it only reads the layer and keeps its transform,
// Work and line drawer local.
void DrawingLayer::paintBand(QPainter& g, const QRect& band) const {
    if (m_frameList == nullptr) {
        return;
    }
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setRenderHint(QPainter::TextAntialiasing, false);
    g.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_frameRaster) {
        drawRaster(g, *m_frameList, 0, 0, m_frameCanvas);
        return;
    }
    TranslationNormal transform;
    transform.setTranslation(*m_translation);
    Work w;
    w.pass = Pass::Band;
    w.use(&transform);
    PixelLines lines(g);
    w.lines = &lines;
    for (size_t i = 0; i < m_frameObjects.size(); ++i) {
        const Box& b = m_objectBounds[i];
        // Both the band and the boxes include their right and bottom edges, so touching by one
        // pixel is enough to be painted.
        if (b.right < b.left || b.right < band.left() || b.left > band.right() || b.bottom < band.top() ||
            b.top > band.bottom()) {
            continue;
        }
        if (const TextSprite* sprite = m_objectSprites[i]) {
            const SVGObject& text = *m_frameObjects[i];
            // The picture is placed relative to the anchor computed here, so texts sharing it need
            // no position of their own in it.
            const Point p = toDisplay(w, mcutil::toInt(text.x), mcutil::toInt(text.y));
            g.drawImage(QPoint(p.x + sprite->offset.x(), p.y + sprite->offset.y()), sprite->image);
            continue;
        }
        const PointSpan span = m_pointSpans[i];
        // The point lists no longer grow at this stage, so a pointer into them holds. Dividing by
        // the chunk size finds the list that measureChunk filled for this object.
        w.stored = span.count >= 0 ? m_chunkPoints[i / kMeasureChunk].data() + span.start : nullptr;
        w.storedCount = span.count;
        drawObject(&g, w, *m_frameList, *m_frameObjects[i]);
    }
}

void DrawingLayer::paintWhole(QPainter& g) {
    if (m_frameList == nullptr) {
        return;
    }
    // The last argument says that prepareFrame has already thinned out the texts, so this is not
    // repeated.
    paint(g, m_frameList, std::nullopt, m_layerIndex, Pass::Plain, nullptr, true);
}

void DrawingLayer::finishFrame(QPainter& g) {
    if (m_frameList == nullptr) {
        return;
    }
    if (m_frameRaster) {
        // Leaves on the frame's painter the clip that drawRaster would have set; in the bands it
        // was set on their own painters only.
        g.setClipRect(m_frameCanvas, g.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        return;
    }
    for (const auto& link : m_frameList->xlinkList) {
        rebuildLinkArea(*link);
    }
}

QRect DrawingLayer::canvasRect(const QPainter& g) const {
    int width = g.device() != nullptr ? g.device()->width() : 0;
    int height = g.device() != nullptr ? g.device()->height() : 0;
    // The canvas size takes precedence over the device, which may have another size.
    if (m_canvas != nullptr) {
        const Dimension canvas = m_canvas->getCanvasSize();
        width = canvas.width;
        height = canvas.height;
    }
    return {0, 0, width, height};
}

void DrawingLayer::drawRaster(QPainter& g, DrawingDataList& list, int shiftX, int shiftY,
                              const QRect& canvas) const {
    // Pictures are decoded completely before they are installed, so there
    // is nothing to wait for here.
    const QImage& picture = *list.image;
    const Dimension size = list.getImageSize();
    const Point shift = list.getImageShift();
    // A picture that has not been placed yet has no positive size and is not drawn.
    if (!picture.isNull() && size.width > 0 && size.height > 0) {
        g.drawImage(QRect(shiftX + shift.x, shiftY + shift.y, size.width, size.height), picture);
    }
    // Applies to what is painted afterwards. An existing clip is only narrowed: replacing a band's
    // clip would let the next layers paint rows of other threads.
    g.setClipRect(canvas, g.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

Point DrawingLayer::toDisplay(Work& w, int x, int y) {
    const UTDoublePoint p = w.translation->change_LocalPointToDisplayPoint(x, y);
    return {mcutil::toInt(p.x), mcutil::toInt(p.y)};
}

void DrawingLayer::prepareThinout(DrawingDataList& list) {
    // The rectangles are measured at the display anchors without the drag
    // offset, so a drag does not change which texts are hidden.
    ThinoutAnalyzer analyzer;
    m_work.use(m_translation);
    for (const auto& group : list.groups) {
        for (const auto& object : group->objectList) {
            if (object->TYPE != SVGObject::TEXT) {
                continue;
            }
            const Point p = toDisplay(m_work, mcutil::toInt(object->x), mcutil::toInt(object->y));
            // The rectangle must be current before the object joins the analysis. drawText later
            // leaves out texts whose Thinout flag is set.
            object->calcFontRect(p.x, p.y);
            analyzer.addElement(object.get());
        }
    }
    analyzer.analyze();
}

// Fills w.points with the polygon's display points including the drag offset, and w.left to
// w.bottom with their extent. The points come from the measure if it kept them, else from the fast
// linear form, else from the transform itself.
void DrawingLayer::loadDisplayPoints(Work& w, const Polygon& local) {
    int n = 0;
    if (w.stored != nullptr) {
        n = w.storedCount;
        w.points.xpoints.assign(w.stored, w.stored + n);
        // The y values follow the n x values in the same block.
        w.points.ypoints.assign(w.stored + n, w.stored + 2 * n);
        w.points.npoints = n;
    } else {
        n = pointCount(local);
        // Worked out once for the transform in use and then shared by all its polygons.
        if (!w.linearReady) {
            prepareLinear(w);
        }
        if (w.linear) {
            // The transform's own arithmetic, operation for operation.
            w.points.xpoints.resize(static_cast<size_t>(n));
            w.points.ypoints.resize(static_cast<size_t>(n));
            w.points.npoints = n;
            for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
                // Local to global first, then global to display. With a = 2, e = 100, sx = 5 and
                // ox = -500, x = 10 becomes 120 and then 100.
                const double gx = w.a * static_cast<double>(local.xpoints[k]) + w.e;
                const double gy = w.d * static_cast<double>(local.ypoints[k]) + w.f;
                w.points.xpoints[k] = mcutil::toInt(w.sx * gx + w.ox);
                w.points.ypoints[k] = mcutil::toInt(w.sy * gy + w.oy);
            }
        } else {
            w.points.xpoints.assign(local.xpoints.begin(), local.xpoints.begin() + n);
            w.points.ypoints.assign(local.ypoints.begin(), local.ypoints.begin() + n);
            w.points.npoints = n;
            w.translation->getDisplayPoints(w.points);
        }
    }
    if (w.keptPoints != nullptr) {
        // Kept before the offset is added, because the offset is applied again when the points are
        // loaded.
        w.keptPoints->insert(w.keptPoints->end(), w.points.xpoints.begin(), w.points.xpoints.end());
        w.keptPoints->insert(w.keptPoints->end(), w.points.ypoints.begin(), w.points.ypoints.end());
        w.storedCount = n;
    }
    // These start values leave right below left for an empty polygon, which keepPointBounds and
    // boundsVisible read as nothing to draw.
    int64_t left = INT64_MAX;
    int64_t top = INT64_MAX;
    int64_t right = INT64_MIN;
    int64_t bottom = INT64_MIN;
    // A display point plus the offset, clamped to the int range as a
    // conversion of their sum from double would clamp it.
    const auto shifted = [](int v, int shift) {
        // The sum is formed in 64 bits, as two int values could overflow.
        return static_cast<int>(std::clamp<int64_t>(int64_t{v} + shift, INT32_MIN, INT32_MAX));
    };
    auto& xs = w.points.xpoints;
    auto& ys = w.points.ypoints;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        xs[k] = shifted(xs[k], w.shiftX);
        ys[k] = shifted(ys[k], w.shiftY);
        left = std::min<int64_t>(left, xs[k]);
        right = std::max<int64_t>(right, xs[k]);
        top = std::min<int64_t>(top, ys[k]);
        bottom = std::max<int64_t>(bottom, ys[k]);
    }
    w.left = left;
    w.top = top;
    w.right = right;
    w.bottom = bottom;
}

void DrawingLayer::prepareLinear(Work& w) {
    // Set before the tests, so that an unsuitable transform is examined only once. w.linear then
    // stays false and the points go through getDisplayPoints.
    w.linearReady = true;
    w.linear = false;
    Translation* t = w.translation;
    // Asks for the exact class: a derived one could convert differently, and the copied formula
    // would not follow it.
    if (t == nullptr || typeid(*t) != typeid(TranslationNormal)) {
        return;
    }
    auto& normal = static_cast<TranslationNormal&>(*t);
    if (normal.TYPE_TRANSLATION != Translation::TYPE_TRANSLATION_DIAGONAL &&
        normal.TYPE_TRANSLATION != Translation::TYPE_TRANSLATION_MATRIX) {
        return;
    }
    // A conversion stores the diagonal form's scale and offset in the
    // matrix, as converting the object's first point would.
    normal.change_LocalPointToDisplayPoint(0, 0);
    w.a = normal.matrix.a;
    w.e = normal.matrix.e;
    w.d = normal.matrix.d;
    w.f = normal.matrix.f;
    const Coordinates& V = normal.view_global;
    const Coordinates& D = normal.disp;
    // Scale and offset carry V.L to D.L and V.R to D.R. A view from 100 to 200 on a display from 0
    // to 500 gives sx = 5 and ox = -500, so 120 lands on 100.
    w.sx = (D.R - D.L) / (V.R - V.L);
    w.ox = (V.R * D.L - V.L * D.R) / (V.R - V.L);
    w.sy = (D.T - D.B) / (V.T - V.B);
    w.oy = (V.T * D.B - V.B * D.T) / (V.T - V.B);
    w.linear = true;
}

// Records the box of the points just loaded. extra widens it on every side, while grow is added
// only to the right and bottom, where the shifted copies of a thick line go. Points from 10 to 20
// with extra 1 and grow 2 give 9 to 23.
void DrawingLayer::keepPointBounds(Work& w, int64_t extra, int64_t grow, const QColor* lineColour) {
    if (!w.keeps() || w.right < w.left) {
        return;
    }
    // Without the drag offset: the bounds are compared with it added.
    w.box = Box{w.left - w.shiftX - extra, w.top - w.shiftY - extra, w.right - w.shiftX + extra + grow,
                w.bottom - w.shiftY + extra + grow};
    // Marks lines that PixelLines would not write directly for this colour and extent. Fills pass
    // no colour and are never marked.
    w.box.painterLines =
        lineColour != nullptr && !PixelLines::writesDirectly(*lineColour, w.right - w.left, w.bottom - w.top);
}

// True when each marked line, moved by offset, lies either wholly off the canvas or wholly inside
// one of the areas. A line crossing from one area into the next gives false, even if the areas
// together cover it.
bool DrawingLayer::keptLinesFit(const Point& offset, const std::vector<QRect>& areas, const QRect& canvas) const {
    const auto inside = [](const Box& b, const QRect& r) {
        return b.left >= r.left() && b.right <= r.right() && b.top >= r.top() && b.bottom <= r.bottom();
    };
    for (Box b : m_painterLineBounds) {
        b.left += offset.x;
        b.right += offset.x;
        b.top += offset.y;
        b.bottom += offset.y;
        const bool away = b.right < canvas.left() || b.left > canvas.right() || b.bottom < canvas.top() ||
                          b.top > canvas.bottom();
        if (!away && std::none_of(areas.begin(), areas.end(), [&](const QRect& r) { return inside(b, r); })) {
            return false;
        }
    }
    return true;
}

bool DrawingLayer::boundsVisible(const QPainter& g, const Work& w, int extra) {
    if (w.right < w.left || g.device() == nullptr) {
        return false;
    }
    // Only the right and bottom edges are extended, since thick lines grow that way. A line ending
    // at x = -2 with LineWidth 4 reaches x = 1 and counts as visible. LineWidth 0 passes -1, which
    // becomes 0.
    const int64_t grow = std::max(extra, 0);
    return w.right + grow >= 0 && w.bottom + grow >= 0 && w.left < g.device()->width() &&
           w.top < g.device()->height();
}

// Handles one object in every pass. A null g means measuring only, so each branch records its box
// before it tests g.
void DrawingLayer::drawObject(QPainter* g, Work& w, const DrawingDataList& list, const SVGObject& object) const {
    switch (object.TYPE) {
    case SVGObject::POLYLINE_FILL:
        if (object.points && object.fillColor) {
            loadDisplayPoints(w, *object.points);
            // Recorded before the visibility test, because an object outside the view now may come
            // into it when the map is dragged.
            keepPointBounds(w, 1, 0, nullptr);
            if (g == nullptr || !boundsVisible(*g, w, 0)) {
                return;
            }
            w.qpoints.clear();
            for (int i = 0; i < w.points.npoints; ++i) {
                const auto k = static_cast<size_t>(i);
                w.qpoints.emplace_back(w.points.xpoints[k], w.points.ypoints[k]);
            }
            // The painter keeps its pen between objects, so it is switched off to fill without an
            // outline.
            g->setPen(Qt::NoPen);
            g->setBrush(*object.fillColor);
            g->drawPolygon(w.qpoints.data(), static_cast<int>(w.qpoints.size()), Qt::OddEvenFill);
        }
        return;
    case SVGObject::POLYLINE_STROKE:
        if (object.points && object.strokeColor) {
            loadDisplayPoints(w, *object.points);
            keepPointBounds(w, 1, std::max(object.LineWidth - 1, 0), &*object.strokeColor);
            if (g == nullptr || !boundsVisible(*g, w, object.LineWidth - 1)) {
                return;
            }
            drawStrokePolyline(w, object);
        }
        return;
    case SVGObject::TEXT:
        drawText(g, w, list, object);
        return;
    case SVGObject::CIRCLE_FILL:
    case SVGObject::CIRCLE_STROKE:
        drawCircle(g, w, object, object.TYPE == SVGObject::CIRCLE_FILL);
        return;
    case SVGObject::PATH_LINE:
        if (object.points && object.strokeColor) {
            loadDisplayPoints(w, *object.points);
            keepPointBounds(w, 1, std::max(object.LineWidth - 1, 0), &*object.strokeColor);
            if (g == nullptr || !boundsVisible(*g, w, object.LineWidth - 1)) {
                return;
            }
            drawPassPolylines(w, object.LineWidth, *object.strokeColor);
        }
        return;
    case SVGObject::PATH_CURVE:
        drawCurve(g, w, object);
        return;
    case SVGObject::IMAGE:
        drawSymbolImage(g, w, list, object);
        return;
    default:
        return;
    }
}

void DrawingLayer::drawStrokePolyline(Work& w, const SVGObject& object) const {
    const int n = w.points.npoints;
    const auto& xs = w.points.xpoints;
    const auto& ys = w.points.ypoints;
    // Compared in display pixels, so a line whose ends fall on the same pixel counts as closed.
    const bool closed = n > 0 && xs.front() == xs[static_cast<size_t>(n - 1)] &&
                        ys.front() == ys[static_cast<size_t>(n - 1)];
    const QColor& colour = *object.strokeColor;
    if (closed) {
        // A closed line is widened diagonally, so that its vertical and horizontal sides both gain
        // width.
        drawPassPolylines(w, object.LineWidth, colour);
        return;
    }
    // An open line is widened to the right, and downwards only where it runs
    // horizontally, so that horizontal runs get their full width.
    for (int k = 0; k < object.LineWidth; ++k) {
        w.qpoints.clear();
        for (int i = 0; i < n; ++i) {
            const auto j = static_cast<size_t>(i);
            // Looks only at the following point, so the last point of the line always keeps its
            // row.
            const bool level = i != n - 1 && ys[j] == ys[j + 1];
            w.qpoints.emplace_back(xs[j] + k, level ? ys[j] + k : ys[j]);
        }
        w.lines->drawPolyline(w.qpoints.data(), n, colour);
    }
}

void DrawingLayer::drawPassPolylines(Work& w, int lineWidth, const QColor& colour) {
    const int n = w.points.npoints;
    // Draws lineWidth copies, each one pixel further right and down. A width of 0 or less draws
    // nothing.
    for (int k = 0; k < lineWidth; ++k) {
        w.qpoints.clear();
        for (int i = 0; i < n; ++i) {
            const auto j = static_cast<size_t>(i);
            w.qpoints.emplace_back(w.points.xpoints[j] + k, w.points.ypoints[j] + k);
        }
        w.lines->drawPolyline(w.qpoints.data(), n, colour);
    }
}

void DrawingLayer::drawCircle(QPainter* g, Work& w, const SVGObject& object, bool fill) const {
    const std::optional<QColor>& colour = fill ? object.fillColor : object.strokeColor;
    if (!colour) {
        return;
    }
    // The radius is in pixels: the transform moves the centre only.
    const Point c = toDisplay(w, mcutil::toInt(object.x), mcutil::toInt(object.y));
    const int cx = c.x + w.shiftX;
    const int cy = c.y + w.shiftY;
    const int rad = mcutil::toInt(object.r);
    if (w.keeps()) {
        // The extra pixel covers the outline, and abs keeps the box upright for a negative radius.
        // Radius 5 with LineWidth 2 reaches 6 to the left and 8 to the right of the centre.
        const int64_t reach = std::abs(int64_t{rad}) + 1;
        const int64_t grow = std::max(object.LineWidth, 0);
        w.box = Box{c.x - reach, c.y - reach, c.x + reach + grow, c.y + reach + grow};
    }
    if (g == nullptr) {
        return;
    }
    if (!fill) {
        g->setPen(linePen(*colour));
        g->setBrush(Qt::NoBrush);
    }
    // Filled circles are repeated as well, so LineWidth 0 draws no disc either.
    for (int k = 0; k < object.LineWidth; ++k) {
        if (fill) {
            fillDisc(*g, cx - rad + k, cy - rad + k, 2 * rad, *colour);
        } else {
            g->drawEllipse(QRect(cx - rad + k, cy - rad + k, 2 * rad, 2 * rad));
        }
    }
}

void DrawingLayer::drawText(QPainter* g, Work& w, const DrawingDataList& list, const SVGObject& object) const {
    // A hidden text records no box, so later culled passes skip it as well.
    if (m_thinout && object.Thinout) {
        return;
    }
    const std::optional<QColor>& colour = object.strokeColor ? object.strokeColor : object.fillColor;
    // The document's font class comes first, and the object's own font serves when the class is
    // absent or unknown.
    const QFont* font = object.fontClass ? list.getFont(*object.fontClass) : nullptr;
    if (font == nullptr && object.font) {
        font = &*object.font;
    }
    if (!colour || font == nullptr || object.Text.empty()) {
        return;
    }
    // textFont keeps the font as requested for this comparison, since aliasedFont differs from it
    // in style strategy.
    const bool newFont = !w.textFont || *w.textFont != *font;
    if (newFont) {
        w.textFont = *font;
        w.aliasedFont = *font;
        w.aliasedFont.setStyleStrategy(QFont::NoAntialias);
        w.fontHeight = -1;
        // The measured boxes hold for one font only.
        w.textBoxes.clear();
    }
    const QFont& aliased = w.aliasedFont;
    const Point p = toDisplay(w, mcutil::toInt(object.x), mcutil::toInt(object.y));
    if (w.keeps()) {
        // The measured box around the baseline start, widened by a line
        // height on every side for glyphs that reach beyond their advance.
        // Map texts repeat: each is measured once per paint and font.
        auto found = w.textBoxes.find(object.Text);
        if (found == w.textBoxes.end()) {
            const QFontMetrics metrics(aliased);
            if (w.fontHeight < 0) {
                w.fontHeight = metrics.height();
            }
            found = w.textBoxes.emplace(object.Text, metrics.boundingRect(QString::fromStdU16String(object.Text)))
                        .first;
        }
        const QRect& r = found->second;
        const int64_t margin = std::max(w.fontHeight, 1);
        w.box = Box{p.x + r.left() - margin, p.y + r.top() - margin, p.x + r.right() + margin,
                    p.y + r.bottom() + margin};
    }
    if (g == nullptr) {
        return;
    }
    const QString text = QString::fromStdU16String(object.Text);
    // Measuring can choose a font without a painter, so the remembered font may be current and
    // still not set on g.
    if (newFont || !w.fontOnPainter) {
        g->setFont(aliased);
        w.fontOnPainter = true;
    }
    g->setPen(*colour);
    g->drawText(p.x + w.shiftX, p.y + w.shiftY, text);
}

void DrawingLayer::drawCurve(QPainter* g, Work& w, const SVGObject& object) const {
    if (!object.points) {
        return;
    }
    // Points kept by the measure are those of the sampled curve already.
    loadDisplayPoints(w, w.stored != nullptr ? Polygon() : BezierCurve::getBezierPolygon(*object.points));
    // A curve without a stroke colour is drawn in black, unlike the other lines, which are then
    // left out.
    const QColor colour = object.strokeColor ? *object.strokeColor : QColor(Qt::black);
    keepPointBounds(w, 1, 0, &colour);
    if (g == nullptr || !boundsVisible(*g, w, 0)) {
        return;
    }
    // Curves are one pixel wide whatever LineWidth says, which matches the grow of 0 given for
    // their box.
    drawPassPolylines(w, 1, colour);
}

void DrawingLayer::drawSymbolImage(QPainter* g, Work& w, const DrawingDataList& list,
                                   const SVGObject& object) const {
    const QImage* image = list.getSymbolImage(object.ImageName);
    if (image == nullptr) {
        return;
    }
    // Symbol images are decoded completely when they are registered.
    const Point p = toDisplay(w, mcutil::toInt(object.x), mcutil::toInt(object.y));
    if (w.keeps()) {
        // The anchor is the image's top left corner, and its size is in pixels, so zooming moves a
        // symbol without scaling it.
        w.box = Box{p.x - 1, p.y - 1, int64_t{p.x} + image->width() + 1, int64_t{p.y} + image->height() + 1};
    }
    if (g == nullptr) {
        return;
    }
    g->drawImage(QPoint(p.x + w.shiftX, p.y + w.shiftY), *image);
    // Band threads find the links widened already (prepareFrame).
    if (w.pass != Pass::Band) {
        widenSymbolLink(list, object);
    }
}

void DrawingLayer::widenSymbolLink(const DrawingDataList& list, const SVGObject& object) {
    // A link placed by its anchor alone takes the image's rectangle as its
    // area, so that the whole symbol can be clicked.
    const QImage* image = list.getSymbolImage(object.ImageName);
    XlinkInformation* link = object.getXlink();
    // The test for exactly one point also makes repeated calls harmless: after the first the
    // polygon has four. An anchor at (10, 20) with a 16 x 12 image becomes (10, 20), (10, 32),
    // (26, 32), (26, 20).
    if (image == nullptr || link == nullptr || link->LocalPolygon.npoints != 1) {
        return;
    }
    Polygon& area = link->LocalPolygon;
    const int x0 = area.xpoints[0];
    const int y0 = area.ypoints[0];
    const int w = image->width();
    const int h = image->height();
    area.addPoint(x0, y0 + h);
    area.addPoint(x0 + w, y0 + h);
    area.addPoint(x0 + w, y0);
}

// Makes the link's display polygon from its local one, which stays unchanged, so this can be
// repeated after each change of view. The layer's transform must not be null, which paint and
// prepareFrame have checked.
void DrawingLayer::rebuildLinkArea(XlinkInformation& link) {
    // A link drawn as a bare vertical or horizontal segment becomes a
    // rectangle two pixels wide around it, so that it can be hit.
    Polygon area;
    const Polygon& local = link.LocalPolygon;
    const int n = pointCount(local);
    if (n == 2 && local.xpoints[0] == local.xpoints[1]) {
        const int x = local.xpoints[0];
        const int y0 = local.ypoints[0];
        const int y1 = local.ypoints[1];
        // The segment (5, 0) to (5, 9) becomes (4, 0), (6, 0), (6, 9), (4, 9) and back to (4, 0).
        // The widening is done in local units, before the conversion.
        area = Polygon({x - 1, x + 1, x + 1, x - 1, x - 1}, {y0, y0, y1, y1, y0}, 5);
    } else if (n == 2 && local.ypoints[0] == local.ypoints[1]) {
        const int y = local.ypoints[0];
        const int x0 = local.xpoints[0];
        const int x1 = local.xpoints[1];
        area = Polygon({x0, x0, x1, x1, x0}, {y - 1, y + 1, y + 1, y - 1, y - 1}, 5);
    } else {
        // Copies only the points present in both arrays, so that count and array lengths agree for
        // the conversion.
        area = Polygon(std::vector<int>(local.xpoints.begin(), local.xpoints.begin() + n),
                       std::vector<int>(local.ypoints.begin(), local.ypoints.begin() + n), n);
    }
    m_translation->getDisplayPoints(area);
    link.DisplayPolygon = std::move(area);
}

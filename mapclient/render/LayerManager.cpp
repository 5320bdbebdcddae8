/*
 * Holds a stack of layers in step with the address list in MRL, paints it, and derives the scale
 * text for a view. Requests fill or replace the stack through makeLayer and addLayer; reordering
 * and removal then work on m_layers by index. Painting walks the indices downwards, directly, in
 * bands, or for a drag from a kept picture of the unmoved layers. Changes bump m_revision, which
 * outdates that picture, and changes of what sits at an index also bump m_generation. Calls into
 * the panel, and repaint requests to the canvas, are made after the function's own hold on m_mutex
 * has ended.
 */
#include "render/LayerManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <exception>
#include <istream>
#include <string_view>
#include <utility>

#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QString>

#include "render/DatasetData.h"
#include "render/ExecData.h"
#include "render/LayerCanvas.h"
#include "render/LayerParentWindow.h"
#include "render/RequestHistory.h"
#include "render/XlinkInformation.h"
#include "render/ovsClGeodesy.h"

namespace {

// The size test comes first because the subtraction is unsigned: with a text shorter than tail it
// would wrap to a huge position and substr would throw.
bool endsWith(std::u16string_view text, std::u16string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The image g paints when it paints it plainly: a 32-bit image of its own
// (not shared), without transform, clip or blending of the painter's, so
// that its pixels may be written directly or by other painters on it.
QImage* plainTarget(QPainter& g) {
    QPaintDevice* device = g.device();
    if (device == nullptr || device->devType() != QInternal::Image || !g.combinedTransform().isIdentity() ||
        g.hasClipping() || g.compositionMode() != QPainter::CompositionMode_SourceOver || g.opacity() != 1.0) {
        return nullptr;
    }
    // The cast is valid because the device type was checked above to be an image.
    auto* target = static_cast<QImage*>(device);
    const QImage::Format format = target->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        target->devicePixelRatio() != 1.0 || !target->isDetached()) {
        return nullptr;
    }
    return target;
}

// floor(x + 0.5) as a whole number.
std::string roundedText(double x) {
    // The largest double has 309 digits before the point, so with sign and terminator it fits.
    char buffer[400];
    // The value is already whole here, so the rounding of "%.0f" itself has no effect: 2.5 becomes
    // 3, where "%.0f" alone would give 2.
    std::snprintf(buffer, sizeof buffer, "%.0f", std::floor(x + 0.5));
    return buffer;
}

}  // namespace

// The reservation is no limit; the vector may grow past it. Growth moves the owning pointers and
// not the layers, so a LayerDataList address stays valid until that layer is destroyed.
LayerManager::LayerManager(LayerSettings settings) : m_settings(std::move(settings)) { m_layers.reserve(20); }

LayerManager::~LayerManager() = default;

std::unique_lock<mcutil::RecursiveMutex> LayerManager::lock() const { return std::unique_lock(m_mutex); }

void LayerManager::setPaintThreads(int threads) {
    const mcutil::MutexLock held(m_mutex);
    m_settings.paintThreads = threads;
}

void LayerManager::setPanelDrawing(LayerCanvas* canvas) {
    const mcutil::MutexLock held(m_mutex);
    ++m_revision;
    // The canvas has to be stored before addLayer runs, since addLayer hands m_canvas to the new
    // layer. Layers already present are not cleared, so the user drawing lands at index 0 only on
    // an empty stack.
    m_canvas = canvas;
    MRL = std::make_unique<MRLInformation>();
    MRL->setUseXML(m_settings.useXML);
    addLayer(TYPE_LAYER_USERDRAWING, 0);
}

void LayerManager::setParentWindow(LayerParentWindow* panel) {
    const mcutil::MutexLock held(m_mutex);
    m_parent = panel;
}

// A layer gets the canvas that is current at this moment. The index is the position in the address
// list and may differ from the layer's place in m_layers.
LayerDataList& LayerManager::addLayer(int type, int index) {
    ++m_revision;
    m_layers.push_back(std::make_unique<LayerDataList>(type, m_canvas, this, index));
    return *m_layers.back();
}

int LayerManager::size() const {
    const mcutil::MutexLock held(m_mutex);
    return static_cast<int>(m_layers.size());
}

LayerDataList* LayerManager::getLayerDataList(int i) const {
    if (i < 0 || i >= static_cast<int>(m_layers.size())) {
        return nullptr;
    }
    return m_layers[static_cast<size_t>(i)].get();
}

std::optional<Dimension> LayerManager::getCanvasSize() const {
    const mcutil::MutexLock held(m_mutex);
    if (m_canvas == nullptr) {
        return std::nullopt;
    }
    return m_canvas->getCanvasSize();
}

LayerCanvas* LayerManager::getPanelDrawing() const {
    const mcutil::MutexLock held(m_mutex);
    return m_canvas;
}

LayerParentWindow* LayerManager::getParentWindow() const {
    const mcutil::MutexLock held(m_mutex);
    return m_parent;
}

DialogControlHandler* LayerManager::getDialogControlHandler() const {
    const mcutil::MutexLock held(m_mutex);
    return m_parent != nullptr ? m_parent->getDialogControlHandler() : nullptr;
}

std::vector<std::u16string>* LayerManager::getURLList() {
    return MRL ? &MRL->getURLList() : nullptr;
}

void LayerManager::repaintMap() {
    LayerCanvas* canvas = nullptr;
    {
        // The pointer is copied under the lock and used after the block. Calling the canvas from
        // inside could block against the event thread, which needs the same lock to paint.
        const mcutil::MutexLock held(m_mutex);
        canvas = m_canvas;
    }
    if (canvas != nullptr) {
        canvas->repaintMap();
    }
}

void LayerManager::resetLayerDataLocked() {
    ++m_revision;
    // A request that noted the old generation can tell from this that its layer is gone and must
    // not install its result.
    ++m_generation;
    m_layers.clear();
    if (MRL) {
        MRL->reset();
    }
    // Added after the clear, so the user drawing is again at index 0 before map layers follow.
    addLayer(TYPE_LAYER_USERDRAWING, 0);
}

void LayerManager::resetLayerData() {
    const mcutil::MutexLock held(m_mutex);
    resetLayerDataLocked();
}

LayerDataList* LayerManager::makeLayer(const std::u16string& url, int index) {
    // An empty address makes no layer but still uses up its index: the addresses a, empty, b give
    // layers 1 and 2 whose indices are 0 and 2. Code that needs the address entry must therefore
    // go by the stored index and not by the layer's place.
    if (url.empty()) {
        return nullptr;
    }
    LayerDataList& layer = addLayer(TYPE_LAYER_VECTOR, index);
    layer.URLString = url;
    // The || binds tighter than the ?:, so either ending selects TYPE_FORMAT_2.
    layer.FORMAT_TYPE = endsWith(url, u".ovsd") || endsWith(url, u"_ovsd") ? TYPE_FORMAT_2 : TYPE_FORMAT_1;
    return &layer;
}

void LayerManager::makeLayersFromURLList(const std::vector<std::u16string>& urls) {
    for (size_t i = 0; i < urls.size(); ++i) {
        makeLayer(urls[i], static_cast<int>(i));
    }
}

void LayerManager::readMRLInformation(std::istream& stream) {
    const mcutil::MutexLock held(m_mutex);
    if (!MRL) {
        MRL = std::make_unique<MRLInformation>();
        MRL->setUseXML(m_settings.useXML);
    }
    // Read before the layers are made, so an exception adds none. The new layers are appended, and
    // a caller who wants a fresh stack has to reset it beforehand.
    MRL->read(stream);
    makeLayersFromURLList(MRL->getURLList());
}

void LayerManager::readMRLInformation() {
    const mcutil::MutexLock held(m_mutex);
    if (MRL) {
        makeLayersFromURLList(MRL->getURLList());
    }
}

void LayerManager::readMRLInformation(const ExecData& exec) {
    const mcutil::MutexLock held(m_mutex);
    if (!MRL) {
        return;
    }
    // Working on a copy keeps the current MRL and stack as they are when the rewrite throws or
    // yields no address.
    MRLInformation copy(*MRL);
    copy.setExecData(exec);
    if (copy.getURLList().empty()) {
        return;
    }
    // This also resets the old MRL, which does no harm because the copy replaces it below. The
    // order matters: resetting after the layers were made would destroy them.
    resetLayerDataLocked();
    makeLayersFromURLList(copy.getURLList());
    MRL = std::make_unique<MRLInformation>(copy);
}

void LayerManager::readMRLInformation(const XlinkInformation& link) {
    const mcutil::MutexLock held(m_mutex);
    if (!MRL) {
        return;
    }
    MRLInformation copy(*MRL);
    copy.setXlinkInformation(link);
    if (copy.getURLList().empty()) {
        return;
    }
    // The link is read before this point and not after it, so it need not outlive the layers
    // destroyed here.
    resetLayerDataLocked();
    makeLayersFromURLList(copy.getURLList());
    MRL = std::make_unique<MRLInformation>(copy);
}

void LayerManager::setLayerInformation(const MRLInformation& mrl, const Coordinates& view,
                                       const std::u16string& requestString,
                                       const std::vector<std::u16string>& paramStrings) {
    const mcutil::MutexLock held(m_mutex);
    ++m_revision;
    if (!MRL) {
        MRL = std::make_unique<MRLInformation>();
        MRL->setUseXML(m_settings.useXML);
    }
    MRL->setMRLInformation(mrl);
    // The area is read back from MRL after it took over the entry, in the order left, bottom,
    // right, top that the Coordinates constructor takes here.
    const Coordinates area(MRL->L, MRL->B, MRL->R, MRL->T);
    commonTrans.setCommonCoordinates(area);
    if (m_canvas != nullptr) {
        const Dimension size = m_canvas->getCanvasSize();
        commonTrans.setDisplaySize(size);
        // The view is the area fitted to the canvas size; without a canvas there is nothing to fit
        // to, and the bare area is used below.
        commonTrans.setViewCoordinates(commonTrans.getGlobalCoordAtDisplaySize(area, size));
    } else {
        commonTrans.setViewCoordinates(area);
    }
    const std::vector<std::u16string>& urls = MRL->getURLList();
    for (size_t i = 0; i < urls.size(); ++i) {
        LayerDataList* layer = makeLayer(urls[i], static_cast<int>(i));
        if (layer == nullptr) {
            continue;
        }
        // The strings are matched by address position, so an empty address skipped above does not
        // shift them. The list may be shorter than the addresses; the remaining layers keep their
        // own string.
        if (i < paramStrings.size() && !paramStrings[i].empty()) {
            layer->ParamRequestString = paramStrings[i];
        }
        if (!requestString.empty()) {
            layer->RequestString = requestString;
        }
        layer->layerTrans.setViewCoordinates(view);
    }
}

void LayerManager::setLayerInformation(const RequestHistory& history) {
    setLayerInformation(history.MRL, history.getViewCoordinates(), history.getRequestString(),
                        history.getParamStrings());
}

void LayerManager::setCommonViewCoordiantes(const Coordinates& view) {
    const mcutil::MutexLock held(m_mutex);
    // This reaches the MRL alone: commonTrans keeps its area and view.
    if (MRL) {
        MRL->setCoordinates(view);
    }
}

Coordinates LayerManager::getCommonViewCoordinates() const {
    const mcutil::MutexLock held(m_mutex);
    return MRL ? Coordinates(MRL->L, MRL->B, MRL->R, MRL->T) : Coordinates();
}

void LayerManager::relayoutParent() {
    LayerParentWindow* parent = nullptr;
    {
        const mcutil::MutexLock held(m_mutex);
        parent = m_parent;
    }
    // The pointer was copied under the lock, which is released by now, because the panel is called
    // here. A panel that is not showing is left alone and gets no repaint request either.
    if (parent != nullptr && parent->isShowing()) {
        parent->setVisible(false);
        parent->setVisible(true);
        // Showing the panel again shows the canvas's last picture; the
        // changed stack of layers is painted only on request.
        repaintMap();
    }
}

void LayerManager::removeLayer(int i) {
    // Declared outside the locked block so that the layer is destroyed at the end of the function,
    // after the lock is released and the panel has been laid out again.
    std::unique_ptr<LayerDataList> removed;
    {
        const mcutil::MutexLock held(m_mutex);
        // Index 0 is refused because it holds the user drawing.
        if (i < 1 || i >= static_cast<int>(m_layers.size())) {
            return;
        }
        ++m_revision;
        ++m_generation;
        // Ownership is taken first; the erase then drops the emptied slot and closes the gap.
        removed = std::move(m_layers[static_cast<size_t>(i)]);
        m_layers.erase(m_layers.begin() + i);
        // The layer's address is the MRL entry its data list was made for;
        // after reordering that is not entry i - 1. Later entries move up
        // one place, so the layers made from them follow.
        const int entry = removed->drawList ? removed->drawList->getLayerIndex() : i - 1;
        if (MRL) {
            MRL->removeLayer(entry);
        }
        // Example: layers 1, 2 and 3 were made from entries 2, 0 and 1. Removing layer 2 removes
        // entry 0, and the others change from 2 to 1 and from 1 to 0. An entry below the removed
        // one keeps its number.
        for (const auto& layer : m_layers) {
            if (layer->TYPE == TYPE_LAYER_USERDRAWING || !layer->drawList) {
                continue;
            }
            DrawingDataList& list = *layer->drawList;
            if (list.getLayerIndex() > entry) {
                list.setLayerIndex(list.getLayerIndex() - 1);
                // Links carry their own copy of the index, so it has to change together with the
                // list's.
                for (const auto& link : list.xlinkList) {
                    link->layerIndex = list.getLayerIndex();
                }
            }
        }
    }
    relayoutParent();
}

void LayerManager::upLayer(int i) {
    {
        const mcutil::MutexLock held(m_mutex);
        // The user drawing stays at 0: both partners must be map layers.
        if (i < 2 || i >= static_cast<int>(m_layers.size())) {
            return;
        }
        ++m_revision;
        ++m_generation;
        // The address list is not reordered. Each data list keeps the index of its entry, which is
        // how removeLayer still finds the right address after a swap.
        std::swap(m_layers[static_cast<size_t>(i - 1)], m_layers[static_cast<size_t>(i)]);
    }
    relayoutParent();
}

void LayerManager::downLayer(int i) {
    {
        const mcutil::MutexLock held(m_mutex);
        // The last layer has no partner below it: with three layers, i = 2 is refused and i = 1
        // swaps with 2.
        if (i < 1 || i + 1 >= static_cast<int>(m_layers.size())) {
            return;
        }
        ++m_revision;
        ++m_generation;
        std::swap(m_layers[static_cast<size_t>(i)], m_layers[static_cast<size_t>(i + 1)]);
    }
    relayoutParent();
}

void LayerManager::paintLayers(QPainter& g, std::optional<Point> offset, Pass pass, const QRect* area) {
    // Going down to 0 paints the user drawing last, on top of the map layers.
    for (int i = static_cast<int>(m_layers.size()) - 1; i >= 0; --i) {
        LayerDataList& layer = *m_layers[static_cast<size_t>(i)];
        // A layer still lacking its painter or one of its lists is skipped, not treated as an
        // error.
        if (!layer.drawingLayer || !layer.drawList || !layer.procList) {
            continue;
        }
        // Each painter holds its own copy of the setting, so it is refreshed before every draw.
        layer.drawingLayer->setThinout(Thinout);
        switch (pass) {
        case Pass::Plain:
            layer.drawingLayer->draw(g, layer.drawList.get(), offset, i);
            break;
        case Pass::KeepBounds:
            layer.drawingLayer->drawKeepingBounds(g, layer.drawList.get(), i);
            break;
        case Pass::Within:
            // Here area is dereferenced, so a Within pass needs one; the other passes may give
            // nullptr.
            layer.drawingLayer->drawWithin(g, layer.drawList.get(), offset.value_or(Point()), i, *area);
            break;
        }
    }
}

void LayerManager::drawCopyright(QPainter& g) {
    const DrawingLayer* copyrightLayer = nullptr;
    const std::u16string* copyright = nullptr;
    for (int i = static_cast<int>(m_layers.size()) - 1; i >= 0 && copyright == nullptr; --i) {
        const LayerDataList& layer = *m_layers[static_cast<size_t>(i)];
        if (!layer.drawingLayer || !layer.drawList || !layer.procList) {
            continue;
        }
        const std::u16string& text = layer.procList->dataset->Copyright;
        if (layer.drawingLayer->isVisible() && !text.empty()) {
            copyright = &text;
            copyrightLayer = layer.drawingLayer.get();
        }
    }
    if (copyright == nullptr) {
        return;
    }
    int height = g.device() != nullptr ? g.device()->height() : 0;
    if (m_canvas != nullptr) {
        height = m_canvas->getCanvasSize().height;
    }
    // A copy, so that turning off antialiasing does not change the layer's own font.
    QFont font(copyrightLayer->font12);
    font.setStyleStrategy(QFont::NoAntialias);
    g.setFont(font);
    g.setPen(QColor(Qt::black));
    g.drawText(5, height - 5, QString::fromStdU16String(*copyright));
}

void LayerManager::drawLayerData(QPainter& g) {
    const mcutil::MutexLock held(m_mutex);
    if (!paintBanded(g)) {
        paintLayers(g, std::nullopt, Pass::Plain, nullptr);
    }
    drawCopyright(g);
}

bool LayerManager::paintBanded(QPainter& g) {
    QImage* target = plainTarget(g);
    if (target == nullptr) {
        return false;
    }
    std::vector<DrawingLayer::FramePart> parts;
    // The parts are listed in the same order, and with the same layers left out, as in
    // paintLayers; otherwise the banded picture could stack differently from the plain one.
    for (int i = static_cast<int>(m_layers.size()) - 1; i >= 0; --i) {
        LayerDataList& layer = *m_layers[static_cast<size_t>(i)];
        if (!layer.drawingLayer || !layer.drawList || !layer.procList) {
            continue;
        }
        parts.push_back({layer.drawingLayer.get(), layer.drawList.get(), i});
    }
    return DrawingLayer::paintInBands(g, *target, parts, Thinout, m_settings.paintThreads);
}

void LayerManager::drawShifted(QPainter& g, const Point& offset) {
    const mcutil::MutexLock held(m_mutex);
    if (!drawFromFrame(g, offset)) {
        paintLayers(g, offset, Pass::Plain, nullptr);
    }
    // Drawn after the layers and without the offset. This is why the kept picture must not contain
    // the line: it would be copied along with the map.
    drawCopyright(g);
}

LayerManager::FrameKey LayerManager::frameKey(const QImage& target, uint32_t background) const {
    FrameKey key;
    key.revision = m_revision;
    key.width = target.width();
    key.height = target.height();
    key.format = static_cast<int>(target.format());
    key.background = background;
    key.thinout = Thinout;
    key.layers.reserve(m_layers.size());
    for (const auto& layer : m_layers) {
        LayerKey& k = key.layers.emplace_back();
        k.layer = layer.get();
        k.list = layer->drawList.get();
        k.process = layer->procList.get();
        k.painter = layer->drawingLayer.get();
        // Without a painter the remaining fields keep their defaults, so two such layers still
        // compare equal by their addresses.
        if (!layer->drawingLayer) {
            continue;
        }
        k.visible = layer->drawingLayer->isVisible();
        const Translation* t = layer->drawingLayer->getTranslation();
        k.translation = t;
        if (t == nullptr) {
            continue;
        }
        // Fills the 27 numbers of the array: five rectangles of four edges make 20, the matrix
        // adds six, and the transform type is the last. Adding a value here requires a larger
        // array in LayerKey.
        auto* out = k.transform.begin();
        for (const Coordinates* c : {&t->getCommonCoordinates(), &t->getDisplayCoordinates(),
                                     &t->getMapGlobalCoordinates(), &t->getMapLocalCoordinates(),
                                     &t->getViewCoordinates()}) {
            *out++ = c->L;
            *out++ = c->B;
            *out++ = c->R;
            *out++ = c->T;
        }
        const MatrixParameter& m = t->getMatrixParameter();
        for (const double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
            *out++ = v;
        }
        *out = t->getType();
    }
    return key;
}

bool LayerManager::drawFromFrame(QPainter& g, const Point& offset) {
    // The picture is copied pixel for pixel, so the target must be a plain
    // 32-bit image painted without transform, clip or blending of its own,
    // of the canvas size (a raster layer clips to the canvas).
    QImage* target = plainTarget(g);
    if (target == nullptr) {
        return false;
    }
    const QImage::Format format = target->format();
    const int w = target->width();
    const int h = target->height();
    if (m_canvas != nullptr && m_canvas->getCanvasSize() != Dimension(w, h)) {
        return false;
    }
    // Nothing of the unmoved picture stays in view.
    const int64_t dx = offset.x;
    const int64_t dy = offset.y;
    // An offset of a full width or height is refused too, as nothing would be left to copy. The
    // test for an empty image also guards the read of the first pixel below.
    if (w <= 0 || h <= 0 || std::abs(dx) >= w || std::abs(dy) >= h) {
        return false;
    }
    // The bare strips keep the target's pixels, and the picture was painted
    // over the same ones: the target must be of one colour.
    const uint32_t background = reinterpret_cast<const uint32_t*>(target->constScanLine(0))[0];
    // Compares w pixels per row and not the whole stride, since bytes after the last pixel are not
    // part of the picture.
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(target->constScanLine(y));
        if (std::find_if(row, row + w, [background](uint32_t p) { return p != background; }) != row + w) {
            return false;
        }
    }
    if (!m_frameKey || *m_frameKey != frameKey(*target, background)) {
        // Cleared before painting so that an early return or an exception leaves no key vouching
        // for a half-painted picture.
        m_frameKey.reset();
        if (m_frame.size() != target->size() || m_frame.format() != format) {
            m_frame = QImage(target->size(), format);
            if (m_frame.isNull()) {
                return false;
            }
        }
        // The unsigned overload stores the raw pixel value, so the picture starts from exactly the
        // bits of the target.
        m_frame.fill(background);
        {
            // The painter has its own block so that it has finished with m_frame before the rows
            // are copied out.
            QPainter painter(&m_frame);
            if (!paintBanded(painter)) {
                paintLayers(painter, std::nullopt, Pass::KeepBounds, nullptr);
            }
        }
        // Taken after the paint, which settles values a transform derives.
        m_frameKey = frameKey(*target, background);
    }

    // The narrowing loses nothing, as both values were found smaller than the image's sides.
    const auto shiftX = static_cast<int>(dx);
    const auto shiftY = static_cast<int>(dy);
    const int keptW = w - std::abs(shiftX);
    const int keptH = h - std::abs(shiftY);
    // Example: on 800 by 600 with offset (30, -20), 770 by 580 pixels are kept. They are read from
    // (0, 20) and written at (30, 0).
    const int fromX = std::max(-shiftX, 0);
    const int toX = std::max(shiftX, 0);
    const int fromY = std::max(-shiftY, 0);
    const int toY = std::max(shiftY, 0);

    // The copied part, then the bare columns over the whole height and the
    // bare rows beside them: apart, so that no pixel is painted twice.
    std::vector<QRect> areas{QRect(toX, toY, keptW, keptH)};
    // In that example the bare column is x 0 to 29 over all 600 rows, and the bare row strip
    // starts at (30, 580) with 770 by 20 pixels. Together with the copied part they cover the
    // image exactly once.
    if (shiftX != 0) {
        areas.emplace_back(shiftX > 0 ? 0 : keptW, 0, std::abs(shiftX), h);
    }
    if (shiftY != 0) {
        areas.emplace_back(toX, shiftY > 0 ? 0 : keptH, keptW, std::abs(shiftY));
    }
    const QRect canvas(0, 0, w, h);
    // Asked before the first pixel of the target is written, so that a refusal still leaves it
    // untouched and drawShifted can paint all layers the plain way.
    for (const auto& layer : m_layers) {
        if (layer->drawingLayer && layer->drawingLayer->isVisible() &&
            !layer->drawingLayer->keptLinesFit(offset, areas, canvas)) {
            return false;
        }
    }
    uchar* bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    // Row offsets are computed in bytes with the stride and column offsets in pixels after the
    // cast. Source and target are different images, so memcpy meets no overlap.
    for (int y = 0; y < keptH; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(m_frame.constScanLine(fromY + y)) + fromX;
        std::memcpy(reinterpret_cast<uint32_t*>(bits + (toY + y) * stride) + toX, from,
                    static_cast<size_t>(keptW) * sizeof(uint32_t));
    }

    // Starts at 1 because areas[0] is the copied part.
    for (size_t i = 1; i < areas.size(); ++i) {
        g.save();
        g.setClipRect(areas[i]);
        paintLayers(g, offset, Pass::Within, &areas[i]);
        g.restore();
    }
    return true;
}

void LayerManager::invalidateFrame() {
    const mcutil::MutexLock held(m_mutex);
    // The image itself is kept for reuse; the next drag frame finds that the revision in its key
    // differs and repaints it.
    ++m_revision;
}

void LayerManager::drawLayerData(QPainter& g, int i) {
    const mcutil::MutexLock held(m_mutex);
    LayerDataList* layer = getLayerDataList(i);
    if (layer == nullptr || !layer->drawingLayer || !layer->drawList || !layer->procList) {
        return;
    }
    layer->drawingLayer->setThinout(Thinout);
    layer->drawingLayer->draw(g, layer->drawList.get(), std::nullopt, i);
}

void LayerManager::setThinout(bool on) {
    const mcutil::MutexLock held(m_mutex);
    ++m_revision;
    Thinout = on;
}

// Takes a quarter of the view's width, rounds it down to a round length and writes that with its
// unit. A width of 1234 in metres gives the quarter 308.5 and the text "250M".
std::optional<std::string> LayerManager::calcMapScale(const Coordinates& view) {
    std::string text;
    LayerParentWindow* parent = nullptr;
    {
        const mcutil::MutexLock held(m_mutex);
        if (!MRL) {
            return std::nullopt;
        }
        parent = m_parent;
        const int mrlUnit = MRL->UNIT_TYPE;
        int unit = mrlUnit;
        double x1 = view.L;
        double x2 = view.R;
        if (unit == MRLInformation::UNIT_D) {
            const ovsClGeodesy geodesy;
            // The zone is taken at the centre and used for both corners, so that the two x values
            // lie in one system and can be subtracted.
            const int zone = geodesy.getZone({(view.R + view.L) / 2, (view.T + view.B) / 2});
            const std::string system = "M/J-" + std::to_string(zone);
            x1 = geodesy.toXY(system, {view.L, view.B})[0];
            x2 = geodesy.toXY(system, {view.R, view.T})[0];
            // Only the local unit changes; mrlUnit still says what the MRL uses, which decides the
            // label at the end.
            unit = MRLInformation::UNIT_M;
        }
        if (unit == MRLInformation::UNIT_MM) {
            return std::nullopt;
        }
        // The absolute value lets a view with swapped edges give the same scale. The test below is
        // written as !(q > 0) so that it also catches a NaN.
        const double q = std::fabs(x2 - x1) / 4;
        // A view without width (or one the projection cannot place) has no
        // scale; the search below would never end for it.
        if (!(q > 0) || !std::isfinite(q)) {
            return std::nullopt;
        }
        double m = 0;
        int n = 0;
        // Both branches scale q to m between 10 and 100 and leave in n the power of ten for m /
        // 10. For 308.5, m is 30.85 and n is 2; for 0.5, m is 50 and n is 1, there used as a
        // divisor.
        if (q >= 10) {
            int e = 0;
            while (q / std::pow(10.0, e) >= 100) {
                ++e;
            }
            m = q / std::pow(10.0, e);
            n = e + 1;
        } else {
            int e = 0;
            while (q * std::pow(10.0, e) < 10) {
                ++e;
            }
            m = q * std::pow(10.0, e);
            n = e - 1;
        }
        // The floor keeps two leading digits: 30.85 becomes 3.0.
        const double mPrime = std::floor(m) / 10;
        double c = 1;
        // The steps ascend, so the last one that fits is the largest: 3.0 selects 2.5, and with n
        // = 2 the result is 250.
        for (const double step : {1.0, 1.5, 2.0, 2.5, 4.0, 5.0, 8.0}) {
            if (step <= mPrime) {
                c = step;
            }
        }
        const double v = q >= 10 ? c * std::pow(10.0, n) : c / std::pow(10.0, n);
        // Below one unit the text changes to the unit a thousand times smaller: 0.5 becomes "500M"
        // for kilometres and "500MM" for metres.
        if (v < 1) {
            text = roundedText(v * 1000) + (unit == MRLInformation::UNIT_KM ? "M" : "MM");
        } else {
            std::string unitText = "M";
            if (mrlUnit != MRLInformation::UNIT_D) {
                const std::u16string& s = MRL->UNIT_TYPE_STRING;
                unitText = QString::fromStdU16String(s).toStdString();
            }
            text = roundedText(v) + unitText;
        }
    }
    // Called after the locked block, with the pointer copied inside it, since the panel must not
    // be entered under the lock. The text is returned with or without a panel.
    if (parent != nullptr) {
        parent->setScale(text);
    }
    return text;
}

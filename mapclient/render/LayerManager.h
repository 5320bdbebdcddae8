#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "render/LayerDataList.h"
#include "render/LayerSettings.h"
#include "render/MRLInformation.h"
#include "trans/Coordinates.h"
#include "trans/Geometry.h"
#include "trans/TranslationNormal.h"
#include "util/Mutex.h"
#include "util/ThreadAnnotations.h"

class DialogControlHandler;
class ExecData;
class LayerCanvas;
class LayerParentWindow;
class QPainter;
class Translation;
class RequestHistory;
class XlinkInformation;

// The layer stack of the map panel: layer 0 is the user drawing, then one
// map layer per address of the current map request list (MRL). Owns the
// MRL, the common view and the layers; paints them and computes the scale
// text.
//
// Threads: the event thread paints and reorders; request threads replace
// layers, data lists, process lists and views, and repaint. One lock,
// mutex(), guards all of it: the MRL, commonTrans, Thinout, the layer list
// and every member of every layer, with its data and process lists and
// transforms. Painting holds it while it reads. A request thread builds new
// lists without the lock and installs them under it
// (LayerDataList::setDrawingDataList and friends). Whoever reads or writes
// the public members directly, uses a layer, or needs several calls seen as
// one holds it meanwhile:
//     const mcutil::MutexLock held(manager.mutex());
// The rules are written as thread-safety annotations: REQUIRES(mutex())
// where the caller holds the lock, EXCLUDES(mutex()) where it must not
// (those calls reach the canvas or the panel, and the event thread paints
// under the lock: never wait for it while holding it). A function with
// neither takes the lock itself where it needs it; the lock is recursive, so
// a holder may call it too. The analysis cannot tie a layer to its manager, so the members of
// LayerDataList are not checked by it; the way to a layer (addLayer,
// getLayerDataList) is.
class LayerManager {
public:
    static constexpr int TYPE_FORMAT_1 = 0;
    static constexpr int TYPE_FORMAT_2 = 1;
    static constexpr int TYPE_LAYER_USERDRAWING = 0;
    static constexpr int TYPE_LAYER_VECTOR = 1;
    static constexpr int TYPE_LAYER_RASTER = 2;

    explicit LayerManager(LayerSettings settings = {});
    ~LayerManager();
    LayerManager(const LayerManager&) = delete;
    LayerManager& operator=(const LayerManager&) = delete;

    // The current MRL; none until setPanelDrawing.
    std::unique_ptr<MRLInformation> MRL GUARDED_BY(m_mutex);
    // The common view: canvas size, common area, view of the last area
    // computation.
    TranslationNormal commonTrans GUARDED_BY(m_mutex);
    // Thin-out of texts (preference "Thinout").
    bool Thinout GUARDED_BY(m_mutex) = false;

    // The one lock of the layer stack (see above).
    mcutil::RecursiveMutex& mutex() const RETURN_CAPABILITY(m_mutex) { return m_mutex; }
    // The same lock as a holder the analysis does not follow: for a lock
    // taken only on a condition (a layer without a manager) and for code
    // built without the analysis.
    [[nodiscard]] std::unique_lock<mcutil::RecursiveMutex> lock() const;

    const LayerSettings& getSettings() const { return m_settings; }
    // The painting threads of LayerSettings::paintThreads.
    void setPaintThreads(int threads);

    // Stores the canvas (borrowed), makes an empty MRL and adds the
    // user-drawing layer.
    void setPanelDrawing(LayerCanvas* canvas);
    // Stores the main panel (borrowed).
    void setParentWindow(LayerParentWindow* panel);

    // Appends a new layer of that type whose data list carries index.
    // The layer lives until it is removed or the stack is reset: use it
    // while holding the lock.
    LayerDataList& addLayer(int type, int index) REQUIRES(m_mutex);
    int size() const;
    // Layer i; none outside 0 to size() - 1. The layer lives until it is
    // removed or the stack is reset: use it while holding the lock.
    LayerDataList* getLayerDataList(int i) const REQUIRES(m_mutex);
    // None before a canvas is set.
    std::optional<Dimension> getCanvasSize() const;
    LayerCanvas* getPanelDrawing() const;
    LayerParentWindow* getParentWindow() const;
    // The main panel's dialog control; none without a panel.
    DialogControlHandler* getDialogControlHandler() const;
    // The MRL's URL list itself; none without an MRL. Use it while holding
    // the lock.
    std::vector<std::u16string>* getURLList() REQUIRES(m_mutex);
    // Asks the canvas to repaint.
    void repaintMap() EXCLUDES(m_mutex);

    // Destroys every layer, empties the MRL's URL list and adds a fresh
    // user-drawing layer.
    void resetLayerData();
    // Changes whenever a layer may stop being the one at its index: on a
    // reset, a removal and a reordering. A request reads it with the layer
    // it fills and installs its result only while it is the same.
    uint64_t layerGeneration() const REQUIRES(m_mutex) { return m_generation; }
    // The MRL reads the stream (errors propagate as mcutil::MapException),
    // then a map layer is made per non-empty address.
    void readMRLInformation(std::istream& stream);
    // Map layers from the MRL as it is.
    void readMRLInformation();
    // A copy of the MRL is rewritten by the exec entry or the link; when the
    // copy has addresses the stack is reset, layers are made from them and
    // the copy becomes the MRL. Errors propagate and change nothing.
    void readMRLInformation(const ExecData& exec);
    void readMRLInformation(const XlinkInformation& link);
    // Restores a history entry on a reset stack: the MRL takes over mrl,
    // the common view gets the canvas size, the MRL's area and that area
    // widened to the canvas, and a map layer is made per address, with
    // paramStrings[i] (when present and not empty) as the parameter string
    // of address i, requestString (when not empty) as its request string,
    // and view as its transform's view.
    void setLayerInformation(const MRLInformation& mrl, const Coordinates& view,
                             const std::u16string& requestString,
                             const std::vector<std::u16string>& paramStrings);
    // The same from a history entry: its MRL, view, request string and
    // parameter strings.
    void setLayerInformation(const RequestHistory& history);

    // The MRL's common area (its four edges); nothing, and all 0, without
    // an MRL.
    void setCommonViewCoordiantes(const Coordinates& view);
    Coordinates getCommonViewCoordinates() const;

    // Removes map layer i and its address in the MRL. The user-drawing layer
    // stays.
    void removeLayer(int i) EXCLUDES(m_mutex);
    // Swap map layer i with i - 1 (up) or i + 1 (down); nothing when the
    // partner is not a map layer. After each of the three a showing panel is
    // hidden and shown again.
    void upLayer(int i) EXCLUDES(m_mutex);
    void downLayer(int i) EXCLUDES(m_mutex);

    // All layers from the last down to 0, then the copyright line. On a
    // plain 32-bit image painted without transform or clip, a large frame
    // is painted by several threads, each a band of rows (see
    // LayerSettings::paintThreads), with the pixels of a one-thread paint;
    // the threads end before it returns.
    void drawLayerData(QPainter& g);
    // Layer i alone.
    void drawLayerData(QPainter& g, int i);
    // All layers moved by offset (a drag in progress), then the copyright,
    // which stays in place. The pixels are those of painting every layer
    // moved by offset. On a plain 32-bit image of the canvas size filled
    // with one colour (a cleared back buffer) the frame is made from a kept
    // picture of the unmoved layers: it is copied moved by offset and only
    // the strips it leaves bare are painted, with the objects that reach
    // into them. The picture is made again whenever anything it shows may
    // have changed (see invalidateFrame).
    void drawShifted(QPainter& g, const Point& offset);
    // Drops the kept picture of drawShifted. Every operation here and of
    // LayerDataList that changes what is painted calls it; lists and
    // painters put in place directly (compared by address), transforms,
    // visibility, thin-out and the target's size, format and colour are
    // noticed by themselves. Call it after editing the objects, fonts or
    // pictures of an installed data list in place (the drawing tools do),
    // and after replacing a list directly where the new one may take the
    // old one's address.
    void invalidateFrame();

    void setThinout(bool on);

    // The scale bar text for view in the MRL's unit ("250M", "3KM",
    // "500MM"), also given to the panel's scale display. None, and the
    // display left alone, for millimetres, without an MRL, or for a view
    // without width.
    std::optional<std::string> calcMapScale(const Coordinates& view) EXCLUDES(m_mutex);

    // Appends a map layer for url, the address at index of the MRL's URL
    // list (a document or an archive, as its ending says); none for an
    // empty address.
    LayerDataList* makeLayer(const std::u16string& url, int index) REQUIRES(m_mutex);

private:
    void makeLayersFromURLList(const std::vector<std::u16string>& urls) REQUIRES(m_mutex);
    enum class Pass { Plain, KeepBounds, Within };
    // What the kept picture was made from; a frame may be made from it only
    // while all of it is the same.
    struct LayerKey {
        const LayerDataList* layer = nullptr;
        const DrawingDataList* list = nullptr;
        const ProcessList* process = nullptr;
        const DrawingLayer* painter = nullptr;
        const Translation* translation = nullptr;
        bool visible = false;
        std::array<double, 27> transform{};
        bool operator==(const LayerKey&) const = default;
    };
    struct FrameKey {
        uint64_t revision = 0;
        int width = 0;
        int height = 0;
        int format = 0;
        uint32_t background = 0;
        bool thinout = false;
        std::vector<LayerKey> layers;
        bool operator==(const FrameKey&) const = default;
    };

    void resetLayerDataLocked() REQUIRES(m_mutex);
    uint64_t m_generation GUARDED_BY(m_mutex) = 0;
    // Every layer from the last down to 0. KeepBounds paints unmoved and
    // has each painter keep its objects' bounds; Within paints only what
    // reaches into area.
    void paintLayers(QPainter& g, std::optional<Point> offset, Pass pass, const QRect* area)
        REQUIRES(m_mutex);
    void drawCopyright(QPainter& g) REQUIRES(m_mutex);
    // Paints every layer unmoved in bands on several threads, keeping each
    // painter's object bounds as a KeepBounds pass does; false, with
    // nothing drawn, where the painter, its image or the frame's size do
    // not allow it or threads would not pay (see
    // DrawingLayer::paintInBands).
    bool paintBanded(QPainter& g) REQUIRES(m_mutex);
    // Makes the dragged frame from the kept picture; false (nothing drawn)
    // where the target or the offset does not allow it.
    bool drawFromFrame(QPainter& g, const Point& offset) REQUIRES(m_mutex);
    FrameKey frameKey(const QImage& target, uint32_t background) const REQUIRES(m_mutex);
    void relayoutParent() EXCLUDES(m_mutex);

    // Fixed at construction, but for paintThreads, which is written and
    // read under m_mutex.
    LayerSettings m_settings;
    mutable mcutil::RecursiveMutex m_mutex;
    std::vector<std::unique_ptr<LayerDataList>> m_layers GUARDED_BY(m_mutex);
    // Bumped by every change of what is painted.
    uint64_t m_revision GUARDED_BY(m_mutex) = 0;
    // The unmoved layers without the copyright line, and what they were
    // painted from.
    QImage m_frame GUARDED_BY(m_mutex);
    std::optional<FrameKey> m_frameKey GUARDED_BY(m_mutex);
    LayerCanvas* m_canvas GUARDED_BY(m_mutex) = nullptr;
    LayerParentWindow* m_parent GUARDED_BY(m_mutex) = nullptr;
};

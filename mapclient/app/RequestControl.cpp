/*
 * Carries out one request on the map from its own thread. The setters supply the input, start()
 * hands the work to the request counter, and run() picks the branch for the type. A branch changes
 * the layers and prepares their request strings under the layer lock, notes the layer generation
 * in the same hold, and then starts one RequestProcess per layer with the lock released. A second
 * mutex, m_mutex, guards the history, the connection, the registered requests and the count of
 * added layers, which stopRequest() and request ends reach from other threads.
 */
#include "app/RequestControl.h"

#include <array>
#include <chrono>
#include <utility>

#include <QString>
#include <QUrl>

#include "app/CalculateRequestArea.h"
#include "app/Main.h"
#include "app/NewConnection.h"
#include "app/RequestPanel.h"
#include "base/MessageHandler.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/ProcessList.h"
#include "render/QueryDataList.h"
#include "render/RequestHistory.h"
#include "render/URLManager.h"
#include "render/ValueText.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"
#include "util/Mutex.h"

namespace {

// run() uses the request type as the index, so the order must follow the values of the type
// constants: TYPE_REQUEST_NEW is 0 and TYPE_REQUEST_QUERY is 7.
constexpr std::array<const char*, 18> kTypeNames = {
    "TYPE_REQUEST_NEW",          "TYPE_REQUEST_ZOOM_IN",           "TYPE_REQUEST_ZOOM_OUT",
    "TYPE_REQUEST_SCROLL",       "TYPE_REQUEST_ZOOM_AREA",         "TYPE_REQUEST_CENTERING",
    "TYPE_REQUEST_AUTORESIZE",   "TYPE_REQUEST_QUERY",             "TYPE_REQUEST_PARAM",
    "TYPE_REQUEST_EXEC",         "TYPE_REQUEST_RELOAD",            "TYPE_REQUEST_HISTORY",
    "TYPE_REQUEST_HYPERLINK",    "TYPE_REQUEST_EXEC_ADD_LAYER",    "TYPE_REQUEST_EXEC_REPLACE_ALL",
    "TYPE_REQUEST_EXEC_ACCESS",  "TYPE_REQUEST_EXEC_STAY",         "TYPE_REQUEST_UPLOAD_DRAWING_DATA",
};

// Ends the current branch; run() catches the exception and shows the message unless the request
// was stopped.
[[noreturn]] void fail(const char* message) { throw mcutil::MapException(message); }

// The layer, which the caller knows to be there.
LayerDataList& layerAt(LayerManager& manager, int i) REQUIRES(manager.mutex()) { return *manager.getLayerDataList(i); }

// Addresses that a layer request fetches as map documents.
bool isMapPath(const std::u16string& path) {
    // The ending decides, so "a.zip" and "a.ovsa?x=1" are not map paths, though isMapLink accepts
    // both.
    const QString p = QString::fromStdU16String(path).trimmed();
    for (const char* end : {".ovsa", ".ovsd", "_ovsd", "_ovsa"}) {
        if (p.endsWith(QLatin1String(end))) return true;
    }
    return false;
}

// A hyperlink target that names map documents.
bool isMapLink(const std::u16string& target) {
    const QString t = QString::fromStdU16String(target).trimmed();
    for (const char* part : {".ovsa", ".ovsa2", ".ovsd", ".zip", "_ovsa", "_ovsd"}) {
        // The part may stand anywhere, so a link with a query behind the file name still counts as
        // a map.
        if (t.contains(QLatin1String(part))) return true;
    }
    return false;
}

std::string number(double value) { return QString::number(value, 'g', 15).toStdString(); }

// The canvas size to every layer's transform, and the view as the user
// layer's map area.
void showAllLayers(LayerManager& manager, const Coordinates& view) REQUIRES(manager.mutex()) {
    // Empty while the canvas has no size; the transforms then keep the size they have.
    const std::optional<Dimension> size = manager.getCanvasSize();
    for (int i = 0; i < manager.size(); ++i) {
        LayerDataList& layer = layerAt(manager, i);
        if (size) {
            layer.layerTrans.setDisplaySize(*size);
        }
        // The other layers get no map area here. Their view travels with the request started for
        // them.
        if (layer.TYPE == LayerManager::TYPE_LAYER_USERDRAWING) {
            layer.layerTrans.setMapGlobalCoordinates(view);
        }
    }
}

// A view that covers some of the map; a layer never shown has all edges 0.
bool hasArea(const Coordinates& view) {
    // Both comparisons are strict, so a view shrunk to a line or a point is not asked for.
    return view.getWidth() > 0.0 && view.getHeight() > 0.0;
}

}  // namespace

// The proxy setting is read once here and holds for the whole request. Construction already resets
// the progress display, so a control is made only when there is something to run.
RequestControl::RequestControl(RequestPanel& panel, int type)
    : m_panel(panel), m_type(type), m_useProxy(panel.useProxy()), m_message(panel.messageHandler(), m_stopped) {
    m_panel.messageHandler().progressInitializer();
}

RequestControl::~RequestControl() = default;

// Finds the layer by the address of its list, so the caller must pass the layer's own list and not
// a copy. For an exec request this also takes the entries out of the layer, so a second call for
// the same list would find none.
void RequestControl::setCurrentProcessList(const ProcessList& processList) {
    LayerManager& manager = m_panel.layerManager();
    const mcutil::MutexLock held(manager.mutex());
    // Uploads may come from the user layer; the others need a map layer.
    const int first = m_type == TYPE_REQUEST_UPLOAD_DRAWING_DATA ? 0 : 1;
    for (int i = first; i < manager.size(); ++i) {
        LayerDataList& layer = layerAt(manager, i);
        if (layer.procList.get() != &processList) {
            continue;
        }
        // The index alone would point at a different layer once the layers are rebuilt; the
        // generation lets targetLayer() notice that.
        m_target = Target{i, manager.layerGeneration()};
        if (m_type == TYPE_REQUEST_EXEC) {
            // The run works on its own copy: a reply may replace the list
            // while it runs. The entries leave the layer, so that a later
            // reply for it does not start them again.
            m_execEntries.clear();
            for (const std::unique_ptr<ExecData>& entry : layer.procList->execList) {
                m_execEntries.push_back(*entry);
            }
            layer.procList->deleteExecDataList();
            // Read in the same hold as the entries, so that the parameters fit them. The exec
            // methods later set this string on the layers they ask for.
            m_execParam = layer.getParamRequestString();
        }
        return;
    }
    // The list belongs to no layer any more. Without a target the block and exec branches return
    // without a request.
    m_target.reset();
}

// The block may belong to a layer whose lists a reply can replace, so it is copied under the layer
// lock and the request works on the copy.
void RequestControl::setCurrentQueryDataList(const QueryDataList& queryList) {
    const mcutil::MutexLock held(m_panel.layerManager().mutex());
    m_query = std::make_unique<QueryDataList>(queryList);
}

// runBlock() needs both: the process list leads to the target layer, the query list holds the
// values to send.
void RequestControl::setUploadInfo(const ProcessList& processList, const QueryDataList& queryList) {
    setCurrentProcessList(processList);
    setCurrentQueryDataList(queryList);
}

void RequestControl::setXlinkInformation(const XlinkInformation& link) {
    m_xlink = std::make_unique<XlinkInformation>(link);
}

// Returns null when there is nothing to run: layer 0, an unknown index, a layer without exec
// entries, or a layer that vanished before the second look.
std::shared_ptr<RequestControl> RequestControl::startExec(RequestPanel& panel, int layerIndex) {
    LayerManager& manager = panel.layerManager();
    {
        // Looked at before the control is made, since its constructor resets the progress display.
        const mcutil::MutexLock held(manager.mutex());
        const LayerDataList* layer = layerIndex > 0 ? manager.getLayerDataList(layerIndex) : nullptr;
        if (layer == nullptr || layer->procList->getExecListSize() == 0) {
            return nullptr;
        }
    }
    auto control = std::make_shared<RequestControl>(panel, TYPE_REQUEST_EXEC);
    {
        // The lock was released while the control was made, so the layer is looked up again. It
        // stays held through the handover, because a reply could otherwise replace the list
        // between the lookup and the copy.
        const mcutil::MutexLock held(manager.mutex());
        const LayerDataList* layer = manager.getLayerDataList(layerIndex);
        if (layer == nullptr) {
            return nullptr;
        }
        control->setCurrentProcessList(*layer->procList);
    }
    control->start();
    return control;
}

// Needed for zooming in or out, centering and automatic resizing; runViewChange() fails when
// either size is 0. Scrolling and zooming to an area have inputs of their own.
void RequestControl::setZoomRatio(int oldSize, int newSize) {
    m_oldSize = oldSize;
    m_newSize = newSize;
}

// The run thread may be setting the pointer while another thread asks, so it is copied under
// m_mutex.
std::shared_ptr<RequestHistory> RequestControl::history() const {
    const std::lock_guard held(m_mutex);
    return m_history;
}

// The types answered with false are not kept in m_registered, so stopRequest() does not pass the
// stop on to their layer requests. The question is put for the type of the layer request, which
// can differ from the type of this control: execReloadAll() starts a TYPE_REQUEST_EXEC_STAY.
bool RequestControl::isRegistered(int type) {
    switch (type) {
        case TYPE_REQUEST_RELOAD:
        case TYPE_REQUEST_EXEC_ADD_LAYER:
        case TYPE_REQUEST_EXEC_REPLACE_ALL:
        case TYPE_REQUEST_EXEC_STAY:
        case TYPE_REQUEST_UPLOAD_DRAWING_DATA:
            return false;
        default:
            return true;
    }
}

// The control must already be owned by a shared_ptr, or shared_from_this() throws. Both functions
// handed over hold that pointer, so the control outlives its caller's interest until the work is
// finished.
void RequestControl::start() {
    // Shared only so that the work is copyable; the thread alone holds it.
    auto token =
        std::make_shared<RequestCounter::Token>(m_panel.requestCounter().start(RequestCounter::Report::Quiet));
    auto self = shared_from_this();
    m_panel.requestCounter().run(
        [self, token] {
            self->run();
            // Only runViewChange() sets m_viewPainted. A stopped request ends plainly even if its
            // view was painted.
            if (self->m_viewPainted && !self->m_stopped.load()) {
                token->endDone();
            } else {
                token->end();
            }
        },
        [self] { self->stopRequest(); });
}

// The flag is set before m_mutex is taken, and startLayer() tests it under the same mutex. A
// registered kind of request is therefore either in the list swapped out here or is never started.
void RequestControl::stopRequest() {
    m_stopped.store(true);
    std::vector<std::shared_ptr<RequestProcess>> registered;
    std::shared_ptr<ConnectionControl> connection;
    {
        const std::lock_guard held(m_mutex);
        registered.swap(m_registered);
        connection = m_connection;
        // Wakes pause() and waitForAddSlot(). Their conditions are tested under m_mutex, so the
        // wake-up can't fall between the test and the wait.
        m_wake.notify_all();
    }
    // The stop calls are made with m_mutex released, so history() and startLayer() are not held up
    // by them.
    if (connection) {
        connection->stopRequest();
    }
    for (const std::shared_ptr<RequestProcess>& request : registered) {
        request->stopRequest();
    }
}

void RequestControl::run() {
    if (m_stopped.load()) {
        return;
    }
    m_panel.console().line(std::string("--- ") + kTypeNames.at(static_cast<size_t>(m_type)) + " ---");
    try {
        switch (m_type) {
            case TYPE_REQUEST_NEW:
                runNew();
                break;
            case TYPE_REQUEST_ZOOM_IN:
            case TYPE_REQUEST_ZOOM_OUT:
            case TYPE_REQUEST_SCROLL:
            case TYPE_REQUEST_ZOOM_AREA:
            case TYPE_REQUEST_CENTERING:
            case TYPE_REQUEST_AUTORESIZE:
                runViewChange();
                break;
            case TYPE_REQUEST_RELOAD:
                runReload();
                break;
            case TYPE_REQUEST_QUERY:
            case TYPE_REQUEST_PARAM:
            case TYPE_REQUEST_UPLOAD_DRAWING_DATA:
                runBlock();
                break;
            case TYPE_REQUEST_HISTORY:
                runHistory();
                break;
            case TYPE_REQUEST_HYPERLINK:
                runHyperlink();
                break;
            case TYPE_REQUEST_EXEC:
                runExec();
                break;
            // The types that only layer requests carry, such as TYPE_REQUEST_EXEC_STAY, have no
            // branch of their own and end here.
            default:
                fail("Error!!");
        }
    } catch (const RequestStopped&) {
        // Stopped: nothing more is said.
    } catch (const mcutil::MapException& e) {
        // A stop can itself make a connection or a step fail, so a failure that arrives after it
        // is not shown as an error.
        if (m_stopped.load()) {
            return;
        }
        MessageHandler& panel = m_panel.messageHandler();
        panel.errorMessage(*e.what() != '\0' ? e.what() : "Error!!");
        panel.connectFailure();
    }
}

// Gets the request list from an address or from the page, lets NewConnection fill the layers from
// it, and asks for each layer from index 1 on with the start view.
void RequestControl::runNew() {
    // Standalone, a new connection needs the location of its request list;
    // embedded, the start-up has filled the MRL from the host page instead.
    const bool fromPage = m_mrlHost.empty();
    if (fromPage && !Main::IsEmbedded) {
        return;
    }
    QByteArray bytes;
    if (!fromPage) {
        auto connection = std::make_shared<ConnectionControl>(&m_message, m_panel.console());
        {
            // Stored before the fetch, which blocks, so that stopRequest() can reach the
            // connection while it waits.
            const std::lock_guard held(m_mutex);
            m_connection = connection;
        }
        bytes = connection->getConnection(valuetext::toUtf8(m_mrlHost), m_useProxy);
        // A stopped fetch may return like a finished one; its bytes must not be read as a request
        // list.
        if (m_stopped.load()) {
            throw RequestStopped();
        }
    }

    LayerManager& manager = m_panel.layerManager();
    // The layer requests fetch the documents themselves.
    NewConnection connect(manager, m_panel.console());
    std::vector<Started> layers;
    std::shared_ptr<RequestHistory> history;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        if (fromPage) {
            connect.readFilledRequestList();
        } else {
            const QString host = QString::fromStdU16String(m_mrlHost).trimmed();
            const bool fromWeb = host.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                                 host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
            // Must come before documentOrigin(), which is given the Protocol of the MRL that
            // belongs to this list.
            connect.readRequestList(bytes);
            documentOrigin(manager.MRL->Protocol, fromWeb,
                           QString::fromStdString(ConnectionControl::shownURL(valuetext::toUtf8(m_mrlHost))));
        }
        const Coordinates view = connect.startView();
        // The history entry is made from the MRL, so the list has to be read first.
        history = m_panel.urlManager().addHistory(*manager.MRL);
        history->setViewCoordinates(view);
        // Read after the layers are filled and in the same hold as their indexes, so that the two
        // belong together.
        generation = manager.layerGeneration();
        for (int i = 1; i < manager.size(); ++i) {
            // The history takes the request string of the first map layer alone.
            if (i == 1) {
                history->setRequestString(layerAt(manager, i).RequestString);
            }
            layers.push_back({i, TYPE_REQUEST_NEW, view, std::nullopt});
        }
    }
    startLayers(layers, generation, history);
}

// Works in two holds of the layer lock with a repaint between them. The first moves each layer to
// the new view with the data it has, so the user sees the change at once; the second stores the
// request strings and picks the layers whose data must be fetched.
void RequestControl::runViewChange() {
    // The input is checked before the history grows, so a bad call leaves no entry behind.
    switch (m_type) {
        case TYPE_REQUEST_SCROLL:
            if (!m_shift) fail("invalid scroll value!");
            break;
        case TYPE_REQUEST_ZOOM_AREA:
            if (!m_zoomArea) fail("Invalid zoom Area");
            break;
        default:
            if (m_oldSize == 0 || m_newSize == 0) fail("Invalid Centering Parameters.");
    }
    LayerManager& manager = m_panel.layerManager();
    std::shared_ptr<RequestHistory> history;
    // strings and needed run parallel to the layers: entry i belongs to layer i.
    std::vector<std::u16string> strings;
    std::vector<bool> needed;
    // Each calculation writes the view anew. The value left by the last layer is the one used for
    // the history and the requests.
    Coordinates view;
    {
        const mcutil::MutexLock held(manager.mutex());
        history = m_panel.urlManager().addHistory(*manager.MRL);
        CalculateRequestArea area;
        area.setParent(manager);
        const MRLInformation& mrl = *manager.MRL;
        for (int i = 0; i < manager.size(); ++i) {
            // Becomes false when the layer's data already covers the new view. Automatic resizing
            // gives no answer, so its layers are fetched each time.
            bool need = true;
            switch (m_type) {
                case TYPE_REQUEST_ZOOM_IN:
                    need = area.calcRequestArea_ZoomIn(mrl, i, m_oldSize, m_newSize, view);
                    break;
                case TYPE_REQUEST_ZOOM_OUT:
                    need = area.calcRequestArea_ZoomOut(mrl, i, m_oldSize, m_newSize, view);
                    break;
                case TYPE_REQUEST_CENTERING:
                    need = area.calcRequestArea_Centering(mrl, i, m_oldSize, m_newSize, view);
                    break;
                case TYPE_REQUEST_SCROLL:
                    need = area.calcRequestArea_Scroll(mrl, i, *m_shift, view);
                    break;
                case TYPE_REQUEST_ZOOM_AREA:
                    need = area.calcRequestArea_ZoomArea(mrl, i, *m_zoomArea, view);
                    break;
                default:
                    area.calcRequestArea_AutoResize(mrl, i, view);
            }
            strings.push_back(area.getRequestString());
            needed.push_back(need);
            LayerDataList& layer = layerAt(manager, i);
            layer.setViewCoordinates(view);
            // The picture is placed with the layer's transform, so this has to follow
            // setViewCoordinates().
            if (layer.TYPE == LayerManager::TYPE_LAYER_RASTER) {
                layer.drawList->setImageTranslation(layer.layerTrans);
            }
        }
    }
    {
        const std::lock_guard held(m_mutex);
        m_history = history;
    }
    // Called with the layer lock released and before any request starts, so the old data appears
    // in its new place without waiting for a reply.
    m_panel.forceRepaintMap();

    std::vector<Started> layers;
    bool refresh = false;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        generation = manager.layerGeneration();
        // Layers may have come or gone during the repaint. With 4 strings and 3 layers left, 3 are
        // handled; a layer added meanwhile has no string and is passed over.
        const int count = std::min(manager.size(), static_cast<int>(strings.size()));
        for (int i = 0; i < count; ++i) {
            LayerDataList& layer = layerAt(manager, i);
            layer.RequestString = strings[static_cast<size_t>(i)];
            history->setRequestString(strings[static_cast<size_t>(i)]);
            history->setViewCoordinates(view);
            // The user layer gets the string but no request, as its content does not come from a
            // reply.
            if (layer.TYPE == LayerManager::TYPE_LAYER_USERDRAWING) {
                continue;
            }
            if (needed[static_cast<size_t>(i)]) {
                layers.push_back({i, m_type, view, std::nullopt});
            } else {
                refresh = true;
            }
        }
    }
    if (refresh) {
        // The layers' data covered the new view: its scale is shown now,
        // as no request of theirs will show it.
        m_panel.layerManager().calcMapScale(view);
        m_message.updateURLManager();
    }
    // Set before the requests start: start() then reports this step as done, whatever the layer
    // requests go on to do.
    m_viewPainted = true;
    startLayers(layers, generation, history);
}

// Asks for each map layer again without testing whether its data still covers the view. Each layer
// keeps its own view, and no history entry is added.
void RequestControl::runReload() {
    LayerManager& manager = m_panel.layerManager();
    std::vector<Started> layers;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        generation = manager.layerGeneration();
        CalculateRequestArea area;
        area.setParent(manager);
        for (int i = 1; i < manager.size(); ++i) {
            LayerDataList& layer = layerAt(manager, i);
            // A layer that has received no document yet has no view of its
            // own; it is asked for the common view, as a new map asks.
            // Without either there is nothing to ask for: an area of
            // nothing is no request.
            Coordinates view = layer.layerTrans.getViewCoordinates();
            if (view == Coordinates()) view = manager.commonTrans.getViewCoordinates();
            if (!hasArea(view)) {
                m_panel.console().line("Reload: layer " + std::to_string(i) + " has no view to ask for");
                continue;
            }
            layer.RequestString = area.makeRequestAreaOfView(view);
            layers.push_back({i, TYPE_REQUEST_RELOAD, view, std::nullopt});
        }
    }
    startLayers(layers, generation, nullptr);
}

// Callers release the layer lock first. A null history leaves the one already kept, and the first
// refused layer ends the loop, because a refusal means the request was stopped.
void RequestControl::startLayers(const std::vector<Started>& layers, uint64_t generation,
                                 const std::shared_ptr<RequestHistory>& history) {
    {
        const std::lock_guard held(m_mutex);
        if (history) {
            m_history = history;
        }
    }
    for (const Started& s : layers) {
        if (!startLayer(s, generation, history)) {
            return;
        }
    }
}

// Returns false when the request was stopped before this layer could start; onEnd is then not
// called from here.
bool RequestControl::startLayer(const Started& s, uint64_t generation, const std::shared_ptr<RequestHistory>& history,
                                std::function<void()> onEnd) {
    auto request = std::make_shared<RequestProcess>(m_panel, s.type, s.index, generation, s.view, history);
    if (s.shown) {
        request->setShownRequest(*s.shown);
    }
    // Set before start(), since the request may end before start() returns.
    request->setOnEnd(std::move(onEnd));
    {
        const std::lock_guard held(m_mutex);
        // The test and the registration share one hold of m_mutex; between two holds a stop could
        // slip through and miss this request.
        if (m_stopped.load()) {
            return false;
        }
        if (isRegistered(s.type)) {
            m_registered.push_back(request);
        }
    }
    request->start();
    return true;
}

// Null without a target or when the layers were rebuilt: a target noted at generation 5 is gone at
// generation 6, even if a layer with its index exists. The caller holds the layer lock for as long
// as it uses the pointer.
LayerDataList* RequestControl::targetLayer(LayerManager& manager) const {
    if (!m_target || manager.layerGeneration() != m_target->generation) {
        return nullptr;
    }
    return manager.getLayerDataList(m_target->index);
}

// Copies the view out under the lock. When the result is false, view is left as it was.
bool RequestControl::targetView(Coordinates& view) {
    LayerManager& manager = m_panel.layerManager();
    const mcutil::MutexLock held(manager.mutex());
    const LayerDataList* layer = targetLayer(manager);
    if (layer == nullptr) {
        return false;
    }
    view = layer->layerTrans.getViewCoordinates();
    return true;
}

// Serves queries, parameter changes and uploads: each sends one block for one layer. Without a
// block or a target it ends silently.
void RequestControl::runBlock() {
    LayerManager& manager = m_panel.layerManager();
    Coordinates view;
    if (!m_query || !targetView(view)) {
        return;
    }
    CalculateRequestArea area;
    area.setParent(manager);
    Started started{m_target->index, m_type, view, std::nullopt};
    std::shared_ptr<RequestHistory> history;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        generation = manager.layerGeneration();
        // Looked up again, because the lock was free after targetView() and a reply or another
        // request may have rebuilt the layers.
        LayerDataList* target = targetLayer(manager);
        if (target == nullptr) {
            return;
        }
        LayerDataList& layer = *target;
        if (m_type == TYPE_REQUEST_PARAM) {
            // The values set in the dialog become the layer's: its parameter
            // string is made from its parameter block.
            if (QueryDataList* block = layer.procList->getParamDataList(0)) {
                block->clone(*m_query);
            } else {
                layer.procList->addParamDataList(*m_query);
            }
            // Has to follow the change of the block, or the string would carry the old values.
            layer.RequestString = area.makeRequestParamString(layer);
            history = m_panel.urlManager().addHistory(*manager.MRL);
            history->setRequestString(layer.RequestString);
            history->setViewCoordinates(view);
        } else {
            // Queries and uploads add no history entry. The string to show is kept apart from the
            // one that is sent.
            area.makeRequestQueryString(*m_query, view);
            layer.RequestString = area.getRequestString();
            started.shown = area.getRequestDisplayString();
        }
    }
    startLayers({started}, generation, history);
}

// Puts back the layers of an earlier map and asks for them again. No entry is added, so going
// through the history does not lengthen it.
void RequestControl::runHistory() {
    if (!m_replay) {
        fail("Error!! Invalid URL History Data.");
    }
    LayerManager& manager = m_panel.layerManager();
    std::vector<Started> layers;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        // The old layers go before the stored ones are set, and the generation is read after both;
        // an earlier number would not fit the layers asked for.
        manager.resetLayerData();
        manager.setLayerInformation(*m_replay);
        generation = manager.layerGeneration();
        const std::optional<Dimension> size = manager.getCanvasSize();
        for (int i = 0; i < manager.size(); ++i) {
            LayerDataList& layer = layerAt(manager, i);
            if (size) {
                layer.layerTrans.setDisplaySize(*size);
            }
            if (i > 0) {
                // Each layer is asked for with its own restored view, not with one common view.
                layers.push_back({i, TYPE_REQUEST_HISTORY, layer.layerTrans.getViewCoordinates(), std::nullopt});
            }
        }
    }
    startLayers(layers, generation, nullptr);
}

// A single link to something other than a map is opened as a page when embedded, and the branch
// ends there. Standalone, such a link leads to a new request for the present layers. A map link,
// or one that is not single, first replaces the layer information.
void RequestControl::runHyperlink() {
    if (!m_xlink) {
        return;
    }
    const XlinkInformation& link = *m_xlink;
    LayerManager& manager = m_panel.layerManager();
    const bool single = link.TYPE == XlinkInformation::TYPE_XLINK_SINGLE;
    if (single && !isMapLink(link.xlinkhref)) {
        m_panel.console().line("xlink = " + valuetext::toUtf8(link.xlinkhref));
        if (Main::IsEmbedded) {
            // A web page: opened in a new browser window beside the map.
            RequestCounter::Token step = m_panel.requestCounter().start(RequestCounter::Report::Progress);
            std::string target = QString::fromStdU16String(link.xlinkhref).trimmed().toStdString();
            if (target.find("http://") == std::string::npos) {
                target = QUrl(QString::fromStdString(Main::document_base))
                             .resolved(QUrl(QString::fromStdString(target)))
                             .toString()
                             .toStdString();
            }
            m_panel.console().line(target);
            try {
                // The exception is caught just below, so a missing parent is reported as a failed
                // connection without an error text.
                if (!Main::Parent) {
                    fail("Error!!");
                }
                Main::Parent->showDocument(target);
            } catch (const mcutil::MapException&) {
                m_message.connectFailure();
                step.end();
                return;
            }
            manager.repaintMap();
            step.end();
            m_message.connectSuccess();
            return;
        }
        // Standalone: the map is asked for again, the layers as they are.
    } else {
        // Done before the common area is worked out, so that the area and the history entry
        // describe the linked map.
        const mcutil::MutexLock held(manager.mutex());
        manager.readMRLInformation(link);
    }
    std::vector<Started> layers;
    std::shared_ptr<RequestHistory> history;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        CalculateRequestArea area;
        area.setParent(manager);
        Coordinates view;
        area.calcReqeustArea_Common(view);
        const std::u16string request = area.getRequestString();
        history = m_panel.urlManager().addHistory(*manager.MRL);
        history->setViewCoordinates(view);
        history->setRequestString(request);
        generation = manager.layerGeneration();
        showAllLayers(manager, view);
        for (int i = 1; i < manager.size(); ++i) {
            // One string serves all the map layers, because they share the common view.
            layerAt(manager, i).RequestString = request;
            layers.push_back({i, TYPE_REQUEST_HYPERLINK, view, std::nullopt});
        }
    }
    startLayers(layers, generation, history);
}

// Works through the copied entries in order. Pauses, plain replacing and adding go on to the next
// entry; stay, replace-all and reload-all finish the run, so entries behind them are not reached.
void RequestControl::runExec() {
    if (!m_target) {
        return;
    }
    // The entries were copied when the list was handed over: a reply that
    // replaces the list meanwhile takes nothing from the run.
    for (ExecData& entry : m_execEntries) {
        // Tested before each entry, so a stop between two of them starts nothing more.
        if (m_stopped.load()) {
            throw RequestStopped();
        }
        if (entry.TYPE_EXEC == ExecData::EXEC_PAUSE) {
            pause(entry.Time);
            continue;
        }
        if (entry.TYPE_EXEC != ExecData::EXEC_ACCESS) {
            continue;
        }
        const bool list = entry.TYPE_LINK == 1;
        switch (entry.TYPE_BEHAVIOR) {
            case ProcessList::BH_STAY:
                execStay(entry);
                return;
            case ProcessList::BH_REPLACE:
                // A link to a list has no meaning for a single layer and is passed over.
                if (!list) {
                    execReplace(entry);
                }
                break;
            case ProcessList::BH_REPLACE_ALL:
                if (list) {
                    execReplaceAllList(entry);
                } else {
                    execReplaceAll(entry);
                }
                // The layers have been rebuilt from the entry, so the target noted for this list
                // is used no further.
                return;
            case ProcessList::BH_RELOAD_ALL:
                execReloadAll();
                return;
            case ProcessList::BH_ADD:
                execAdd(entry);
                break;
            default:
                // auto, none, delete: skipped.
                break;
        }
    }
}

// Shows a running count and waits one second per step. For 3 seconds the texts for 1, 2 and 3
// appear at 0, 1 and 2 seconds and the call returns at 3; zero or less returns at once.
void RequestControl::pause(int seconds) {
    m_panel.console().line("pause time = " + std::to_string(seconds));
    // Tested before the first wait. The exception leaves runExec(), so the following entries are
    // dropped too.
    if (seconds > MAX_PAUSE_SECONDS) {
        fail(("pause time = " + std::to_string(seconds) +
              ": an exec entry may pause for at most an hour (3600 seconds); the rest of the exec list is not run")
                 .c_str());
    }
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= seconds; ++n) {
        m_message.statusMessage("リクエスト待機中( " + std::to_string(n) + "秒)");
        // Taken after the status call, so that the message handler is not called with m_mutex
        // held.
        std::unique_lock held(m_mutex);
        // Counted from the start, so that the status calls add no drift.
        if (m_wake.wait_until(held, start + std::chrono::seconds(n), [this] { return m_stopped.load(); })) {
            throw RequestStopped();
        }
    }
}

// With a common area in the entry, all map layers are asked for that area. Without one, only the
// layer the list came from is asked, for the view it already has.
void RequestControl::execStay(const ExecData& entry) {
    m_panel.console().line("--- ACCESS STAY ---");
    LayerManager& manager = m_panel.layerManager();
    std::vector<Started> layers;
    uint64_t generation = 0;
    const Coordinates& c = entry.CommonCoord;
    if (entry.isCommonExits()) {
        m_panel.console().line("common = " + number(c.B) + "," + number(c.L) + "  " + number(c.T) + "," +
                               number(c.R));
    }
    {
        const mcutil::MutexLock held(manager.mutex());
        generation = manager.layerGeneration();
        LayerDataList* target = targetLayer(manager);
        if (target == nullptr) {
            return;
        }
        CalculateRequestArea area;
        area.setParent(manager);
        if (entry.isCommonExits()) {
            Coordinates view;
            // Writes the view that belongs to the string; both go to all the layers.
            area.makeRequestExecString(c, view);
            for (int i = 0; i < manager.size(); ++i) {
                LayerDataList& layer = layerAt(manager, i);
                layer.RequestString = area.getRequestString();
                layer.ParamRequestString = m_execParam;
                // Layer 0 gets the strings as the others do, but no request is started for it.
                if (i > 0) {
                    layers.push_back({i, TYPE_REQUEST_EXEC_STAY, view, std::nullopt});
                }
            }
        } else {
            LayerDataList& source = layerAt(manager, m_target->index);
            const Coordinates view = source.layerTrans.getViewCoordinates();
            source.RequestString = area.makeRequestAreaOfView(view);
            source.ParamRequestString = m_execParam;
            layers.push_back({m_target->index, TYPE_REQUEST_EXEC_STAY, view, std::nullopt});
        }
    }
    startLayers(layers, generation, nullptr);
}

// Asks again for the target layer alone, now for the entry's area. The other layers and the
// history stay as they are.
void RequestControl::execReplace(const ExecData& entry) {
    m_panel.console().line("--- ACCESS REPLACE ---");
    LayerManager& manager = m_panel.layerManager();
    Started started{m_target->index, TYPE_REQUEST_EXEC_ACCESS, {}, std::nullopt};
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        generation = manager.layerGeneration();
        LayerDataList* target = targetLayer(manager);
        if (target == nullptr) {
            return;
        }
        CalculateRequestArea area;
        area.setParent(manager);
        // Fills started.view, so it must run before the request is started with it.
        area.makeRequestExecString(entry.CommonCoord, started.view);
        LayerDataList& source = *target;
        source.RequestString = area.getRequestString();
        source.ParamRequestString = m_execParam;
    }
    startLayers({started}, generation, nullptr);
}

// Replaces the whole map by one new layer built from the entry's link. The present view is kept
// when the entry gives no area.
void RequestControl::execReplaceAll(ExecData entry) {
    m_panel.console().line("--- ACCESS REPLACE_ALL ---");
    LayerManager& manager = m_panel.layerManager();
    const std::optional<std::u16string> path = entry.getAccessURL(QString::fromStdString(Main::document_base).toStdU16String());
    const std::u16string target = entry.getXlink().value_or(std::u16string());
    m_panel.console().line("add path = " + valuetext::toUtf8(path.value_or(std::u16string())));
    std::vector<Started> layers;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        const LayerDataList* source = manager.getLayerDataList(m_target->index);
        if (manager.layerGeneration() != m_target->generation || source == nullptr) {
            return;
        }
        const Coordinates& c = entry.CommonCoord;
        // Four zero edges mean that no area was given. The source's view is copied here because
        // the source layer does not survive the reset below.
        const Coordinates area = c.L == 0 && c.B == 0 && c.R == 0 && c.T == 0
                                     ? source->layerTrans.getViewCoordinates()
                                     : c;
        manager.resetLayerData();
        // The area and the address go into the MRL first, since readMRLInformation() then makes
        // the layers from it; the generation read afterwards is that of the new layers.
        manager.MRL->setCoordinates(area);
        manager.MRL->addLayer(target);
        manager.readMRLInformation();
        generation = manager.layerGeneration();
        CalculateRequestArea calc;
        calc.setParent(manager);
        Coordinates view;
        calc.makeRequestExecString(area, view);
        showAllLayers(manager, view);
        // The new map layer has index 1, behind the user layer.
        if (LayerDataList* layer = manager.getLayerDataList(1)) {
            layer->RequestString = calc.getRequestString();
            layer->ParamRequestString = m_execParam;
            // Only map documents are asked for: an archive (".zip") target
            // stays blank.
            if (path && isMapPath(*path)) {
                layers.push_back({1, TYPE_REQUEST_EXEC_REPLACE_ALL, view, std::nullopt});
            }
        }
    }
    // Keeps the entry this control already has, if any; no new one is added for the replaced map.
    startLayers(layers, generation, history());
}

// Replaces the layers by those of the list the entry links to. An entry with an area of its own
// also adds a history entry, otherwise the common area and the present history serve.
void RequestControl::execReplaceAllList(const ExecData& entry) {
    m_panel.console().line("--- ACCESS REPLACE_ALL ---");
    LayerManager& manager = m_panel.layerManager();
    std::vector<Started> layers;
    std::shared_ptr<RequestHistory> history = this->history();
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        // The layers were rebuilt since the run began, so the entry no longer refers to what is
        // shown.
        if (manager.layerGeneration() != m_target->generation) {
            return;
        }
        manager.readMRLInformation(entry);
        generation = manager.layerGeneration();
        CalculateRequestArea area;
        area.setParent(manager);
        Coordinates view;
        const Coordinates& c = entry.CommonCoord;
        const bool ownArea = c.L + c.B + c.R + c.T > 0;
        if (ownArea) {
            manager.MRL->setCoordinates(c);
            area.makeRequestExecString(c, view);
            history = m_panel.urlManager().addHistory(*manager.MRL);
            history->setRequestString(area.getRequestString());
            history->setViewCoordinates(view);
        } else {
            area.calcReqeustArea_Common(view);
            // Without an area of its own, the parameters go to this one layer; with one, the loop
            // below sets them on all layers.
            if (LayerDataList* layer = manager.getLayerDataList(m_target->index)) {
                layer->ParamRequestString = m_execParam;
            }
        }
        showAllLayers(manager, view);
        for (int i = 0; i < manager.size(); ++i) {
            LayerDataList& layer = layerAt(manager, i);
            if (ownArea) {
                layer.ParamRequestString = m_execParam;
            }
            if (i > 0) {
                layer.RequestString = area.getRequestString();
                layers.push_back({i, TYPE_REQUEST_EXEC, view, std::nullopt});
            }
        }
    }
    startLayers(layers, generation, history);
}

// Asks for the target layer alone with its present view, just as execStay() does for an entry
// without a common area.
void RequestControl::execReloadAll() {
    m_panel.console().line("--- ACCESS RELOAD_ALL ---");
    LayerManager& manager = m_panel.layerManager();
    Started started{m_target->index, TYPE_REQUEST_EXEC_STAY, {}, std::nullopt};
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        generation = manager.layerGeneration();
        LayerDataList* target = targetLayer(manager);
        if (target == nullptr) {
            return;
        }
        CalculateRequestArea area;
        area.setParent(manager);
        LayerDataList& source = *target;
        started.view = source.layerTrans.getViewCoordinates();
        source.RequestString = area.makeRequestAreaOfView(started.view);
        source.ParamRequestString = m_execParam;
    }
    startLayers({started}, generation, nullptr);
}

// Appends one layer per address and asks for those that are map documents. The layer lock is taken
// anew for each address and released while waiting, so replies can be installed in between.
void RequestControl::execAdd(ExecData entry) {
    m_panel.console().line("--- ACCESS ADD ---");
    LayerManager& manager = m_panel.layerManager();
    std::vector<std::u16string> targets;
    if (const std::vector<std::u16string>* list = entry.getLayerList()) {
        targets = *list;
    } else {
        targets.push_back(entry.getXlink().value_or(std::u16string()));
    }
    const std::shared_ptr<RequestHistory> history = this->history();
    for (const std::u16string& target : targets) {
        if (target.empty()) {
            continue;
        }
        // A fresh entry holds just this address, so that it is turned into a full path in the same
        // way as a single link.
        ExecData one;
        one.setXlink(target);
        const std::optional<std::u16string> path = one.getAccessURL(QString::fromStdString(Main::document_base).toStdU16String());
        m_panel.console().line("add path = " + valuetext::toUtf8(path.value_or(std::u16string())));
        std::optional<Started> started;
        uint64_t generation = 0;
        {
            const mcutil::MutexLock held(manager.mutex());
            const LayerDataList* source = manager.getLayerDataList(m_target->index);
            // Tested for each address, because the layers may have been rebuilt during the last
            // wait. The remaining addresses are then dropped.
            if (manager.layerGeneration() != m_target->generation || source == nullptr) {
                return;
            }
            const Coordinates view = source->layerTrans.getViewCoordinates();
            CalculateRequestArea area;
            area.setParent(manager);
            const std::u16string request = area.getRequestStringForAddLayer(view);
            std::vector<std::u16string>& urls = *manager.getURLList();
            const std::u16string address = one.getXlink().value_or(target);
            // The address is entered first because makeLayer() gets its index: with three
            // addresses in the list the new one has index 3.
            urls.push_back(address);
            LayerDataList* layer = manager.makeLayer(address, static_cast<int>(urls.size()) - 1);
            if (layer == nullptr) {
                continue;
            }
            layer->RequestString = request;
            layer->ParamRequestString = m_execParam;
            generation = manager.layerGeneration();
            if (path && isMapPath(*path)) {
                layer->setViewCoordinates(view);
                // The layer just appended is the one asked for.
                started = Started{manager.size() - 1, TYPE_REQUEST_EXEC_ADD_LAYER, view, std::nullopt};
            }
        }
        if (!started) {
            continue;
        }
        // Waits with the layer lock released, since holding it could block the very requests that
        // have to finish.
        waitForAddSlot();
        {
            const std::lock_guard held(m_mutex);
            // Counted before the start, as the end function may run before startLayer() returns.
            // Only this thread adds to the count, so the slot found free can't be taken by
            // another.
            ++m_addInFlight;
        }
        auto self = shared_from_this();
        // The end function holds the control, so m_mutex and the count still exist when a late
        // request finishes.
        const bool ran = startLayer(*started, generation, history, [self] {
            const std::lock_guard held(self->m_mutex);
            --self->m_addInFlight;
            self->m_wake.notify_all();
        });
        if (!ran) {
            throw RequestStopped();
        }
    }
}

// Returns once fewer than MAX_ADD_IN_FLIGHT added layers are being fetched. The end of such a
// request and a stop both wake it, and a stop counts first even if a slot is free.
void RequestControl::waitForAddSlot() {
    std::unique_lock held(m_mutex);
    m_wake.wait(held, [this] { return m_stopped.load() || m_addInFlight < MAX_ADD_IN_FLIGHT; });
    if (m_stopped.load()) {
        throw RequestStopped();
    }
}

#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/RequestProcess.h"
#include "render/ExecData.h"
#include "render/LayerManager.h"
#include "trans/Coordinates.h"
#include "trans/Geometry.h"

class ProcessList;
class QueryDataList;
class RequestHistory;
class RequestPanel;
class XlinkInformation;

// One user action that needs map data, on a thread of its own: it writes
// its banner, computes the new view and request strings, records the
// history entry and starts one RequestProcess per map layer, all side by
// side. Every request type of the table below is built here.
//
// The control holds a count of the panel's RequestCounter while it starts
// its layer requests, so the action finishes ("Process finished.") only
// when its last layer request ends. Stop (stopRequest) stops the layer
// requests registered so far and every one the run would still start, and
// wakes an exec run's pause at once.
//
// Inputs are set on the caller's thread before start(). The process list
// and query block a dialog hands over are named by identity and may be
// replaced by a later reply, so the setters resolve them at once, taking
// the layer lock themselves (a caller may hold it): the target layer is
// kept as its index and the layer generation, and what the request sends is
// copied. The references need only last for the call. So the panel does:
//   query:      c = RequestControl(panel, TYPE_REQUEST_QUERY);
//               c.setCurrentProcessList(processList);
//               c.setCurrentQueryDataList(queryList); c.start();
//   parameters: the same with TYPE_REQUEST_PARAM and the parameter block;
//   upload:     c = RequestControl(panel, TYPE_REQUEST_UPLOAD_DRAWING_DATA);
//               c.setUploadInfo(processList, queryList); c.start();
//   exec chain: startExec(panel, index) when the last request of an action
//               ended and a layer reported exec entries (queryFinished).
// When the target layer is gone or was rebuilt by the time the run reads
// it, nothing is requested.
class RequestControl : public std::enable_shared_from_this<RequestControl> {
public:
    static constexpr int TYPE_REQUEST_NEW = 0;
    static constexpr int TYPE_REQUEST_ZOOM_IN = 1;
    static constexpr int TYPE_REQUEST_ZOOM_OUT = 2;
    static constexpr int TYPE_REQUEST_SCROLL = 3;
    static constexpr int TYPE_REQUEST_ZOOM_AREA = 4;
    static constexpr int TYPE_REQUEST_CENTERING = 5;
    static constexpr int TYPE_REQUEST_AUTORESIZE = 6;
    static constexpr int TYPE_REQUEST_QUERY = 7;
    static constexpr int TYPE_REQUEST_PARAM = 8;
    static constexpr int TYPE_REQUEST_EXEC = 9;
    static constexpr int TYPE_REQUEST_RELOAD = 10;
    static constexpr int TYPE_REQUEST_HISTORY = 11;
    static constexpr int TYPE_REQUEST_HYPERLINK = 12;
    static constexpr int TYPE_REQUEST_EXEC_ADD_LAYER = 13;
    static constexpr int TYPE_REQUEST_EXEC_REPLACE_ALL = 14;
    static constexpr int TYPE_REQUEST_EXEC_ACCESS = 15;
    static constexpr int TYPE_REQUEST_EXEC_STAY = 16;
    static constexpr int TYPE_REQUEST_UPLOAD_DRAWING_DATA = 17;

    // The panel (borrowed) must outlive the action's threads: its
    // RequestCounter owns them. Calls progressInitializer() on the panel.
    RequestControl(RequestPanel& panel, int type);
    ~RequestControl();

    // The MRL's address for a new connection (a file or an http URL).
    // Without one, a new connection does nothing standalone; embedded, it
    // makes the layers from the MRL that the start-up filled from the host
    // page.
    void setMrlHost(std::u16string host) { m_mrlHost = std::move(host); }
    void setZoomRatio(int oldSize, int newSize);
    void setShift(const Point& shift) { m_shift = shift; }
    void setZoomArea(const Coordinates& rect) { m_zoomArea = rect; }
    // The layer whose process list is processList: for queries, parameters
    // and exec runs the first map layer, for uploads the first layer of
    // any kind. An exec run copies the list's exec entries here and takes
    // them from the layer, with the layer's parameter string.
    void setCurrentProcessList(const ProcessList& processList);
    // The query block (parameter block for TYPE_REQUEST_PARAM) to send; a
    // copy is kept.
    void setCurrentQueryDataList(const QueryDataList& queryList);
    void setUploadInfo(const ProcessList& processList, const QueryDataList& queryList);
    // The clicked hyperlink (copied).
    void setXlinkInformation(const XlinkInformation& link);
    // The history entry to replay (Back, Forward).
    void setRequestHistory(std::shared_ptr<RequestHistory> history) { m_replay = std::move(history); }

    // Starts the exec run of the process list of layer `layerIndex` when it
    // has exec entries, and returns its control (the newest one, for Stop);
    // none otherwise. For the panel, when the last request of an action
    // ended after a queryFinished(layerIndex). Takes the layer lock itself;
    // call it without the lock (making a control calls the panel).
    static std::shared_ptr<RequestControl> startExec(RequestPanel& panel, int layerIndex);

    // The longest pause of an exec entry, in seconds; a longer one is
    // refused as bad input.
    static constexpr int MAX_PAUSE_SECONDS = 3600;
    // The most layer requests of one "add" entry in flight at once.
    static constexpr int MAX_ADD_IN_FLIGHT = 8;

    // Runs the action on a thread of the panel's counter.
    void start();
    // Stops every layer request registered so far and those not yet
    // started, and empties the registration.
    void stopRequest();

    // The history entry the action added; none before.
    std::shared_ptr<RequestHistory> history() const;

private:
    struct Started {
        int index;
        int type;
        Coordinates view;
        // The request string as shown (a query's); none: as sent.
        std::optional<std::u16string> shown;
    };
    void run();
    void runNew();
    void runViewChange();
    void runReload();
    void runBlock();
    void runHistory();
    void runHyperlink();
    void runExec();
    // The exec entry kinds.
    void pause(int seconds);
    void execStay(const ExecData& entry);
    void execReplace(const ExecData& entry);
    void execReplaceAll(ExecData entry);
    void execReplaceAllList(const ExecData& entry);
    void execReloadAll();
    void execAdd(ExecData entry);
    // Waits until fewer than MAX_ADD_IN_FLIGHT add requests run.
    void waitForAddSlot();
    // Reads the target layer's view; false when it is no longer the layer
    // the input was set for.
    bool targetView(Coordinates& view);
    // The target layer while it is still the layer the input was set for
    // (same stack generation); none otherwise.
    LayerDataList* targetLayer(LayerManager& manager) const REQUIRES(manager.mutex());
    // Starts the layer requests; those of a type that Stop reaches are
    // registered.
    void startLayers(const std::vector<Started>& layers, uint64_t generation,
                     const std::shared_ptr<RequestHistory>& history);
    // One of them; false when Stop came first. onEnd is called when that
    // request has ended.
    bool startLayer(const Started& s, uint64_t generation, const std::shared_ptr<RequestHistory>& history,
                    std::function<void()> onEnd = {});
    static bool isRegistered(int type);

    RequestPanel& m_panel;
    int m_type;
    bool m_useProxy;
    std::atomic<bool> m_stopped{false};
    // Set by a view change once the view is painted anew: the action is
    // done also when no layer needed a request. Read and written on the
    // action's thread only.
    bool m_viewPainted = false;
    StoppableMessages m_message;
    std::u16string m_mrlHost;
    int m_oldSize = 0;
    int m_newSize = 0;
    std::optional<Point> m_shift;
    std::optional<Coordinates> m_zoomArea;

    // The layer of setCurrentProcessList.
    struct Target {
        int index = -1;
        uint64_t generation = 0;
    };
    std::optional<Target> m_target;
    std::unique_ptr<QueryDataList> m_query;
    std::vector<ExecData> m_execEntries;
    std::u16string m_execParam;
    std::unique_ptr<XlinkInformation> m_xlink;
    std::shared_ptr<RequestHistory> m_replay;

    mutable std::mutex m_mutex;
    // Wakes a pause and the wait for an add slot.
    std::condition_variable m_wake;
    int m_addInFlight = 0;
    std::shared_ptr<RequestHistory> m_history;
    std::vector<std::shared_ptr<RequestProcess>> m_registered;
    std::shared_ptr<ConnectionControl> m_connection;
};

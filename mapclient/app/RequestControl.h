#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/RequestProcess.h"
#include "trans/Coordinates.h"
#include "trans/Geometry.h"

class RequestHistory;
class RequestPanel;

// One user action that needs map data, on a thread of its own: it writes
// its banner, computes the new view and request strings, records the
// history entry and starts one RequestProcess per map layer, all side by
// side. Built here: a new connection, the view changes (zoom in and out,
// scroll, zoom area, centring, auto-resize) and reload.
//
// The control holds a count of the panel's RequestCounter while it starts
// its layer requests, so the action finishes ("Process finished.") only
// when its last layer request ends. Stop (stopRequest) stops the layer
// requests registered so far and every one the run would still start.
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

    // The MRL's address for a new connection (a file or an http URL).
    void setMrlHost(std::u16string host) { m_mrlHost = std::move(host); }
    void setZoomRatio(int oldSize, int newSize);
    void setShift(const Point& shift) { m_shift = shift; }
    void setZoomArea(const Coordinates& rect) { m_zoomArea = rect; }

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
    };
    void run();
    void runNew();
    void runViewChange();
    void runReload();
    // Starts the layer requests; those of a type that Stop reaches are
    // registered.
    void startLayers(const std::vector<Started>& layers, uint64_t generation,
                     const std::shared_ptr<RequestHistory>& history);
    static bool isRegistered(int type);

    RequestPanel& m_panel;
    int m_type;
    bool m_useProxy;
    std::atomic<bool> m_stopped{false};
    StoppableMessages m_message;
    std::u16string m_mrlHost;
    int m_oldSize = 0;
    int m_newSize = 0;
    std::optional<Point> m_shift;
    std::optional<Coordinates> m_zoomArea;

    mutable std::mutex m_mutex;
    std::shared_ptr<RequestHistory> m_history;
    std::vector<std::shared_ptr<RequestProcess>> m_registered;
    std::shared_ptr<ConnectionControl> m_connection;
};

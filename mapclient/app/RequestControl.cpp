#include "app/RequestControl.h"

#include <array>
#include <utility>

#include <QString>

#include "app/CalculateRequestArea.h"
#include "app/NewConnection.h"
#include "app/RequestPanel.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/RequestHistory.h"
#include "render/URLManager.h"
#include "render/ValueText.h"
#include "util/MapException.h"
#include "util/Mutex.h"

namespace {

constexpr std::array<const char*, 18> kTypeNames = {
    "TYPE_REQUEST_NEW",          "TYPE_REQUEST_ZOOM_IN",           "TYPE_REQUEST_ZOOM_OUT",
    "TYPE_REQUEST_SCROLL",       "TYPE_REQUEST_ZOOM_AREA",         "TYPE_REQUEST_CENTERING",
    "TYPE_REQUEST_AUTORESIZE",   "TYPE_REQUEST_QUERY",             "TYPE_REQUEST_PARAM",
    "TYPE_REQUEST_EXEC",         "TYPE_REQUEST_RELOAD",            "TYPE_REQUEST_HISTORY",
    "TYPE_REQUEST_HYPERLINK",    "TYPE_REQUEST_EXEC_ADD_LAYER",    "TYPE_REQUEST_EXEC_REPLACE_ALL",
    "TYPE_REQUEST_EXEC_ACCESS",  "TYPE_REQUEST_EXEC_STAY",         "TYPE_REQUEST_UPLOAD_DRAWING_DATA",
};

[[noreturn]] void fail(const char* message) { throw mcutil::MapException(message); }

// The layer, which the caller knows to be there.
LayerDataList& layerAt(LayerManager& manager, int i) REQUIRES(manager.mutex()) { return *manager.getLayerDataList(i); }

}  // namespace

RequestControl::RequestControl(RequestPanel& panel, int type)
    : m_panel(panel), m_type(type), m_useProxy(panel.useProxy()), m_message(panel.messageHandler(), m_stopped) {
    m_panel.messageHandler().progressInitializer();
}

void RequestControl::setZoomRatio(int oldSize, int newSize) {
    m_oldSize = oldSize;
    m_newSize = newSize;
}

std::shared_ptr<RequestHistory> RequestControl::history() const {
    const std::lock_guard held(m_mutex);
    return m_history;
}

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

void RequestControl::start() {
    // Shared only so that the work is copyable; the thread alone holds it.
    auto token =
        std::make_shared<RequestCounter::Token>(m_panel.requestCounter().start(RequestCounter::Report::Quiet));
    m_panel.requestCounter().run([self = shared_from_this(), token] {
        self->run();
        token->end();
    });
}

void RequestControl::stopRequest() {
    m_stopped.store(true);
    std::vector<std::shared_ptr<RequestProcess>> registered;
    std::shared_ptr<ConnectionControl> connection;
    {
        const std::lock_guard held(m_mutex);
        registered.swap(m_registered);
        connection = m_connection;
    }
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
            default:
                fail("Error!!");
        }
    } catch (const RequestStopped&) {
        // Stopped: nothing more is said.
    } catch (const mcutil::MapException& e) {
        if (m_stopped.load()) {
            return;
        }
        MessageHandler& panel = m_panel.messageHandler();
        panel.errorMessage(*e.what() != '\0' ? e.what() : "Error!!");
        panel.connectFailure();
    }
}

void RequestControl::runNew() {
    if (m_mrlHost.empty()) {
        return;
    }
    auto connection = std::make_shared<ConnectionControl>(&m_message, m_panel.console());
    {
        const std::lock_guard held(m_mutex);
        m_connection = connection;
    }
    const QByteArray bytes = connection->getConnection(valuetext::toUtf8(m_mrlHost), m_useProxy);
    if (m_stopped.load()) {
        throw RequestStopped();
    }

    LayerManager& manager = m_panel.layerManager();
    // The document source is not used: the layer requests fetch.
    FileDocumentSource unused{QString()};
    NewConnection connect(manager, unused, m_panel.console());
    std::vector<Started> layers;
    std::shared_ptr<RequestHistory> history;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        connect.readRequestList(bytes);
        const Coordinates view = connect.startView();
        history = m_panel.urlManager().addHistory(*manager.MRL);
        history->setViewCoordinates(view);
        generation = manager.layerGeneration();
        for (int i = 1; i < manager.size(); ++i) {
            if (i == 1) {
                history->setRequestString(layerAt(manager, i).RequestString);
            }
            layers.push_back({i, TYPE_REQUEST_NEW, view});
        }
    }
    startLayers(layers, generation, history);
}

void RequestControl::runViewChange() {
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
    std::vector<std::u16string> strings;
    std::vector<bool> needed;
    Coordinates view;
    {
        const mcutil::MutexLock held(manager.mutex());
        history = m_panel.urlManager().addHistory(*manager.MRL);
        CalculateRequestArea area;
        area.setParent(manager);
        const MRLInformation& mrl = *manager.MRL;
        for (int i = 0; i < manager.size(); ++i) {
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
            if (layer.TYPE == LayerManager::TYPE_LAYER_RASTER) {
                layer.drawList->setImageTranslation(layer.layerTrans);
            }
        }
    }
    {
        const std::lock_guard held(m_mutex);
        m_history = history;
    }
    m_panel.forceRepaintMap();

    std::vector<Started> layers;
    bool refresh = false;
    uint64_t generation = 0;
    {
        const mcutil::MutexLock held(manager.mutex());
        generation = manager.layerGeneration();
        const int count = std::min(manager.size(), static_cast<int>(strings.size()));
        for (int i = 0; i < count; ++i) {
            LayerDataList& layer = layerAt(manager, i);
            layer.RequestString = strings[static_cast<size_t>(i)];
            history->setRequestString(strings[static_cast<size_t>(i)]);
            history->setViewCoordinates(view);
            if (layer.TYPE == LayerManager::TYPE_LAYER_USERDRAWING) {
                continue;
            }
            if (needed[static_cast<size_t>(i)]) {
                layers.push_back({i, m_type, view});
            } else {
                refresh = true;
            }
        }
    }
    if (refresh) {
        m_message.updateURLManager();
    }
    startLayers(layers, generation, history);
}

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
            const Coordinates view = layer.layerTrans.getViewCoordinates();
            layer.RequestString = area.makeRequestAreaOfView(view);
            layers.push_back({i, TYPE_REQUEST_RELOAD, view});
        }
    }
    startLayers(layers, generation, nullptr);
}

void RequestControl::startLayers(const std::vector<Started>& layers, uint64_t generation,
                                 const std::shared_ptr<RequestHistory>& history) {
    {
        const std::lock_guard held(m_mutex);
        if (history) {
            m_history = history;
        }
    }
    for (const Started& s : layers) {
        auto request = std::make_shared<RequestProcess>(m_panel, s.type, s.index, generation, s.view, history);
        {
            const std::lock_guard held(m_mutex);
            if (m_stopped.load()) {
                return;
            }
            if (isRegistered(s.type)) {
                m_registered.push_back(request);
            }
        }
        request->start();
    }
}

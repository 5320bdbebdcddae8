/*
 * Posts a drawing's request string to the address of the layer that holds the drawing's process
 * list. send() looks up that layer and copies what it needs under the layers' mutex, then builds
 * the request and posts it after letting go, blocking until the reply is in. Failures end as a
 * false return, with a message to the handler where a step threw.
 */
#include "app/DrawingUpload.h"

#include <utility>

#include "app/CalculateRequestArea.h"
#include "base/MessageHandler.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/URLManager.h"
#include "render/ValueText.h"
#include "util/Mutex.h"

DrawingUploader::DrawingUploader(LayerManager& layers, const URLManager& urls, bool useProxy,
                                 MessageHandler* message, mcutil::Console console)
    : m_layers(layers),
      m_urls(urls),
      m_useProxy(useProxy),
      m_message(message),
      m_connection(message, std::move(console)) {}

bool DrawingUploader::send(ProcessList& processList, QueryDataList& queryList) {
    std::u16string scheme;
    std::u16string entry;
    Coordinates view;
    {
        // Held for this block only; the copies of scheme, entry and view keep a slow server from
        // blocking others that need the layers.
        const mcutil::MutexLock held(m_layers.mutex());
        const LayerDataList* target = nullptr;
        for (int i = 0; i < m_layers.size() && target == nullptr; ++i) {
            const LayerDataList* layer = m_layers.getLayerDataList(i);
            if (layer != nullptr && layer->procList.get() == &processList) target = layer;
        }
        if (target == nullptr || target->drawList == nullptr || !m_layers.MRL) return false;
        const std::vector<std::u16string>& addresses = m_layers.MRL->getURLList();
        const int index = target->drawList->getLayerIndex();
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (index < 0 || static_cast<std::size_t>(index) >= addresses.size()) return false;
        scheme = m_layers.MRL->Protocol;
        entry = addresses[static_cast<std::size_t>(index)];
        view = target->layerTrans.getViewCoordinates();
    }
    std::string shown;
    try {
        CalculateRequestArea area;
        area.setParent(m_layers);
        area.makeRequestQueryString(queryList, view);
        const URLManager::RequestURL url = m_urls.getURLString(
            scheme, entry, area.getRequestString(), area.getRequestDisplayString());
        shown = valuetext::toUtf8(url.printURL);
        m_connection.getConnection(valuetext::toUtf8(url.url), m_useProxy, area.getRequestString());
        return true;
    } catch (const mcutil::MapException& e) {
        if (m_message != nullptr) {
            // shown is filled once the URL is made, so an empty one means an earlier step threw
            // and there is no address to name.
            m_message->errorMessage(shown.empty() ? std::string(e.what())
                                                  : shown + " not found!    ");
        }
        return false;
    }
}

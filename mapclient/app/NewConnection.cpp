/*
 * Carries out the steps of a new connection on a shared layer stack and reads documents from
 * files. Request lists fill the stack, startView() hands each map layer its request string,
 * loadLayer() fetches, parses and installs one document, and showLayer() applies the view. Each
 * step holds the manager's lock while it touches the stack, and loadLayer() gives it up for the
 * slow middle part.
 */
#include "app/NewConnection.h"

#include <memory>
#include <sstream>
#include <utility>

#include <QDir>
#include <QFile>

#include "app/CalculateRequestArea.h"
#include "app/ParseProcess.h"
#include "render/DatasetData.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/ProcessList.h"
#include "render/URLManager.h"
#include "util/MapException.h"

namespace {

[[noreturn]] void fail(const QString& message) { throw mcutil::MapException(message.toStdString()); }

// The layer at i; a map layer is required where the caller needs one.
LayerDataList& layerAt(LayerManager& manager, int i) REQUIRES(manager.mutex()) {
    // The reference returned is good only while the caller holds the lock, since a reset may
    // release the layer.
    LayerDataList* layer = manager.getLayerDataList(i);
    if (layer == nullptr) {
        fail(QStringLiteral("no layer %1").arg(i));
    }
    return *layer;
}

}  // namespace

QString FileDocumentSource::pathOf(const std::u16string& address) const {
    QString path = QString::fromStdU16String(address).trimmed();
    if (path.startsWith(QLatin1String("file://"))) {
        path = path.mid(7);
    }
    return QDir::isRelativePath(path) ? QDir(m_baseDir).filePath(path) : path;
}

QByteArray FileDocumentSource::fetch(const DocumentRequest& request) {
    const QString path = pathOf(request.address);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(path + QStringLiteral(": cannot read: ") + file.errorString());
    }
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so without this test a broken read would
    // pass for a complete document. An empty file is no error and gives empty bytes.
    if (file.error() != QFileDevice::NoError) {
        fail(path + QStringLiteral(": cannot read: ") + file.errorString());
    }
    return bytes;
}

DocumentOrigin documentOrigin(const std::u16string& scheme, bool listFromWeb, const QString& list) {
    const QString s = QString::fromStdU16String(scheme).trimmed();
    if (s != QLatin1String("file://") && s != QLatin1String("http://")) {
        fail(list + QStringLiteral(": the request list reaches its maps by \"") + s +
             QStringLiteral("\"; only file:// and http:// lists can be read"));
    }
    if (s == QLatin1String("file://")) {
        if (listFromWeb) {
            fail(list + QStringLiteral(": a request list from a web address can't name files"));
        }
        return DocumentOrigin::Files;
    }
    return DocumentOrigin::Web;
}

NewConnection::NewConnection(LayerManager& manager, DocumentSource& source, mcutil::Console console)
    : NewConnection(manager, std::move(console)) {
    // Kept as a pointer because the other constructor leaves it null, which loadLayer() tests.
    m_source = &source;
}

NewConnection::NewConnection(LayerManager& manager, mcutil::Console console)
    : m_manager(manager), m_console(std::move(console)) {
    const mcutil::MutexLock held(m_manager.mutex());
    if (m_manager.MRL) {
        m_manager.MRL->setConsole(m_console);
    }
}

void NewConnection::readRequestList(QByteArrayView bytes) {
    std::istringstream stream(std::string(bytes.data(), static_cast<size_t>(bytes.size())));
    const mcutil::MutexLock held(m_manager.mutex());
    m_manager.resetLayerData();
    m_manager.readMRLInformation(stream);
}

void NewConnection::openDocument(const std::u16string& address, const std::u16string& scheme) {
    const mcutil::MutexLock held(m_manager.mutex());
    m_manager.resetLayerData();
    // Scheme and address are set after the reset and before readMRLInformation(), which makes the
    // layer from what the MRL then holds.
    m_manager.MRL->Protocol = scheme;
    m_manager.MRL->addLayer(address);
    m_manager.readMRLInformation();
}

void NewConnection::readFilledRequestList() {
    const mcutil::MutexLock held(m_manager.mutex());
    std::unique_ptr<MRLInformation> filled;
    // The filled MRL is copied before the reset and put back after it, so the layers are made from
    // the host page's values. Without an MRL the reset's own state is read.
    if (m_manager.MRL) filled = std::make_unique<MRLInformation>(*m_manager.MRL);
    m_manager.resetLayerData();
    if (filled) m_manager.MRL = std::move(filled);
    m_manager.readMRLInformation();
}

std::optional<std::string> NewConnection::loadLayer(int i) {
    if (m_source == nullptr) {
        fail(QStringLiteral("no document source"));
    }
    DocumentRequest request;
    int layerIndex = 0;
    int format = 0;
    {
        const mcutil::MutexLock held(m_manager.mutex());
        LayerDataList* layer = &layerAt(m_manager, i);
        // Everything the fetch and the parser need is copied out in this block, because the layer
        // pointer must not be used once the lock is released.
        request.address = layer->URLString;
        if (!URLManager::isRequestedEntry(request.address)) {
            // Gives the same result as a complete load, so the caller can't tell a skipped layer
            // by it.
            return std::nullopt;
        }
        request.scheme = m_manager.MRL->Protocol;
        request.request = layer->RequestString;
        request.param = layer->getParamRequestString();
        request.paramShown = layer->getParamRequestDisplayString();
        layerIndex = layer->drawList->layerIndex;
        format = layer->FORMAT_TYPE;
    }
    // Runs unlocked, so a slow server doesn't keep other threads from the stack.
    const QByteArray bytes = m_source->fetch(request);
    ParseProcess parse(m_console);
    // This call also drops any lists held by the parser, so parse() builds into new ones and the
    // layer stays untouched until the install.
    parse.setRequestParameter(&m_manager, m_message, ParseProcess::TYPE_REQUEST_NEW);
    parse.setLayerIndex(layerIndex);
    parse.FORMAT_TYPE = format;
    parse.type2_name = request.address;
    ReceivedDocument received = parse.parse(bytes, request.scheme == u"file://", ParseProcess::TYPE_REQUEST_NEW);
    // Taken now because received is moved away below.
    std::optional<std::string> stopped = received.built.stopped;
    // Meanwhile another action may have rebuilt the stack and released the
    // layer read above: the document goes to layer i only while it still
    // asks for that address.
    const mcutil::MutexLock held(m_manager.mutex());
    LayerDataList* layer = m_manager.getLayerDataList(i);
    if (layer != nullptr && layer->URLString == request.address) {
        installReceived(*layer, std::move(received));
    }
    return stopped;
}

void NewConnection::useDocumentArea(int i) {
    const mcutil::MutexLock held(m_manager.mutex());
    const DatasetData& data = *layerAt(m_manager, i).procList->dataset;
    // The area is set before the unit, so a unit that can't be read doesn't cost the area.
    m_manager.MRL->setCoordinates(data.DataAreaCoord);
    try {
        m_manager.MRL->setUnit(data.Unit);
    } catch (const mcutil::MapException&) {
        // Without a unit the area is still shown; only the scale text needs it.
    }
}

Coordinates NewConnection::startView() {
    const mcutil::MutexLock held(m_manager.mutex());
    CalculateRequestArea area;
    area.setParent(m_manager);
    Coordinates view;
    area.calcReqeustArea_Common(view);
    // A reference into area, which must therefore outlive the loop below.
    const std::u16string& request = area.getRequestString();
    const std::optional<Dimension> size = m_manager.getCanvasSize();
    for (int i = 0; i < m_manager.size(); ++i) {
        LayerDataList& layer = *m_manager.getLayerDataList(i);
        layer.setDefaultParamValue(m_manager.MRL->RequestOption);
        if (size) {
            layer.layerTrans.setDisplaySize(*size);
        }
        if (layer.TYPE == LayerManager::TYPE_LAYER_USERDRAWING) {
            layer.layerTrans.setMapGlobalCoordinates(view);
        } else {
            // loadLayer() sends this string, so a caller that wants the documents for this view
            // must call startView() first.
            layer.RequestString = request;
        }
    }
    return view;
}

void NewConnection::showLayer(int i, const Coordinates& view) {
    const mcutil::MutexLock held(m_manager.mutex());
    LayerDataList& layer = layerAt(m_manager, i);
    // The view comes first because the raster picture below is placed by the layer's transform.
    layer.setViewCoordinates(view);
    if (layer.TYPE == LayerManager::TYPE_LAYER_RASTER) {
        layer.drawList->setImageTranslation(layer.layerTrans);
    }
    layer.PrevURLString = layer.URLString;
    layer.setParamValue(*layer.procList);
}

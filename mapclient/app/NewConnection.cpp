#include "app/NewConnection.h"

#include <sstream>
#include <utility>

#include <QDir>
#include <QFile>

#include "app/CalculateRequestArea.h"
#include "parser/LayerDocument.h"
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

QByteArray FileDocumentSource::fetch(const std::u16string& /*scheme*/, const std::u16string& address) {
    const QString path = pathOf(address);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(path + QStringLiteral(": cannot read: ") + file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(path + QStringLiteral(": cannot read: ") + file.errorString());
    }
    return bytes;
}

NewConnection::NewConnection(LayerManager& manager, DocumentSource& source, mcutil::Console console)
    : m_manager(manager), m_source(source), m_console(std::move(console)) {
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

void NewConnection::openDocument(const std::u16string& address) {
    const mcutil::MutexLock held(m_manager.mutex());
    m_manager.resetLayerData();
    m_manager.MRL->Protocol = u"file://";
    m_manager.MRL->addLayer(address);
    m_manager.readMRLInformation();
}

std::optional<std::string> NewConnection::loadLayer(int i) {
    std::u16string scheme;
    std::u16string address;
    int layerIndex = 0;
    {
        const mcutil::MutexLock held(m_manager.mutex());
        const LayerDataList* layer = &layerAt(m_manager, i);
        address = layer->URLString;
        if (!URLManager::isRequestedEntry(address)) {
            return std::nullopt;
        }
        if (layer->FORMAT_TYPE != LayerManager::TYPE_FORMAT_2) {
            fail(QString::fromStdU16String(address) + QStringLiteral(": archives are not read yet"));
        }
        scheme = m_manager.MRL->Protocol;
        layerIndex = layer->drawList->layerIndex;
    }
    const QByteArray bytes = m_source.fetch(scheme, address);
    BuiltDocument built =
        buildDocument(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), layerIndex, m_console);
    std::optional<std::string> stopped = std::move(built.stopped);
    // Meanwhile another action may have rebuilt the stack and released the
    // layer read above: the document goes to layer i only while it still
    // asks for that address.
    const mcutil::MutexLock held(m_manager.mutex());
    LayerDataList* layer = m_manager.getLayerDataList(i);
    if (layer != nullptr && layer->URLString == address) {
        installDocument(*layer, std::move(built));
    }
    return stopped;
}

void NewConnection::useDocumentArea(int i) {
    const mcutil::MutexLock held(m_manager.mutex());
    const DatasetData& data = *layerAt(m_manager, i).procList->dataset;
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
            layer.RequestString = request;
        }
    }
    return view;
}

void NewConnection::showLayer(int i, const Coordinates& view) {
    const mcutil::MutexLock held(m_manager.mutex());
    LayerDataList& layer = layerAt(m_manager, i);
    layer.setViewCoordinates(view);
    layer.PrevURLString = layer.URLString;
    layer.setParamValue(*layer.procList);
}

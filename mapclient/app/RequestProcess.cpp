/*
 * Carries one layer request from start to end on a thread of the panel's RequestCounter. start()
 * takes a Progress token and passes run() to the counter. run() calls request(), which copies what
 * it needs under the layer lock, fetches and parses without it, and installs under it again; then
 * run() reports and ends the token. The stop flag links the parts: stopRequest() sets it,
 * StoppableMessages and the checks between steps throw RequestStopped, and run() turns that into a
 * silent end.
 */
#include "app/RequestProcess.h"

#include <utility>

#include <QString>

#include "app/ParseProcess.h"
#include "app/RequestControl.h"
#include "app/RequestPanel.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/RequestHistory.h"
#include "render/URLManager.h"
#include "render/ValueText.h"
#include "util/MapException.h"
#include "util/Mutex.h"

RequestPanel::~RequestPanel() = default;

// Every forwarding call below passes through here first. A stop that lands just after the check
// still lets that one call through.
MessageHandler& StoppableMessages::checked() const {
    if (m_stopped.load()) {
        throw RequestStopped();
    }
    return m_target;
}

void StoppableMessages::alertMessage(const std::string& text) { checked().alertMessage(text); }
int StoppableMessages::confirmMessage(const std::string& text) { return checked().confirmMessage(text); }
void StoppableMessages::connectFailure() { checked().connectFailure(); }
void StoppableMessages::connectSuccess() { checked().connectSuccess(); }
void StoppableMessages::debugMessage(const std::string& text) { checked().debugMessage(text); }
void StoppableMessages::errorMessage(const std::string& text) { checked().errorMessage(text); }
void StoppableMessages::processForward() { checked().processForward(); }
void StoppableMessages::progressEnd() { checked().progressEnd(); }
void StoppableMessages::progressInitializer() { checked().progressInitializer(); }
void StoppableMessages::progressStart() { checked().progressStart(); }
void StoppableMessages::queryFinished(int layerIndex) { checked().queryFinished(layerIndex); }
void StoppableMessages::statusMessage(const std::string& text) { checked().statusMessage(text); }
void StoppableMessages::updateURLManager() { checked().updateURLManager(); }

// m_message refers to m_stopped, and m_source is given m_message, so the three members must stay
// declared in that order.
RequestProcess::RequestProcess(RequestPanel& panel, int type, int index, uint64_t generation, const Coordinates& view,
                               std::shared_ptr<RequestHistory> history)
    : m_panel(panel),
      m_type(type),
      m_index(index),
      m_generation(generation),
      m_view(view),
      m_history(std::move(history)),
      m_useProxy(panel.useProxy()),
      m_message(panel.messageHandler(), m_stopped),
      m_source(panel.urlManager(), &m_message, m_useProxy, panel.console()) {}

std::optional<std::u16string> RequestProcess::getName(const std::u16string& path) {
    // "/maps/a.mrl" gives "a.mrl"; a path that ends in "/" gives an empty string, which is not the
    // same as no result.
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) {
        return std::nullopt;
    }
    return path.substr(slash + 1);
}

void RequestProcess::stopRequest() {
    // The flag is set before the connection is stopped, so a transfer that fails because of the
    // stop already finds it set and run() does not report a connection failure.
    m_stopped.store(true);
    m_source.connection().stopRequest();
}

void RequestProcess::start() {
    // Stopped before it began: the request is never counted, and only the end hook runs.
    if (m_stopped.load()) {
        ended();
        return;
    }
    // Shared only so that the work is copyable; the thread alone holds it.
    auto token = std::make_shared<RequestCounter::Token>(
        m_panel.requestCounter().start(RequestCounter::Report::Progress));
    // The work and the stop call both hold the object, which keeps it alive while the thread runs.
    // The request must therefore already be owned by a shared_ptr.
    auto self = shared_from_this();
    const bool running = m_panel.requestCounter().run(
        [self, token] {
            // Moving the token out leaves the shared holder empty, so its later destruction ends
            // nothing a second time.
            self->run(std::move(*token));
            self->ended();
        },
        [self] { self->stopRequest(); });
    if (!running) {
        // Exit came first: the token ends silently with the work.
        ended();
    }
}

void RequestProcess::ended() {
    // The hook is cleared before it is called, so a further call of ended() does nothing.
    if (std::function<void()> onEnd = std::exchange(m_onEnd, nullptr)) {
        onEnd();
    }
}

void RequestProcess::run(RequestCounter::Token token) {
    try {
        // A dropped result sends no connection report, but the token still ends as reported and
        // can finish the action.
        if (!request()) {
            token.end();
            return;
        }
        if (m_stopped.load()) {
            throw RequestStopped();
        }
        // request() has returned, so the layer lock it took is released by now.
        m_panel.layerManager().calcMapScale(m_view);
        m_message.connectSuccess();
        m_message.updateURLManager();
        const QString message = QString::fromStdU16String(m_serverMessage).trimmed();
        // Trimmed first, so a message of blanks only is not shown.
        if (!message.isEmpty()) {
            m_message.errorMessage("[ Server Message ]  \"" + message.toStdString() + "\"");
        }
        if (m_type == RequestControl::TYPE_REQUEST_EXEC_REPLACE_ALL) {
            m_message.connectSuccess();
        } else if (m_hasExec) {
            m_message.queryFinished(m_index);
        }
        token.end();
    } catch (const RequestStopped&) {
        token.endSilently();
    } catch (const mcutil::MapException& e) {
        // A stopped transfer can surface as an ordinary MapException; the flag tells it apart from
        // a real failure.
        if (m_stopped.load()) {
            token.endSilently();
            return;
        }
        // The panel's handler is used directly. If a stop arrived now, m_message would throw
        // RequestStopped inside this catch block, where the handler above does not catch it, and
        // it would leave the thread's function and end the program.
        MessageHandler& panel = m_panel.messageHandler();
        panel.connectFailure();
        token.end();
        // Sent after the token has ended, so it follows any "Process finished." that this end
        // causes.
        panel.errorMessage(std::string(e.what()) + "  << RequestProcess >>");
    }
}

bool RequestProcess::request() {
    using RC = RequestControl;
    LayerManager& manager = m_panel.layerManager();
    DocumentRequest request;
    int format = 0;
    int layerIndex = 0;
    {
        // Everything the fetch and the parse need is copied here, because the layer may change or
        // vanish once the lock is released.
        const mcutil::MutexLock held(manager.mutex());
        LayerDataList* layer = manager.getLayerDataList(m_index);
        // The index alone is not enough: after a removal or a reordering it can name another
        // layer, which the generation reveals.
        if (layer == nullptr || manager.layerGeneration() != m_generation) {
            return false;
        }
        request.scheme = manager.MRL->Protocol;
        request.address = layer->URLString;
        request.request = layer->RequestString;
        request.requestShown = m_shownRequest;
        request.param = layer->getParamRequestString();
        request.paramShown = layer->getParamRequestDisplayString();
        request.upload = m_type == RC::TYPE_REQUEST_UPLOAD_DRAWING_DATA;
        format = layer->FORMAT_TYPE;
        layerIndex = layer->drawList->layerIndex;
    }
    if (m_history && !request.param.empty() && request.scheme != u"file://") {
        // The history counts from one lower than the layers: layer 1 is stored under 0. The entry
        // is made before the fetch, so it remains even when the fetch fails.
        m_history->addParamRequestString(m_index - 1, request.param);
    }
    if (!URLManager::isRequestedEntry(request.address)) {
        return false;
    }

    const QByteArray reply = m_source.fetch(request);
    // The fetch may also return normally after a stop, so the flag is tested again before the
    // reply is used.
    if (m_stopped.load()) {
        throw RequestStopped();
    }
    if (request.upload) {
        // The answer to an upload is not read; the layer stays as it is.
        const mcutil::MutexLock held(manager.mutex());
        LayerDataList* layer = manager.getLayerDataList(m_index);
        // Looked up afresh, since the lock was free during the transfer. If the layer is gone
        // there is nothing to execute, yet the upload still counts as a success.
        m_hasExec = layer != nullptr && manager.layerGeneration() == m_generation &&
                    layer->procList->getExecListSize() > 0;
        return true;
    }
    ParseProcess parse(m_panel.console());
    parse.setRequestParameter(&manager, &m_message, m_type);
    parse.setLayerIndex(layerIndex);
    parse.FORMAT_TYPE = format;
    parse.CONTENT_TYPE = m_source.connection().getContentType();
    if (format == LayerManager::TYPE_FORMAT_2) {
        parse.type2_name = getName(request.address).value_or(std::u16string());
    }
    ReceivedDocument received = parse.parse(reply, request.scheme == u"file://", m_type);
    m_serverMessage = parse.serverMessage;
    // Last stop check before the install; a later stop is caught in run(), ahead of the reports.
    if (m_stopped.load()) {
        throw RequestStopped();
    }

    // One locked step: the layer takes the lists only while it is still the
    // layer this request was made for.
    const mcutil::MutexLock held(manager.mutex());
    LayerDataList* layer = manager.getLayerDataList(m_index);
    if (layer == nullptr || manager.layerGeneration() != m_generation) {
        return false;
    }
    // The range test relies on the view change types having consecutive values, 1 to 6. A merged
    // type whose reply held no document takes the else branch.
    const bool merged = (m_type >= RC::TYPE_REQUEST_ZOOM_IN && m_type <= RC::TYPE_REQUEST_AUTORESIZE) ||
                        m_type == RC::TYPE_REQUEST_QUERY;
    if (merged && received.hasDocument) {
        // The drawing is replaced; the process list keeps what the user set
        // in it and takes the new document's parts. A query's answer brings
        // the block of the query, which the dialog shows from the layer.
        if (received.layerType) {
            // Set before the raster test below, which must see the type of the new document.
            layer->TYPE = *received.layerType;
        }
        layer->setDrawingDataList(std::move(received.built.drawingList));
        layer->mergeProcessList(std::move(received.built.processList));
        layer->setViewCoordinates(m_view);
        if (layer->TYPE == LayerManager::TYPE_LAYER_RASTER) {
            layer->drawList->setImageTranslation(layer->layerTrans);
        }
    } else {
        // A hyperlink back to the same map fills fresh lists too: the
        // builder appends, and the layer would show its drawing twice.
        // A reload keeps the layer's view, unless the layer had none (it
        // had received no document): then the view it was asked for.
        const bool keepView = m_type == RC::TYPE_REQUEST_RELOAD &&
                              !(layer->layerTrans.getViewCoordinates() == Coordinates());
        installReceived(*layer, std::move(received), keepView ? std::nullopt : std::optional<Coordinates>(m_view));
    }
    layer->PrevURLString = layer->URLString;
    // Types not listed, the view changes and the query among them, do not get the stored values
    // applied here.
    switch (m_type) {
        case RC::TYPE_REQUEST_NEW:
        case RC::TYPE_REQUEST_PARAM:
        case RC::TYPE_REQUEST_RELOAD:
        case RC::TYPE_REQUEST_HISTORY:
        case RC::TYPE_REQUEST_EXEC_ADD_LAYER:
        case RC::TYPE_REQUEST_EXEC_REPLACE_ALL:
            layer->setParamValue(*layer->procList);
            break;
        default:
            break;
    }
    // Read while the lock is still held; run() uses the result later without it.
    m_hasExec = layer->procList->getExecListSize() > 0;
    return true;
}

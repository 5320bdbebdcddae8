#pragma once

#include <optional>
#include <string>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "trans/Coordinates.h"
#include "util/Console.h"

class LayerManager;
class MessageHandler;

// What a layer request asks for: the MRL's scheme, the layer's address (an
// entry of the MRL's URL list), its request string and its parameter
// string, also in the form to show (password values masked). An upload
// sends the request string as the body of a POST instead.
struct DocumentRequest {
    std::u16string scheme{};
    std::u16string address{};
    std::u16string request{};
    std::u16string param{};
    std::u16string paramShown{};
    // The request string to show; none: the request string itself.
    std::optional<std::u16string> requestShown{};
    bool upload = false;
};

// Where the documents of a connection come from: the bytes at a layer's
// address, a map document or an archive. The bytes go the same way
// whatever brought them (a file, an HTTP reply).
class DocumentSource {
public:
    virtual ~DocumentSource() = default;
    // The reply to the layer request. Throws mcutil::MapException with a
    // message for the user when it can't be had.
    virtual QByteArray fetch(const DocumentRequest& request) = 0;
};

// Reads documents from files: a "file://" prefix of the address is
// dropped, and a relative path is taken from baseDir (the folder of the
// MRL file, where users keep the documents the list names). The scheme is
// not looked at.
class FileDocumentSource : public DocumentSource {
public:
    explicit FileDocumentSource(QString baseDir) : m_baseDir(std::move(baseDir)) {}
    QByteArray fetch(const DocumentRequest& request) override;
    // The file read for address.
    QString pathOf(const std::u16string& address) const;

private:
    QString m_baseDir;
};

// Where a new connection's documents come from, by the scheme of its
// request list (MRLInformation::Protocol, trimmed): "file://" names files,
// "http://" the map servers (also at https addresses). A list read from a
// web address may not name files. Otherwise throws mcutil::MapException,
// its message beginning with `list` (where the list came from, as the user
// named it).
enum class DocumentOrigin { Files, Web };
DocumentOrigin documentOrigin(const std::u16string& scheme, bool listFromWeb, const QString& list);

// A new connection (request type TYPE_REQUEST_NEW) on a layer stack, in
// the steps that a request thread takes: the layers are made from an MRL
// (or from one map document), each map layer's document is fetched from the
// source and built into it, the view of the MRL's common area is computed
// and every layer is shown in it. A request thread computes the view
// first and then loads and shows each layer on its own thread; a caller
// that takes the area from a document loads first.
//
// Each step takes the layer lock itself while it reads or changes the
// stack; fetching and building run without it. The console lines of the
// MRL and of the builder go to console. Errors are mcutil::MapException
// with a message for the user.
//
// Only loadLayer fetches: a request thread, whose layer requests fetch for
// themselves, makes the connection without a document source.
class NewConnection {
public:
    // manager must have its canvas (LayerManager::setPanelDrawing); it and
    // source are borrowed.
    NewConnection(LayerManager& manager, DocumentSource& source, mcutil::Console console = {});
    // Without a source: every step but loadLayer.
    explicit NewConnection(LayerManager& manager, mcutil::Console console = {});

    // Where the parse step's status texts and debug output go (borrowed);
    // none by default.
    void setMessageHandler(MessageHandler* message) { m_message = message; }

    // The stack is reset and the MRL read from bytes (an MRL file, of which
    // the first 4096 bytes count); a map layer per address.
    void readRequestList(QByteArrayView bytes);
    // The stack is reset and gets one map layer for the map document or
    // archive at address, under scheme.
    void openDocument(const std::u16string& address, const std::u16string& scheme = u"file://");
    // The stack is reset and gets a map layer per address of the MRL as it
    // stands: the embedded start filled it from the host page (addresses,
    // common area, unit), and the reset keeps all of that.
    void readFilledRequestList();

    // Fetches the reply of map layer i, when its address is one that is
    // requested (URLManager::isRequestedEntry; others are left alone), with
    // the layer's request and parameter strings, parses it (ParseProcess: a
    // map document or an archive, as the address says) and installs it
    // (installReceived): the lock is taken to read the layer and to
    // install, not while fetching and parsing. Needs a source. When the stack was rebuilt
    // meanwhile and layer i no longer asks for that address, the result is
    // dropped. A build that a malformed number ended early installs what it
    // built and returns the error's message. A failed parse installs
    // nothing.
    std::optional<std::string> loadLayer(int i);
    // The MRL takes the data area and the unit of map layer i's document,
    // as when that document is the whole map. A unit that can't be read
    // leaves the MRL's unit as it was.
    void useDocumentArea(int i);

    // The view of a new connection: the MRL's common area widened to the
    // canvas proportions (CalculateRequestArea::calcReqeustArea_Common).
    // Every layer gets the MRL's parameters as its default parameter values
    // and the canvas size; the user layer gets the view as its map area,
    // each map layer the request string. Returns the view.
    Coordinates startView();
    // Map layer i, loaded, takes the view: its transform and deviation
    // rectangles (a raster layer's picture is placed in it), its address as
    // the previous one, and its stored parameter values.
    void showLayer(int i, const Coordinates& view);

private:
    LayerManager& m_manager;
    DocumentSource* m_source = nullptr;
    mcutil::Console m_console;
    MessageHandler* m_message = nullptr;
};

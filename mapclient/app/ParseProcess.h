#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "app/ZipExtractor.h"
#include "parser/LayerDocument.h"
#include "trans/Coordinates.h"
#include "util/Console.h"

class LayerDataList;
class LayerManager;
class MessageHandler;
class ProcessList;
class QueryDataList;

// What one layer request's reply became: new lists for the layer, and how
// the layer changes when they are installed.
struct ReceivedDocument {
    // The lists; built.stopped holds the message of a process build that a
    // malformed number ended early (what it built is kept).
    BuiltDocument built;
    // False when the reply held no process document: nothing was built and
    // nothing is installed.
    bool hasDocument = false;
    // The layer's new TYPE (vector or raster) for an archive; none leaves
    // it as it is.
    std::optional<int> layerType;
};

// Installs a received document in the layer in one step under the layer
// lock: its TYPE, both lists, and with a view the view (setViewCoordinates);
// a raster layer's picture is then placed with the layer's transform.
// Nothing happens for a reply without a document.
void installReceived(LayerDataList& layer, ReceivedDocument received, const std::optional<Coordinates>& view = {});

// Turns one layer request's reply into the layer's content: an archive
// (format 0) or a single map document (format 1) is unpacked, decoded from
// Shift_JIS, built into new lists, its symbol images and raster picture
// decoded, and the received files saved when the preference says so. Each
// stage is reported as status text and debug output to the message
// handler. One per layer request, on that request's thread; takes no lock.
class ParseProcess {
public:
    // The request types that change what a parse does.
    static constexpr int TYPE_REQUEST_NEW = 0;
    static constexpr int TYPE_REQUEST_QUERY = 7;

    // An image larger than this many pixels is refused.
    static constexpr long long MAX_IMAGE_PIXELS = 32LL << 20;

    // Where received files go: whether to save them (asked at each parse)
    // and the folder. The default asks the preference store (Main::prefer,
    // isSaveReceivedFile) and saves into the user's data folder
    // (UserFolders::receivedFolder), standalone or embedded.
    struct Saving {
        std::function<bool()> enabled;
        std::function<QString()> folder;
    };
    static Saving defaultSaving();

    // 0: the reply is an archive; 1: a single map document.
    int FORMAT_TYPE = 1;
    // The name under which a single map document is saved: the last
    // segment of the layer's address.
    std::u16string type2_name;
    // The reply's content type, recorded and not tested.
    std::string CONTENT_TYPE = "application/orvessa";
    // The full URL of the request.
    std::string url;
    // After parse: the message of the reply's data set.
    std::u16string serverMessage;

    explicit ParseProcess(mcutil::Console console = {}, Saving saving = defaultSaving(), ZipExtractor::Limits limits = {});

    // The message handler (borrowed, may be none) and the request type;
    // forgets the lists of an earlier parse.
    void setRequestParameter(LayerManager* manager, MessageHandler* message, int type);
    // The lists to fill; by default new ones for the layer whose data list
    // carries layerIndex (setLayerIndex).
    void setDataLists(std::unique_ptr<ProcessList> processList, std::unique_ptr<DrawingDataList> drawingList);
    void setLayerIndex(int index) { m_layerIndex = index; }
    // The query block a query request was sent from (borrowed): it becomes a
    // copy of the reply's block of the same Guititle.
    void setCurrentQueryDataList(QueryDataList* list) { m_currentQuery = list; }
    void setCurrentProcessList(ProcessList* list) { m_currentProcess = list; }
    void setSaving(Saving saving) { m_saving = std::move(saving); }

    // Parses the reply; isFile tells a reply read from a file (not used).
    // Throws mcutil::MapException when the archive can't be read or goes
    // past a limit, when the drawing document fails to build, when the
    // drawing entry is not the one the document names, or when a picture
    // can't be decoded or is missing; nothing is then to be installed.
    ReceivedDocument parse(QByteArrayView reply, bool isFile, int type);

    // Nothing to release: every parse owns its lists until it hands them
    // over.
    void destroy() {}
    void reset() {}

    // The file name under which name is saved: its last segment after "/"
    // or "\", none for "", "." and "..".
    static std::optional<QString> saveName(const std::u16string& name);

private:
    void status(const std::string& text) const;
    void debug(const std::string& text) const;
    void saveFile(QByteArrayView bytes, const std::u16string& name) const;

    mcutil::Console m_console;
    ZipExtractor::Limits m_limits;
    MessageHandler* m_message = nullptr;
    int m_type = TYPE_REQUEST_NEW;
    int m_layerIndex = 0;
    std::unique_ptr<ProcessList> m_procList;
    std::unique_ptr<DrawingDataList> m_drawList;
    QueryDataList* m_currentQuery = nullptr;
    ProcessList* m_currentProcess = nullptr;
    Saving m_saving;
};

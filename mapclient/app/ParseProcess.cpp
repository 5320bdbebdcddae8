/*
 * Turns the bytes of a reply into a process list and a drawing list, with progress texts and
 * optional saved copies. A plain reply is one document; an archive is unpacked and sorted by name
 * ending into a document, a drawing and pictures. The document is built first, because its
 * graphics entry decides whether the drawing with its symbols or a single picture follows. A map
 * error in the document keeps what was built, whereas one in the archive, drawing or pictures
 * leaves parse() as an exception.
 */
#include "app/ParseProcess.h"

#include <chrono>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QImageReader>

#include "base/MessageHandler.h"
#include "parser/OrvessaParser.h"
#include "parser/UTParse.h"
#include "platform/files.h"
#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/QueryDataList.h"
#include "render/ValueText.h"
#include "util/MapException.h"
#include "util/Numbers.h"
#include "util/ShiftJis.h"

namespace {

using Clock = std::chrono::system_clock;

// The comparison is case-sensitive: "MAP.SVG" ends with ".SVG", "map.svg" does not. The size test
// comes first because the subtraction would wrap for a name shorter than the ending.
bool endsWith(const std::u16string& name, std::u16string_view end) {
    return name.size() >= end.size() && std::u16string_view(name).substr(name.size() - end.size()) == end;
}

std::string seconds(Clock::time_point t1, Clock::time_point t2) {
    return mcutil::toDecimalString(UTParse::getTimeLagAsSec(t1, t2));
}

std::u16string decode(QByteArrayView bytes) {
    return mcutil::decodeShiftJis(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
}

// Builds the decoded document into the lists given; none skips a part.
void build(std::u16string text, ProcessList* processList, DrawingDataList* drawingList,
           const mcutil::Console& console) {
    // Each document gets a new parser, but the lists belong to the caller, so a second build with
    // the same drawing list works on what the first one left there.
    OrvessaParser parser;
    parser.processList = processList;
    parser.drawingList = drawingList;
    parser.consoleSink = console;
    parser.parse(std::move(text));
}

// Refuses a picture that would decode to more than the pixel cap, before
// any pixel is allocated. A picture whose size can't be read is left to the
// decoder, which refuses it itself.
void checkPixels(QByteArrayView bytes, const std::u16string& name) {
    // Wraps the bytes without copying them, so they must outlive the reader.
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Multiplied as long long because 70000 x 70000 is 4,900,000,000, more than an int holds.
    if (size.isValid() &&
        static_cast<long long>(size.width()) * static_cast<long long>(size.height()) > ParseProcess::MAX_IMAGE_PIXELS) {
        throw mcutil::MapException("The picture " + valuetext::toUtf8(name) + " is too large: " +
                                   std::to_string(size.width()) + "x" + std::to_string(size.height()) + " pixels.");
    }
}

}  // namespace

ParseProcess::ParseProcess(mcutil::Console console, Saving saving, ZipExtractor::Limits limits)
    : m_console(std::move(console)), m_limits(limits), m_saving(std::move(saving)) {}

void ParseProcess::setRequestParameter(LayerManager* /*manager*/, MessageHandler* message, int type) {
    m_message = message;
    m_type = type;
    // Lists from an earlier request are dropped, so setDataLists() must be called after this, not
    // before.
    m_procList.reset();
    m_drawList.reset();
}

void ParseProcess::setDataLists(std::unique_ptr<ProcessList> processList, std::unique_ptr<DrawingDataList> drawingList) {
    // The lists pass to parse(), which moves them out; a further parse without new ones starts
    // from empty lists.
    m_procList = std::move(processList);
    m_drawList = std::move(drawingList);
}

void ParseProcess::status(const std::string& text) const {
    if (m_message != nullptr) m_message->statusMessage(text);
}

void ParseProcess::debug(const std::string& text) const {
    if (m_message != nullptr) m_message->debugMessage(text);
}

std::optional<QString> ParseProcess::saveName(const std::u16string& name) {
    // Both kinds of slash count, so "maps/../a.ovsl" gives "a.ovsl" and can't lead out of the save
    // folder. A name that ends in a slash has an empty last part and gives none.
    const size_t cut = name.find_last_of(u"/\\");
    const std::u16string last = cut == std::u16string::npos ? name : name.substr(cut + 1);
    if (last.empty() || last == u"." || last == u".." || last.find(u'\0') != std::u16string::npos) {
        return std::nullopt;
    }
    return QString::fromStdU16String(last);
}

// Saving is a side task: each failure found here goes to the debug output and the parse carries
// on.
void ParseProcess::saveFile(QByteArrayView bytes, const std::u16string& name) const {
    const QString folder = m_saving.folder ? m_saving.folder() : QString();
    const std::optional<QString> file = saveName(name);
    if (!file || folder.isEmpty()) {
        // No file name of its own, or nowhere to put it: nothing is written.
        debug(valuetext::toUtf8(name) + " write error!!");
        return;
    }
    const QString path = QDir(folder).filePath(*file);
    debug("write file : " + path.toStdString());
    if (!QDir().mkpath(folder)) {
        debug(path.toStdString() + " write error!!");
        return;
    }
    const platform::Status written = platform::replaceFileContents(
        QFile::encodeName(path).toStdString(),
        std::span(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<size_t>(bytes.size())));
    if (!written.ok()) {
        debug(path.toStdString() + " write error!!");
    }
}

ReceivedDocument ParseProcess::parse(QByteArrayView reply, bool /*isFile*/, int type) {
    m_type = type;
    // The lists now belong to the result, so an exception further down destroys them along with
    // it.
    ReceivedDocument received{{std::move(m_procList), std::move(m_drawList), std::nullopt}, false, std::nullopt};
    if (!received.built.processList) received.built.processList = std::make_unique<ProcessList>();
    if (!received.built.drawingList) received.built.drawingList = std::make_unique<DrawingDataList>(m_layerIndex);
    ProcessList& procList = *received.built.processList;
    DrawingDataList& drawList = *received.built.drawingList;
    // Cleared early, so a reply that fails or holds no document doesn't leave the previous message
    // standing.
    serverMessage.clear();

    status(" ダウンロード・解凍中...");
    debug("ダウンロード・解凍中...");
    QByteArray procBytes;
    bool hasProc = false;
    std::u16string P;
    std::u16string D;
    // This pointer and those in images refer to bytes owned by the extractor's entries, so they
    // are good only until zip is released.
    const QByteArray* drawBytes = nullptr;
    std::map<std::u16string, const QByteArray*> images;
    std::vector<std::u16string> imageNames;
    ZipExtractor zip(m_message, m_console, m_limits);
    // The format set by the caller decides, not the bytes themselves.
    const bool archive = FORMAT_TYPE == LayerManager::TYPE_FORMAT_1;
    if (archive) {
        const auto t1 = Clock::now();
        zip.extract(reply);
        const auto t2 = Clock::now();
        m_console.line("Download & Extract Time : " + seconds(t1, t2) + " sec.");
        for (const ZipExtractor::Entry& entry : zip.getFileList()) {
            const std::u16string& name = entry.name;
            // If several entries fit, the last document and the last drawing win. Entries with
            // other endings are ignored.
            if (endsWith(name, u".XML") || endsWith(name, u".OVSL")) {
                procBytes = entry.bytes;
                hasProc = true;
                P = name;
            } else if (endsWith(name, u".SVG") || endsWith(name, u".OVSD")) {
                drawBytes = &entry.bytes;
                D = name;
            } else if (endsWith(name, u".JPEG") || endsWith(name, u".JPG") || endsWith(name, u".GIF")) {
                images[name] = &entry.bytes;
                imageNames.push_back(name);
            }
        }
    } else {
        procBytes = reply.toByteArray();
        hasProc = true;
    }

    const bool saving = m_saving.enabled && m_saving.enabled();
    if (!hasProc) {
        // Only an archive can end here; hasDocument stays false and the lists are as they were on
        // entry.
        return received;
    }
    received.hasDocument = true;
    if (saving) {
        // A plain reply has no entry name, so it is saved under the name the caller put in
        // type2_name.
        saveFile(procBytes, archive ? P : type2_name);
    }

    const std::string p = valuetext::toUtf8(P);
    status(" " + p + " 解析中.");
    debug(p + " 解析中.");
    std::u16string text = decode(procBytes);
    const auto t1 = Clock::now();
    try {
        build(std::move(text), &procList, &drawList, m_console);
    } catch (const mcutil::MapException& e) {
        // What was built stays; the layer shows it.
        received.built.stopped = e.what();
        debug("< " + p + " > " + e.what());
    }
    // Encoding and version are known only once the document is built, and are passed on before the
    // drawing is built into the same list.
    drawList.setEncoding(procList.Encoding);
    drawList.Version = procList.Version;
    const auto t2 = Clock::now();
    const std::string parsed = "< " + p + " > Parsing Time : " + seconds(t1, t2) + " sec.";
    status(parsed);
    debug(parsed);

    serverMessage = procList.dataset->Message;

    // For a query, only blocks that share the current query's title are handed to its clone();
    // untitled ones never match.
    if (type == TYPE_REQUEST_QUERY && m_currentQuery != nullptr && !m_currentQuery->Guititle.empty()) {
        for (const auto& block : procList.queryList) {
            if (!block->Guititle.empty() && block->Guititle == m_currentQuery->Guititle) {
                m_currentQuery->clone(*block);
            }
        }
    }

    if (!archive) {
        // A plain document leaves layerType unset.
        return received;
    }
    const GraphicsData& graphics = procList.dataset->graphicsData;
    if (graphics.TYPE == GraphicsData::TYPE_SVG) {
        received.layerType = LayerManager::TYPE_LAYER_VECTOR;
        // The symbol pictures go into the drawing list before the drawing itself is built, each
        // checked for size before it is decoded.
        for (const std::u16string& name : imageNames) {
            checkPixels(*images[name], name);
            drawList.createSymbolImage(*images[name], name);
        }
        // D is empty when the archive has no drawing, so a document that names one fails here.
        // Case doesn't matter: "MAP.SVG" fits "map.svg". A query skips the test and may return
        // just below without a drawing.
        if (type != TYPE_REQUEST_QUERY && !valuetext::equalsIgnoreCase(D, graphics.Href)) {
            throw mcutil::MapException("Error! svg data name [ " + valuetext::toUtf8(D) +
                                       " ] and <graphics href = \"" + valuetext::toUtf8(graphics.Href) +
                                       "\" > were different.");
        }
        if (drawBytes == nullptr) {
            return received;
        }
        if (saving) {
            saveFile(*drawBytes, graphics.Href);
        }
        std::u16string drawing = decode(*drawBytes);
        const auto t3 = Clock::now();
        // The null process list leaves the document's own data alone. Unlike the first build this
        // one isn't caught, so an error here fails the whole parse.
        build(std::move(drawing), nullptr, &drawList, m_console);
        const auto t4 = Clock::now();
        const std::string d = valuetext::toUtf8(D);
        status(" " + d + " 解析中.");
        debug(d + " 解析中.");
        const std::string drawn = "< " + d + " > Parsing Time : " + seconds(t3, t4) + " sec.";
        status(drawn);
        debug(drawn);
    } else {
        received.layerType = LayerManager::TYPE_LAYER_RASTER;
        // The map is searched by exact name, so an href of "photo.jpg" is looked up as
        // "PHOTO.JPG".
        const std::u16string href = valuetext::toUpper(graphics.Href);
        const auto found = images.find(href);
        if (found == images.end()) {
            throw mcutil::MapException("The picture " + valuetext::toUtf8(href) + " is not in the archive.");
        }
        checkPixels(*found->second, href);
        drawList.createImage(*found->second);
    }
    // Comes after the last use of drawBytes and images, which point into the extractor's entries.
    zip.destructor();
    return received;
}

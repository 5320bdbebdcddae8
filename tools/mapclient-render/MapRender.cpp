#include "MapRender.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

#include "PngWriter.h"
#include "platform/files.h"
#include "app/CalculateRequestArea.h"
#include "parser/OrvessaParser.h"
#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MapFont.h"
#include "render/ProcessList.h"
#include "render/URLManager.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

namespace maprender {
namespace {

constexpr const char* kUsage = "usage: mapclient-render INPUT OUT.png [--size WxH] [--view L,B,R,T]";

[[noreturn]] void fail(const QString& message) {
    throw mcutil::MapException(message.toStdString());
}

bool endsWithAny(const QString& name, std::initializer_list<const char*> suffixes) {
    for (const char* s : suffixes) {
        if (name.endsWith(QLatin1String(s), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool isDocumentName(const QString& name) {
    return endsWithAny(name, {".ovsd", "_ovsd"});
}

bool isArchiveName(const QString& name) {
    return endsWithAny(name, {".ovsa", ".ovsa2", "_ovsa", ".zip"});
}

// The file an MRL entry names: a "file://" prefix is dropped, and a relative
// path is taken from the MRL file's folder, where users keep the documents
// the list names.
QString entryPath(const QString& entry, const QString& baseDir) {
    QString path = entry.trimmed();
    if (path.startsWith(QLatin1String("file://"))) {
        path = path.mid(7);
    }
    return QDir::isRelativePath(path) ? QDir(baseDir).filePath(path) : path;
}

int parseSide(const QString& text, bool& ok) {
    const int v = text.toInt(&ok);
    ok = ok && v > 0 && v <= kMaxSide;
    return v;
}

// The text of one map document, decoded from Shift_JIS. A file that can be
// mapped is decoded straight from the mapping, without a copy of its bytes;
// others (empty files, pipes) are read whole.
std::u16string readDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(path + QStringLiteral(": cannot read: ") + file.errorString());
    }
    const qint64 size = file.size();
    if (size > 0) {
        if (const uchar* mapped = file.map(0, size)) {
            std::u16string text = mcutil::decodeShiftJis(
                std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(size)));
            file.unmap(const_cast<uchar*>(mapped));
            return text;
        }
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(path + QStringLiteral(": cannot read: ") + file.errorString());
    }
    return mcutil::decodeShiftJis(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// A parser that holds the document at path read, decoded and scanned: what
// is left is the build, which needs the Qt application. Also whether the
// scan found anything to build from; its console lines (a document without
// tags) go to console. Throws mcutil::MapException when the file can't be
// read.
std::pair<std::unique_ptr<OrvessaParser>, bool> scanDocument(const QString& path, std::ostream& console) {
    std::u16string text = readDocument(path);
    auto parser = std::make_unique<OrvessaParser>();
    parser->consoleStream = &console;
    const bool scanned = parser->scan(std::move(text));
    return {std::move(parser), scanned};
}

// Builds one scanned map document into the layer's lists, as a new
// connection's layer request does with a single-document reply. A build
// error ends the build where it stands; what was built is shown, and the
// error is reported as a warning. The builder's console lines go with the
// warnings; fontsNeeded is called before the first text is measured.
void buildDocument(LayerDataList& layer, OrvessaParser& parser, const QString& path, std::ostream& warnings,
                   const std::function<void()>& fontsNeeded) {
    parser.processList = layer.procList.get();
    parser.drawingList = layer.drawList.get();
    parser.consoleStream = &warnings;
    parser.fontsNeeded = fontsNeeded;
    try {
        parser.build();
    } catch (const mcutil::MapException& e) {
        warnings << "mapclient-render: warning: " << path.toStdString() << ": " << e.what()
                 << " (showing what was read before it)\n";
    }
    layer.drawList->setEncoding(layer.procList->Encoding);
    layer.drawList->Version = layer.procList->Version;
}

// Swallows what is written to it.
std::ostream& discard() {
    static std::ostream sink(nullptr);
    return sink;
}

// The file that the tool reads for an entry of a request list, or nothing
// for an entry the client requests nothing for either. Throws
// mcutil::MapException for an archive.
std::optional<QString> entryDocument(const std::u16string& url, const QString& baseDir) {
    const QString entry = QString::fromStdU16String(url);
    if (isArchiveName(entry.trimmed())) {
        fail(entry + QStringLiteral(": archives can't be rendered yet, only map documents (.ovsd)"));
    }
    if (!URLManager::isRequestedEntry(url)) {
        return std::nullopt;
    }
    return entryPath(entry, baseDir);
}

// The first document of the input that buildMap reads, when it can be told
// without Qt's application; nothing otherwise.
std::optional<QString> firstDocument(const Options& options) {
    const QFileInfo input(options.input);
    if (!input.isFile()) {
        return std::nullopt;
    }
    if (isDocumentName(input.fileName())) {
        return input.absoluteFilePath();
    }
    std::ifstream stream(input.absoluteFilePath().toStdString(), std::ios::binary);
    MRLInformation mrl;
    mrl.setUseXML(renderSettings().useXML);
    mrl.setDiagnostics(&discard());
    try {
        mrl.read(stream);
        if (QString::fromStdU16String(mrl.Protocol).trimmed() != QLatin1String("file://")) {
            return std::nullopt;
        }
        for (const std::u16string& url : mrl.getURLList()) {
            if (std::optional<QString> path = entryDocument(url, input.absolutePath())) {
                return path;
            }
        }
    } catch (const mcutil::MapException&) {
        // buildMap reads the list again and reports what is wrong with it.
    }
    return std::nullopt;
}

bool hasArea(const Coordinates& c) {
    return std::isfinite(c.L) && std::isfinite(c.B) && std::isfinite(c.R) && std::isfinite(c.T) &&
           c.R > c.L && c.T > c.B;
}

}  // namespace

LayerSettings renderSettings() { return LayerSettings{u"Layers", true}; }

DocumentPrefetch::DocumentPrefetch(const Options& options) {
    // Qt takes the first thread that uses its thread data for the main
    // thread, the one the application must be made on: make it the calling
    // thread before the reading thread makes Qt's file objects.
    QThread::currentThread();
    const std::optional<QString> path = firstDocument(options);
    if (!path) {
        return;
    }
    m_path = QFileInfo(*path).absoluteFilePath();
    m_parser = std::async(std::launch::async, [path = m_path]() -> std::unique_ptr<OrvessaParser> {
        // A document that can't be read or has nothing to scan is left to
        // buildMap, which says so in the order of its other messages.
        try {
            auto [parser, scanned] = scanDocument(path, discard());
            return scanned ? std::move(parser) : nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
    });
}

DocumentPrefetch::~DocumentPrefetch() {
    if (m_parser.valid()) {
        m_parser.wait();
    }
}

std::unique_ptr<OrvessaParser> DocumentPrefetch::take(const QString& absolutePath) {
    if (!m_parser.valid() || absolutePath != m_path) {
        return nullptr;
    }
    return m_parser.get();
}

std::unique_ptr<MapStack> buildMap(const Options& options, std::ostream* warnings,
                                   const std::function<void()>& fontsNeeded, DocumentPrefetch* prefetch) {
    auto map = std::make_unique<MapStack>(Dimension{options.width, options.height});
    LayerManager& manager = map->manager;
    manager.setPanelDrawing(&map->canvas);
    const auto held = manager.lock();
    // The request list's console lines go with the warnings, away from
    // standard output.
    manager.MRL->setDiagnostics(warnings != nullptr ? warnings : &discard());

    const QFileInfo input(options.input);
    if (!input.isFile()) {
        fail(options.input + QStringLiteral(": no such file"));
    }
    const bool document = isDocumentName(input.fileName());
    manager.resetLayerData();
    if (document) {
        manager.MRL->Protocol = u"file://";
        manager.MRL->addLayer(input.absoluteFilePath().toStdU16String());
        manager.readMRLInformation();
    } else {
        std::ifstream stream(input.absoluteFilePath().toStdString(), std::ios::binary);
        if (!stream) {
            fail(options.input + QStringLiteral(": cannot read"));
        }
        manager.readMRLInformation(stream);
        const QString scheme = QString::fromStdU16String(manager.MRL->Protocol).trimmed();
        if (scheme != QLatin1String("file://")) {
            fail(options.input + QStringLiteral(": the request list reaches its maps by \"") + scheme +
                 QStringLiteral("\"; only file:// lists can be rendered"));
        }
    }
    if (manager.size() < 2) {
        fail(options.input + QStringLiteral(": names no map document"));
    }

    std::vector<std::pair<LayerDataList*, QString>> documents;
    for (int i = 1; i < manager.size(); ++i) {
        LayerDataList& layer = *manager.getLayerDataList(i);
        if (document) {
            documents.emplace_back(&layer, entryPath(QString::fromStdU16String(layer.URLString), input.absolutePath()));
        } else if (std::optional<QString> path = entryDocument(layer.URLString, input.absolutePath())) {
            documents.emplace_back(&layer, *path);
        }
    }
    // Each document is built as soon as it is read, so that only one
    // decoded text is held at a time.
    std::ostream& console = warnings != nullptr ? *warnings : discard();
    for (const auto& [layer, path] : documents) {
        if (map->parserRelease.joinable()) {
            map->parserRelease.join();
        }
        std::unique_ptr<OrvessaParser> parser;
        if (prefetch != nullptr) {
            parser = prefetch->take(QFileInfo(path).absoluteFilePath());
        }
        if (!parser) {
            parser = scanDocument(path, console).first;
        }
        buildDocument(*layer, *parser, path, console, fontsNeeded);
        // Giving a large text and its lists back to the system takes a
        // while: it is done beside what follows.
        try {
            map->parserRelease = std::jthread([spent = std::move(parser)]() mutable { spent.reset(); });
        } catch (const std::system_error&) {
            // Without a thread, the parser is released here as the
            // exception unwinds.
        }
    }

    // A lone document shows its data area, in the unit it gives.
    if (document) {
        const DatasetData& data = *manager.getLayerDataList(1)->procList->dataset;
        manager.MRL->setCoordinates(data.DataAreaCoord);
        try {
            manager.MRL->setUnit(data.Unit);
        } catch (const mcutil::MapException&) {
            // Without a unit the area is still shown; only the scale text needs it.
        }
    }
    if (options.view) {
        manager.MRL->setCoordinates(*options.view);
    }
    if (!hasArea(*manager.MRL)) {
        fail(options.input + (document ? QStringLiteral(": the document gives no data area")
                                       : QStringLiteral(": the request list gives no common area")) +
             QStringLiteral("; give one with --view L,B,R,T"));
    }

    // The view and request string of a new connection, applied to every
    // layer as its request and the arrival of its document do.
    CalculateRequestArea area;
    area.setParent(manager);
    Coordinates view;
    area.calcReqeustArea_Common(view);
    const std::u16string request = area.getRequestString();
    const Dimension size{options.width, options.height};
    for (int i = 0; i < manager.size(); ++i) {
        LayerDataList& layer = *manager.getLayerDataList(i);
        layer.setDefaultParamValue(manager.MRL->RequestOption);
        layer.layerTrans.setDisplaySize(size);
        if (layer.TYPE == LayerManager::TYPE_LAYER_USERDRAWING) {
            layer.layerTrans.setMapGlobalCoordinates(view);
            continue;
        }
        layer.RequestString = request;
        layer.setViewCoordinates(view);
        layer.PrevURLString = layer.URLString;
        layer.setParamValue(*layer.procList);
    }
    return map;
}

void warmUpFonts(const std::function<bool()>& done) {
    // Japanese, then Latin letters in the face of map texts and of the
    // copyright line: the first text painted loads the faces behind it.
    // Map texts are mostly Japanese, so their face comes first.
    const QString texts[] = {QStringLiteral("\u5730\u56f3"), QStringLiteral("(c) Map")};
    if (done && done()) {
        return;
    }
    QImage scratch(64, 16, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QFont font = createMapFont(u"Dialog", 12);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    for (const QString& text : texts) {
        if (done && done()) {
            return;
        }
        painter.drawText(0, 12, text);
    }
}

namespace {

// Paints every layer into an image already cleared to white.
void paintLayers(MapStack& map, QImage& image, std::optional<Point> offset) {
    QPainter painter(&image);
    if (offset) {
        map.manager.drawShifted(painter, *offset);
    } else {
        map.manager.drawLayerData(painter);
    }
}

}  // namespace

void paintFrame(MapStack& map, QImage& image, std::optional<Point> offset) {
    image.fill(Qt::white);
    paintLayers(map, image, offset);
}

namespace {

struct Painted {
    QImage image;
    std::unique_ptr<MapStack> map;
};

Painted paint(const Options& options, std::ostream* warnings, const std::function<void()>& fontsNeeded,
              DocumentPrefetch* prefetch) {
    // The documents are read and built on a second thread while this one
    // clears the picture (its first fill is where the system gives it
    // memory) and readies the fonts for painting.
    auto building = std::async(std::launch::async, [&] { return buildMap(options, warnings, fontsNeeded, prefetch); });
    Painted painted{QImage(options.width, options.height, QImage::Format_RGB32), nullptr};
    painted.image.fill(Qt::white);
    if (fontsNeeded) {
        fontsNeeded();
    }
    warmUpFonts([&building] { return building.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    painted.map = building.get();
    if (painted.image.isNull()) {
        fail(QStringLiteral("cannot make an image of %1x%2 pixels").arg(options.width).arg(options.height));
    }
    paintLayers(*painted.map, painted.image, std::nullopt);
    return painted;
}

}  // namespace

Options parseArguments(const QStringList& args) {
    Options options;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--size") || a == QLatin1String("--view")) {
            if (i + 1 >= args.size()) {
                throw UsageError(a.toStdString() + " needs a value");
            }
            const QString value = args[++i];
            if (a == QLatin1String("--size")) {
                const QStringList parts = value.split(QLatin1Char('x'));
                bool okW = false;
                bool okH = false;
                if (parts.size() == 2) {
                    options.width = parseSide(parts[0], okW);
                    options.height = parseSide(parts[1], okH);
                }
                if (!okW || !okH) {
                    throw UsageError("--size wants WxH with sides from 1 to " + std::to_string(kMaxSide) +
                                     ", not \"" + value.toStdString() + "\"");
                }
            } else {
                const QStringList parts = value.split(QLatin1Char(','));
                double v[4] = {0, 0, 0, 0};
                bool ok = parts.size() == 4;
                for (qsizetype k = 0; ok && k < 4; ++k) {
                    v[k] = parts[k].trimmed().toDouble(&ok);
                }
                const Coordinates c(v[0], v[1], v[2], v[3]);
                if (!ok || !hasArea(c)) {
                    throw UsageError("--view wants L,B,R,T with L < R and B < T, not \"" + value.toStdString() +
                                     "\"");
                }
                options.view = c;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            throw UsageError("unknown option " + a.toStdString());
        } else {
            positional.append(a);
        }
    }
    if (positional.size() != 2) {
        throw UsageError("wants an input file and an output PNG");
    }
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

QImage renderMap(const Options& options) {
    return paint(options, nullptr, {}, nullptr).image;
}

void writePng(const QImage& image, const QString& path) {
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        fail(path + QStringLiteral(": cannot encode the PNG"));
    }
    // A link is followed to the file it names, which is the one replaced.
    QFileInfo target(path);
    for (int depth = 0; depth < 64 && target.isSymLink(); ++depth) {
        target.setFile(target.symLinkTarget());
    }
    // The picture can be made again, so the disk is not waited for.
    const platform::Status written = platform::replaceFileContents(
        QFile::encodeName(target.filePath()).toStdString(),
        std::span(reinterpret_cast<const unsigned char*>(png.constData()), static_cast<size_t>(png.size())),
        platform::FileAccess::Usual, platform::FileDurability::Written);
    if (!written.ok()) {
        fail(QStringLiteral("cannot write the picture: ") + QString::fromStdString(written.message()));
    }
}

int run(const QStringList& args, std::ostream& err, const std::function<void()>& fontsNeeded,
        DocumentPrefetch* prefetch) {
    Options options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& e) {
        err << "mapclient-render: " << e.what() << "\n" << kUsage << "\n";
        return 2;
    }
    try {
        Painted painted = paint(options, &err, fontsNeeded, prefetch);
        // The layers are released beside the writing of the picture: for a
        // large map, freeing them takes as long as the writing.
        const std::jthread release([map = std::move(painted.map)]() mutable { map.reset(); });
        writePng(painted.image, options.output);
    } catch (const std::exception& e) {
        err << "mapclient-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace maprender

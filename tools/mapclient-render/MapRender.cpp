#include "MapRender.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include "PngWriter.h"
#include "app/ConnectionControl.h"
#include "app/HttpDocumentSource.h"
#include "app/NewConnection.h"
#include "base/MessageHandler.h"
#include "platform/files.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/URLManager.h"
#include "util/MapException.h"
#include "util/Mutex.h"

namespace maprender {
namespace {

constexpr const char* kUsage = "usage: mapclient-render INPUT OUT.png [--size WxH] [--view L,B,R,T]";
constexpr const char* kHelp =
    "Paints the map of a map request list (.mrl, scheme file:// or http://), of\n"
    "one map document (.ovsd, Shift_JIS) or of one archive (.ovsa, .zip) into a\n"
    "PNG, as a new connection of the map client shows it, without a display.\n"
    "INPUT is a file or an http:// or https:// address.\n"
    "  --size WxH      canvas size in pixels, sides 1 to 16384 (default 614x320)\n"
    "  --view L,B,R,T  map area to show instead of the list's common area or the\n"
    "                  document's data area; widened to the canvas proportions\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "Exit codes: 0 success, 1 a failed render, 2 bad arguments.\n";

// The largest canvas side accepted, so that a typing error can't ask for
// gigabytes of image.
constexpr int kMaxSide = 16384;

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    QString input;
    QString output;
    int width = 614;
    int height = 320;
    // Replaces the common area of the MRL (or the document's data area).
    std::optional<Coordinates> view;
};

[[noreturn]] void fail(const QString& message) { throw mcutil::MapException(message.toStdString()); }

bool endsWithAny(const QString& name, std::initializer_list<const char*> suffixes) {
    for (const char* s : suffixes) {
        if (name.endsWith(QLatin1String(s), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool hasArea(const Coordinates& c) {
    return std::isfinite(c.L) && std::isfinite(c.B) && std::isfinite(c.R) && std::isfinite(c.T) && c.R > c.L &&
           c.T > c.B;
}

// Whether both paths name one file (through links too).
bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), ec);
}

bool isWebAddress(const QString& input) {
    return input.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           input.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The endings of a lone map document and of a lone archive; anything else
// is a request list.
bool isDocument(const QString& name) { return endsWithAny(name, {".ovsd", "_ovsd"}); }
bool isArchive(const QString& name) { return endsWithAny(name, {".ovsa", ".ovsa2", "_ovsa", ".zip"}); }

int parseSide(const QString& text, bool& ok) {
    const int v = text.toInt(&ok);
    ok = ok && v > 0 && v <= kMaxSide;
    return v;
}

Options parseArguments(const QStringList& args) {
    Options options;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a != QLatin1String("--size") && a != QLatin1String("--view")) {
            if (a.startsWith(QLatin1String("--"))) {
                throw UsageError("unknown option " + a.toStdString());
            }
            positional.append(a);
            continue;
        }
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
                throw UsageError("--size wants WxH with sides from 1 to " + std::to_string(kMaxSide) + ", not \"" +
                                 value.toStdString() + "\"");
            }
            continue;
        }
        const QStringList parts = value.split(QLatin1Char(','));
        double v[4] = {0, 0, 0, 0};
        bool ok = parts.size() == 4;
        for (qsizetype k = 0; ok && k < 4; ++k) {
            v[k] = parts[k].trimmed().toDouble(&ok);
        }
        options.view = Coordinates(v[0], v[1], v[2], v[3]);
        if (!ok || !hasArea(*options.view)) {
            throw UsageError("--view wants L,B,R,T with L < R and B < T, not \"" + value.toStdString() + "\"");
        }
    }
    if (positional.size() != 2) {
        throw UsageError("wants an input file and an output PNG");
    }
    options.input = positional[0];
    options.output = positional[1];
    if (!isWebAddress(options.input) && sameFile(options.input, options.output)) {
        throw UsageError(options.output.toStdString() + " is the input file; the picture would replace it");
    }
    return options;
}

// Reads the documents from files, refusing one that the picture would
// replace.
class Documents : public FileDocumentSource {
public:
    Documents(const QString& baseDir, QString output) : FileDocumentSource(baseDir), m_output(std::move(output)) {}
    QByteArray fetch(const DocumentRequest& request) override {
        if (sameFile(pathOf(request.address), m_output)) {
            fail(m_output + QStringLiteral(" is a map document of the input; the picture would replace it"));
        }
        return FileDocumentSource::fetch(request);
    }

private:
    QString m_output;
};

// The parse step's status texts and debug output are not shown: errors
// carry what the user needs.
class QuietMessages : public MessageHandler {
public:
    void alertMessage(const std::string&) override {}
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string&) override {}
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string&) override {}
    void updateURLManager() override {}
};

// The input's path without query and fragment, for its ending.
QString pathOf(const QString& input) {
    return isWebAddress(input) ? QUrl(input).path() : QFileInfo(input).fileName();
}

// The user name and password of a web address, for the map servers that
// its request list names.
std::optional<URLManager::Credentials> credentialsOf(const QString& input) {
    const QUrl url(input);
    if (!isWebAddress(input) || url.userName().isEmpty()) {
        return std::nullopt;
    }
    return URLManager::Credentials{url.userName().toStdString(), url.password().toStdString()};
}

// The folder of a web address (without a user name and password): what
// entries beginning with "/" or "." are taken from.
std::u16string folderOf(const QString& input) {
    const QUrl url = QUrl(input).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                          QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    return url.toString().toStdU16String();
}

// Fetches a request list from a web address.
QByteArray fetchList(const QString& input, std::ostream& err) {
    ConnectionControl connection(nullptr, mcutil::Console::to(err));
    try {
        return connection.getConnection(input.toStdString(), false).left(MRLInformation::READ_LIMIT);
    } catch (const mcutil::MapException& e) {
        fail(QString::fromStdString(ConnectionControl::shownURL(input.toStdString())) + QStringLiteral(": ") +
             QString::fromStdString(e.what()));
    }
}

// Makes the layers of a new connection to the input and paints them.
QImage render(const Options& options, std::ostream& err) {
    const bool web = isWebAddress(options.input);
    const QFileInfo input(options.input);
    if (!web && input.isDir()) {
        fail(options.input + QStringLiteral(": is a folder, not a request list or map document"));
    }
    if (!web && !input.isFile()) {
        fail(options.input + QStringLiteral(": no such file"));
    }
    FixedCanvas canvas(Dimension{options.width, options.height});
    LayerManager manager(LayerSettings{u"Layers", true});
    manager.setPanelDrawing(&canvas);
    // The layer's address, read under the layer lock as every member is.
    const auto address = [&manager](int i) {
        const mcutil::MutexLock held(manager.mutex());
        return manager.getLayerDataList(i)->URLString;
    };
    QuietMessages messages;
    URLManager::Settings settings;
    settings.appPath = web ? folderOf(options.input) : input.absolutePath().toStdU16String();
    const std::optional<URLManager::Credentials> credentials = credentialsOf(options.input);
    settings.credentials = [credentials] { return credentials; };
    const URLManager urls(settings);
    HttpDocumentSource http(urls, &messages, false, mcutil::Console::to(err));
    Documents files(input.absolutePath(), options.output);
    const mcutil::Console console = mcutil::Console::to(err);
    // The source is chosen once the scheme is known.
    class Switch : public DocumentSource {
    public:
        DocumentSource* to = nullptr;
        QByteArray fetch(const DocumentRequest& request) override { return to->fetch(request); }
    } source;
    NewConnection connection(manager, source, console);
    connection.setMessageHandler(&messages);

    const QString name = pathOf(options.input);
    const bool lone = isDocument(name) || isArchive(name);
    QString scheme = QStringLiteral("file://");
    if (lone) {
        scheme = web ? QStringLiteral("http://") : scheme;
        connection.openDocument(
            (web ? options.input : input.absoluteFilePath()).toStdU16String(), scheme.toStdU16String());
    } else {
        QByteArray list;
        if (web) {
            list = fetchList(options.input, err);
        } else {
            QFile file(input.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly)) {
                fail(options.input + QStringLiteral(": cannot read"));
            }
            list = file.read(MRLInformation::READ_LIMIT);
        }
        connection.readRequestList(list);
        const mcutil::MutexLock held(manager.mutex());
        scheme = QString::fromStdU16String(manager.MRL->Protocol);
    }
    source.to = documentOrigin(scheme.toStdU16String(), web, options.input) == DocumentOrigin::Files
                    ? static_cast<DocumentSource*>(&files)
                    : &http;
    if (manager.size() < 2) {
        fail(options.input + QStringLiteral(": names no map document"));
    }
    // Where a failed layer came from, for its message.
    const auto load = [&](int i) {
        try {
            if (const std::optional<std::string> stopped = connection.loadLayer(i)) {
                const QString where =
                    source.to == &files ? files.pathOf(address(i)) : QString::fromStdU16String(address(i));
                err << "mapclient-render: warning: " << where.toStdString() << ": " << *stopped
                    << " (showing what was read before it)\n";
            }
        } catch (const mcutil::MapException& e) {
            // The client's message, and why: what the client puts in its
            // debug output.
            if (source.to == &http && !http.lastFailure().empty()) {
                fail(QString::fromStdString(e.what()) + QStringLiteral("(") +
                     QString::fromStdString(http.lastFailure()) + QStringLiteral(")"));
            }
            throw;
        }
    };
    if (lone) {
        load(1);
        connection.useDocumentArea(1);
    }
    {
        const mcutil::MutexLock held(manager.mutex());
        if (options.view) {
            manager.MRL->setCoordinates(*options.view);
        }
        if (!hasArea(*manager.MRL)) {
            fail(options.input + (lone ? QStringLiteral(": the document gives no data area")
                                       : QStringLiteral(": the request list gives no common area")) +
                 QStringLiteral("; give one with --view L,B,R,T"));
        }
    }
    // Each layer is fetched and built without the layer lock, as a request
    // thread does; the connection takes the lock for its own steps.
    // The view comes first: it gives the request strings that the layers
    // are asked for with.
    const Coordinates view = connection.startView();
    for (int i = 1; i < manager.size(); ++i) {
        if (!lone) {
            load(i);
        }
        connection.showLayer(i, view);
    }

    QImage image(options.width, options.height, QImage::Format_RGB32);
    if (image.isNull()) {
        fail(QStringLiteral("cannot make an image of %1x%2 pixels").arg(options.width).arg(options.height));
    }
    image.fill(Qt::white);
    QPainter painter(&image);
    manager.drawLayerData(painter);
    return image;
}

// Writes the image as PNG by temporary file and rename, so a failed run
// never leaves a half-written picture; a link is followed to the file it
// names. The disk is not waited for: a picture can be made again.
void writePng(const QImage& image, const QString& path) {
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        fail(path + QStringLiteral(": cannot encode the PNG"));
    }
    QFileInfo target(path);
    for (int depth = 0; depth < 64 && target.isSymLink(); ++depth) {
        target.setFile(target.symLinkTarget());
    }
    const platform::Status written = platform::replaceFileContents(
        QFile::encodeName(target.filePath()).toStdString(),
        std::span(reinterpret_cast<const unsigned char*>(png.constData()), static_cast<size_t>(png.size())),
        platform::FileAccess::Usual, platform::FileDurability::Written);
    if (!written.ok()) {
        fail(QStringLiteral("cannot write the picture: ") + QString::fromStdString(written.message()));
    }
}

}  // namespace

bool answerInformation(const QStringList& args, std::ostream& out) {
    for (const QString& a : args) {
        if (a == QLatin1String("--help")) {
            out << kUsage << "\n" << kHelp;
            return true;
        }
        if (a == QLatin1String("--version")) {
            out << "mapclient-render " SUITE_VERSION "\n";
            return true;
        }
    }
    return false;
}

int run(const QStringList& args, std::ostream& err) {
    Options options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& e) {
        err << "mapclient-render: " << e.what() << "\n" << kUsage << "\n";
        return 2;
    }
    try {
        writePng(render(options, err), options.output);
    } catch (const std::exception& e) {
        err << "mapclient-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace maprender

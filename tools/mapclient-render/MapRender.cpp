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

#include "PngWriter.h"
#include "app/NewConnection.h"
#include "platform/files.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "util/MapException.h"

namespace maprender {
namespace {

constexpr const char* kUsage = "usage: mapclient-render INPUT OUT.png [--size WxH] [--view L,B,R,T]";
constexpr const char* kHelp =
    "Paints the map of a map request list (.mrl, scheme file://) or of one map\n"
    "document (.ovsd, Shift_JIS) into a PNG, as a new connection of the map\n"
    "client shows it, without a display.\n"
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
    if (sameFile(options.input, options.output)) {
        throw UsageError(options.output.toStdString() + " is the input file; the picture would replace it");
    }
    return options;
}

// Reads the documents from files, refusing one that the picture would
// replace.
class Documents : public FileDocumentSource {
public:
    Documents(const QString& baseDir, QString output) : FileDocumentSource(baseDir), m_output(std::move(output)) {}
    QByteArray fetch(const std::u16string& scheme, const std::u16string& address) override {
        if (sameFile(pathOf(address), m_output)) {
            fail(m_output + QStringLiteral(" is a map document of the input; the picture would replace it"));
        }
        return FileDocumentSource::fetch(scheme, address);
    }

private:
    QString m_output;
};

// Makes the layers of a new connection to the input and paints them.
QImage render(const Options& options, std::ostream& err) {
    const QFileInfo input(options.input);
    if (input.isDir()) {
        fail(options.input + QStringLiteral(": is a folder, not a request list or map document"));
    }
    if (!input.isFile()) {
        fail(options.input + QStringLiteral(": no such file"));
    }
    FixedCanvas canvas(Dimension{options.width, options.height});
    LayerManager manager(LayerSettings{u"Layers", true});
    manager.setPanelDrawing(&canvas);
    // The layer's address, read under the layer lock as every member is.
    const auto address = [&manager](int i) {
        const auto held = manager.lock();
        return manager.getLayerDataList(i)->URLString;
    };
    Documents documents(input.absolutePath(), options.output);
    NewConnection connection(manager, documents, mcutil::Console::to(err));

    const bool document = endsWithAny(input.fileName(), {".ovsd", "_ovsd"});
    if (document) {
        connection.openDocument(input.absoluteFilePath().toStdU16String());
    } else {
        QFile list(input.absoluteFilePath());
        if (!list.open(QIODevice::ReadOnly)) {
            fail(options.input + QStringLiteral(": cannot read"));
        }
        connection.readRequestList(list.read(MRLInformation::READ_LIMIT));
        const auto held = manager.lock();
        const QString scheme = QString::fromStdU16String(manager.MRL->Protocol).trimmed();
        if (scheme != QLatin1String("file://")) {
            fail(options.input + QStringLiteral(": the request list reaches its maps by \"") + scheme +
                 QStringLiteral("\"; only file:// lists can be rendered"));
        }
    }
    if (manager.size() < 2) {
        fail(options.input + QStringLiteral(": names no map document"));
    }
    for (int i = 1; i < manager.size(); ++i) {
        const QString entry = QString::fromStdU16String(address(i));
        if (endsWithAny(entry.trimmed(), {".ovsa", ".ovsa2", "_ovsa", ".zip"})) {
            fail(entry + QStringLiteral(": archives can't be rendered yet, only map documents (.ovsd)"));
        }
    }
    for (int i = 1; i < manager.size(); ++i) {
        if (const std::optional<std::string> stopped = connection.loadLayer(i)) {
            err << "mapclient-render: warning: " << documents.pathOf(address(i)).toStdString() << ": " << *stopped
                << " (showing what was read before it)\n";
        }
    }
    if (document) {
        connection.useDocumentArea(1);
    }
    const auto held = manager.lock();
    if (options.view) {
        manager.MRL->setCoordinates(*options.view);
    }
    if (!hasArea(*manager.MRL)) {
        fail(options.input + (document ? QStringLiteral(": the document gives no data area")
                                       : QStringLiteral(": the request list gives no common area")) +
             QStringLiteral("; give one with --view L,B,R,T"));
    }
    const Coordinates view = connection.startView();
    for (int i = 1; i < manager.size(); ++i) {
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

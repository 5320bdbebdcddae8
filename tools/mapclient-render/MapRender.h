#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include <QImage>
#include <QString>
#include <QStringList>

#include "parser/OrvessaParser.h"
#include "render/LayerCanvas.h"
#include "render/LayerManager.h"
#include "trans/Coordinates.h"
#include "trans/Geometry.h"

// mapclient-render: paints the map of an MRL file (scheme file://) or of one
// map document into a PNG, with the layer stack a new connection of the map
// client builds. The program's main() only creates the Qt application and
// calls run(); tests and benchmarks use the same functions.
namespace maprender {

// Bad command-line arguments (exit code 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    QString input;
    QString output;
    int width = 614;
    int height = 320;
    // Replaces the common area of the MRL (or the document's data area);
    // like that area it is widened to the canvas proportions.
    std::optional<Coordinates> view;
};

// The largest canvas side accepted, so that a typing error can't ask for
// gigabytes of image.
constexpr int kMaxSide = 16384;

// Parses the arguments that follow the program name. Throws UsageError.
Options parseArguments(const QStringList& args);

// A canvas of fixed size: the tool paints and never needs a repaint.
class FixedCanvas : public LayerCanvas {
public:
    explicit FixedCanvas(Dimension size) : m_size(size) {}
    Dimension getCanvasSize() const override { return m_size; }
    void repaintMap() override {}

private:
    Dimension m_size;
};

// The settings of the tool's layer stack: the user layer's parameter block
// gets the English bundle's title, and an MRL separates numbers with ",".
LayerSettings renderSettings();

// The first map document of a command, read, decoded and scanned on a
// thread of its own from before the Qt application starts, so that this
// overlaps Qt's start. buildMap takes the scanned document when it builds
// that file; any other file, and this one when it could not be read or had
// nothing to scan, buildMap reads itself, so errors and console lines come
// where they always do.
class DocumentPrefetch {
public:
    // Starts reading the document that options name first: the input when
    // it is a document, else the first document a file:// request list
    // names. Reads nothing when there is no such document. Made before the
    // Qt application, it must be made on the thread that will make it.
    explicit DocumentPrefetch(const Options& options);
    ~DocumentPrefetch();
    DocumentPrefetch(const DocumentPrefetch&) = delete;
    DocumentPrefetch& operator=(const DocumentPrefetch&) = delete;

    // The parser holding the scanned file at absolutePath, when this read
    // it; given once.
    std::unique_ptr<OrvessaParser> take(const QString& absolutePath);

private:
    QString m_path;
    std::future<std::unique_ptr<OrvessaParser>> m_parser;
};

// The layer stack of a new connection to the input, with its documents read
// and the view applied, ready to be painted as often as wanted.
struct MapStack {
    explicit MapStack(Dimension size) : canvas(size), manager(renderSettings()) {}
    FixedCanvas canvas;
    LayerManager manager;
    // Releases the last document's parser, with its decoded text and
    // lists, beside the painting.
    std::jthread parserRelease;
};

// Builds the stack for the options. Throws mcutil::MapException like
// renderMap; a document that stops building part-way is shown as far as it
// was read, with a warning line on warnings (when given), where the request
// list's console lines ("unit = ...") and the builder's ("read error at
// parsing <polyline>") go too (nowhere without). fontsNeeded (when given)
// is called before the first text is measured, which a document without
// linked texts never does: fonts may load meanwhile. A document that
// prefetch (when given) scanned is taken from it.
std::unique_ptr<MapStack> buildMap(const Options& options, std::ostream* warnings,
                                   const std::function<void()>& fontsNeeded = {},
                                   DocumentPrefetch* prefetch = nullptr);

// Loads, on the calling thread, the font faces that the first text painted
// there would load (Qt keeps them per thread): the copyright line's and
// those behind map texts, one after the other until done() (when given)
// says that the painting can start, which then loads what it needs.
void warmUpFonts(const std::function<bool()>& done = {});

// Clears image to white and paints every layer into it, moved by offset
// when one is given (a drag in progress).
void paintFrame(MapStack& map, QImage& image, std::optional<Point> offset = std::nullopt);

// Builds the layers from the input and paints the view on a white canvas of
// the options' size. Throws mcutil::MapException with a message for the
// user when the input can't be read or holds nothing to show. Needs a
// QGuiApplication (fonts).
QImage renderMap(const Options& options);

// Writes the image as PNG by temporary file and rename, so a failed run
// never leaves a half-written picture; a link is followed to the file it
// names. The disk is not waited for: a picture can be made again. Throws
// mcutil::MapException.
void writePng(const QImage& image, const QString& path);

// The whole command: parse, render, write. Errors, warnings and the request
// list's console lines go to err, errors as one line "mapclient-render:
// <message>"; standard output stays empty. Returns 0, 1 for a failed
// render, 2 for bad arguments (with the usage line). The documents are
// built on a second thread while this one readies the fonts for painting;
// fontsNeeded, as for buildMap, is called on both before their first font,
// so it must be safe to call from two threads at once. prefetch, as for
// buildMap.
int run(const QStringList& args, std::ostream& err, const std::function<void()>& fontsNeeded = {},
        DocumentPrefetch* prefetch = nullptr);

}  // namespace maprender

#pragma once

#include <optional>
#include <ostream>
#include <stdexcept>

#include <QImage>
#include <QString>
#include <QStringList>

#include "trans/Coordinates.h"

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

// Builds the layers from the input and paints the view on a white canvas of
// the options' size. Throws mcutil::MapException with a message for the
// user when the input can't be read or holds nothing to show. Needs a
// QGuiApplication (fonts).
QImage renderMap(const Options& options);

// Writes the image as PNG by temporary file and rename, so a failed run
// never leaves a half-written picture. Throws mcutil::MapException.
void writePng(const QImage& image, const QString& path);

// The whole command: parse, render, write. Errors go to err as one line
// "mapclient-render: <message>"; returns 0, 1 for a failed render, 2 for
// bad arguments (with the usage line).
int run(const QStringList& args, std::ostream& err);

}  // namespace maprender

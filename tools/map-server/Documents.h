#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Geography.h"
#include "Zip.h"

namespace mapserver {

// What a map request asks for: the area in degrees and the canvas size in
// pixels.
struct View {
    Box box;
    int width = 600;
    int height = 400;
};

// Colours of the drawn features: "day" (the default) or "night".
enum class Theme { Day, Night };

// The parts of one map document, its texts in UTF-8, before it is written
// as a single document or as the entries of an archive.
struct MapDocument {
    std::string dataset;               // the elements inside <dataset>
    std::string blocks;                // param, query and exec elements
    std::string drawing;               // the svg element, or nothing
    std::string graphicsType = "svg";  // svg, jpeg or gif
    std::string picture;               // the picture of a raster document
    std::vector<ZipEntry> images;      // symbol images, upper-case names
};

// A single map document (ovsd root holding both parts), in Shift_JIS.
std::string singleDocument(const MapDocument& document);

// The entries of an archive of the document: BASE.XML (the process part,
// naming the drawing or picture in its graphics element), BASE.SVG or the
// picture BASE.JPG / BASE.GIF, then the symbol images. base is upper case.
std::vector<ZipEntry> archiveEntries(const MapDocument& document, const std::string& base);

// Escapes &, <, > and " for markup.
std::string escapeXml(const std::string& text);

// Shortest decimal form of a number that reads back the same.
std::string number(double value);

// The area of data served for a view: the view and a quarter of its size
// on every side, so that a small move needs no new request.
Box dataArea(const Box& view);

// The local grid of a document: an area mapped onto integer points from
// (0, 0) at its north-west corner to (width, height), y growing downwards.
class LocalGrid {
  public:
    LocalGrid(const Box& area, int width, int height);
    // The grid of a view's data area at ten points per canvas pixel.
    static LocalGrid forView(const View& view, const Box& area);
    int x(double lon) const;
    int y(double lat) const;
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The translation element mapping the grid onto the area.
    std::string translation() const;

    static constexpr double kPointsPerPixel = 10.0;

  private:
    Box m_area;
    int m_width;
    int m_height;
};

// The dataset elements shared by every served document: name, comment,
// copyright, unit, request and data areas, translation and deviation
// control; message only when given.
std::string datasetElements(const std::string& name, const std::string& comment, const View& view,
                            const Box& area, const LocalGrid& grid,
                            const std::optional<std::string>& message = std::nullopt);

// The features of one kind in a view, with the kind's style in the theme.
MapDocument featureDocument(const Geography& geography, FeatureKind kind, const View& view,
                            Theme theme);

// How the prefectural capitals are drawn and what a query asked for.
struct CapitalOptions {
    bool romaji = false;                 // names in Latin letters instead of Japanese
    bool marks = true;                   // a symbol at every capital
    bool imageMarks = false;             // the symbol is an image (archives only)
    std::optional<std::string> keyword;  // a search's keyword (UTF-8), when one was sent
    std::optional<std::string> point;    // a nearest-capital query's "lon,lat", when one was sent
};

// The capitals in a view as texts and symbols, with the layer's parameter
// block, its search query and its nearest-capital query (one position
// part). A query answers with its block filled in and, for a keyword or a
// point that was given, a message naming what it found.
MapDocument capitalsDocument(const View& view, Theme theme, const CapitalOptions& options);

// A raster document: land and sea of the view painted as a picture,
// "jpeg" or "gif".
MapDocument landSeaDocument(const Geography& geography, const View& view, Theme theme,
                            const std::string& format);

// Regions of Japan as boxes that link to another map document: each box
// and its name follow to target with the region's area added (bl, tr and
// unit), so that a click shows that map over the region.
MapDocument linksDocument(const View& view, Theme theme, const std::string& target);

// The capital symbol as a small GIF.
std::string capitalMarkGif();

}  // namespace mapserver

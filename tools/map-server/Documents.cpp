/*
 * Builds the map documents: XML text with an SVG drawing or a raster picture, for one view of the
 * earth. A builder widens the view with dataArea, lays a LocalGrid of integer points over it,
 * writes the shared header through datasetElements and fills in a MapDocument. singleDocument or
 * archiveEntries then turns that into one text or a list of archive entries. Text stays UTF-8
 * throughout and becomes Shift_JIS once, in those last two functions, so builders must not encode
 * anything themselves. Longitude and latitude travel as x and y, and local y grows southwards.
 */
#include "Documents.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "Capitals.h"
#include "Images.h"
#include "util/ShiftJis.h"

namespace mapserver {

namespace {

// Names the encoding that toShiftJis produces; text that starts with this must go through it
// before it is sent.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n";
constexpr const char* kCopyright = "Micro World Data Bank II (public domain)";

std::string toShiftJis(const std::string& utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return mcutil::encodeShiftJis(text.toStdU16String());
}

struct KindText {
    const char* name;
    const char* comment;
};

// The switch has no default, so a compiler can warn when a new kind lacks its texts. The empty
// pair after it covers values outside the enumeration.
KindText kindText(FeatureKind kind) {
    switch (kind) {
        case FeatureKind::Coast:
            return {"海岸線", "大陸の海岸線"};
        case FeatureKind::Islands:
            return {"島", "島の海岸線"};
        case FeatureKind::Lakes:
            return {"湖", "湖の岸"};
        case FeatureKind::Rivers:
            return {"河川", "主な河川"};
        case FeatureKind::Borders:
            return {"国境", "国の境界"};
    }
    return {"", ""};
}

// Coasts and islands share the land fill and lakes get a water fill. Rivers and borders need
// "fill:none", since SVG would otherwise fill the area between a line's two ends.
const char* kindStyle(FeatureKind kind, Theme theme) {
    const bool day = theme == Theme::Day;
    switch (kind) {
        case FeatureKind::Coast:
        case FeatureKind::Islands:
            return day ? "stroke:#5b7083;fill:#f4f1e6;stroke-width:1"
                       : "stroke:#9fb4c8;fill:#2b2f36;stroke-width:1";
        case FeatureKind::Lakes:
            return day ? "stroke:#5b7083;fill:#b5d3ec;stroke-width:1"
                       : "stroke:#9fb4c8;fill:#1c3550;stroke-width:1";
        case FeatureKind::Rivers:
            return day ? "stroke:#4f8fd6;fill:none;stroke-width:1"
                       : "stroke:#5f9fe6;fill:none;stroke-width:1";
        case FeatureKind::Borders:
            return day ? "stroke:#a0306a;fill:none;stroke-width:2"
                       : "stroke:#e070a0;fill:none;stroke-width:2";
    }
    return "";
}

std::string corner(const char* tag, double x, double y) {
    return std::string("<") + tag + ">" + number(x) + "," + number(y) + "</" + tag + ">";
}

// Writes the south-west corner first, then the north-east one, in degrees and without rounding.
std::string area(const char* tag, const Box& box) {
    return std::string("<") + tag + ">" + corner("bl", box.west, box.south) +
           corner("tr", box.east, box.north) + "</" + tag + ">\n";
}

void appendPoints(std::string& out, const Shape& shape, const LocalGrid& grid) {
    char buffer[32];
    bool first = true;
    int lastX = 0;
    int lastY = 0;
    for (const LonLat& p : shape) {
        const int x = grid.x(p.x);
        const int y = grid.y(p.y);
        // Points that fall on the same local point add nothing.
        if (!first && x == lastX && y == lastY) {
            continue;
        }
        if (!first) {
            out.push_back(' ');
        }
        // An int takes at most 11 characters, so the buffer can't run out and the error code needs
        // no check.
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
        out.push_back(',');
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, y).ptr);
        first = false;
        lastX = x;
        lastY = y;
    }
}

// Half a canvas pixel in degrees, for each axis: a view 10 degrees wide on 500 pixels gives 0.01.
// featureDocument passes it to Geography::cut. The view's width and height must not be zero.
LonLat halfPixel(const View& view) {
    return LonLat{(view.box.east - view.box.west) / view.width * 0.5,
                  (view.box.north - view.box.south) / view.height * 0.5};
}

// "lon,lat" as two finite numbers, blanks around either allowed.
std::optional<LonLat> parsePoint(const std::string& text) {
    const QStringList parts = QString::fromUtf8(text.c_str()).split(QLatin1Char(','));
    if (parts.size() != 2) return std::nullopt;
    bool okX = false;
    bool okY = false;
    const double x = parts[0].trimmed().toDouble(&okX);
    const double y = parts[1].trimmed().toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return LonLat{x, y};
}

// The capital nearest to a point, distances measured on the sphere's
// local plane (a degree of longitude shrinks with the cosine of latitude).
const Capital& nearestCapital(const LonLat& point) {
    const auto distance = [&point](const Capital& c) {
        // The cosine is taken at the mean of the two latitudes: near 60 degrees north, a degree of
        // longitude counts half as much as one of latitude. The result is a squared length in
        // degrees, enough for comparing.
        const double dx = (c.lon - point.x) * std::cos((c.lat + point.y) / 2 * std::numbers::pi / 180);
        const double dy = c.lat - point.y;
        return dx * dx + dy * dy;
    };
    const auto all = capitals();
    // min_element returns the end for an empty range, so the table must hold at least one capital.
    // On a tie the earlier entry wins.
    return *std::min_element(all.begin(), all.end(), [&](const Capital& a, const Capital& b) {
        return distance(a) < distance(b);
    });
}

// An empty needle is found in any text, so the caller has to rule it out first.
bool containsFolded(const std::string& haystack, const std::string& needle) {
    const QString h = QString::fromUtf8(haystack.c_str());
    return h.contains(QString::fromUtf8(needle.c_str()), Qt::CaseInsensitive);
}

}  // namespace

// Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all 0x80 or above
// and can't be mistaken for markup. Apostrophes stay as they are, so attributes holding the result
// must use double quotes.
std::string escapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// Gives the shortest digits that read back as the same double, whatever the locale: 139.4 stays
// "139.4", with a point and never a comma.
std::string number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Adds a quarter of the view on each side, so the data is 1.5 times as wide and as high: 130 to
// 140 degrees becomes 127.5 to 142.5. The margin gives a viewer something to show when the map is
// moved a little.
Box dataArea(const Box& view) {
    const double dx = (view.east - view.west) / 4.0;
    const double dy = (view.north - view.south) / 4.0;
    return Box{view.west - dx, view.south - dy, view.east + dx, view.north + dy};
}

LocalGrid::LocalGrid(const Box& area, int width, int height)
    : m_area(area), m_width(width), m_height(height) {}

// Keeps the view's density of points over the larger area: a view of 10 degrees on 400 pixels,
// with an area of 15 degrees, gets the points of 600 pixels. The minimum of 1 keeps the local area
// from collapsing to nothing.
LocalGrid LocalGrid::forView(const View& view, const Box& area) {
    const double perDegreeX = view.width * kPointsPerPixel / (view.box.east - view.box.west);
    const double perDegreeY = view.height * kPointsPerPixel / (view.box.north - view.box.south);
    return LocalGrid(
        area, std::max(1, static_cast<int>(std::lround((area.east - area.west) * perDegreeX))),
        std::max(1, static_cast<int>(std::lround((area.north - area.south) * perDegreeY))));
}

// Maps the west edge to 0 and the east edge to the grid's width, to the nearest point. Longitudes
// outside the area are not clamped and give negative or larger values. The area must have a width,
// as it is the divisor.
int LocalGrid::x(double lon) const {
    return static_cast<int>(
        std::lround((lon - m_area.west) / (m_area.east - m_area.west) * m_width));
}

// Measured from the north edge, because y grows downwards in SVG while latitude grows upwards.
int LocalGrid::y(double lat) const {
    return static_cast<int>(
        std::lround((m_area.north - lat) / (m_area.north - m_area.south) * m_height));
}

// Ties local points to degrees by pairing corners. The bottom left is (0, height), not (0, 0),
// since local y grows downwards; it matches the area's south-west corner.
std::string LocalGrid::translation() const {
    return "<translation style=\"diagonal\">\n<localarea>" + corner("bl", 0, m_height) +
           corner("tr", m_width, 0) + "</localarea>\n" + area("globalarea", m_area) +
           "</translation>\n";
}

// Returns the contents of the dataset element without its tags, because archiveEntries still adds
// the graphics element inside them. Name, comment and message are escaped here, so callers pass
// plain text; escaping it earlier would show entities to the user.
std::string datasetElements(const std::string& name, const std::string& comment, const View& view,
                            const Box& data, const LocalGrid& grid,
                            const std::optional<std::string>& message) {
    std::string out;
    out += "<name>" + escapeXml(name) + "</name>\n";
    out += "<comment>" + escapeXml(comment) + "</comment>\n";
    out += "<copyright>" + std::string(kCopyright) + "</copyright>\n";
    if (message) {
        out += "<message>" + escapeXml(*message) + "</message>\n";
    }
    out += "<unit>D/WGS84</unit>\n<requestmethod>GET</requestmethod>\n";
    out += area("requestarea", view.box);
    out += area("dataarea", data);
    out += grid.translation();
    out +=
        "<deviationctrl>\n<zoomin threshold=\"2.0\" behavior=\"replace\"/>\n"
        "<zoomout threshold=\"0.9\" behavior=\"replace\"/>\n"
        "<decentering threshold=\"1.2\" behavior=\"replace\"/>\n</deviationctrl>\n";
    return out;
}

// Puts the drawing inside the document, after the ovsl part. The picture and images of a
// MapDocument are not written here, so a raster document, or one whose marks are images, needs
// archiveEntries.
std::string singleDocument(const MapDocument& document) {
    std::string text = kDeclaration;
    text += "<ovsd>\n<ovsl>\n<dataset>\n" + document.dataset + "</dataset>\n" + document.blocks +
            "</ovsl>\n";
    text += document.drawing;
    text += "</ovsd>\n";
    return toShiftJis(text);
}

std::vector<ZipEntry> archiveEntries(const MapDocument& document, const std::string& base) {
    std::vector<ZipEntry> entries;
    const bool raster = document.graphicsType != "svg";
    // The process document links to the graphics by this name, so the entry below must use the
    // same string. For base "MAP" and type "svg" the entries are MAP.XML and MAP.SVG; a raster
    // type other than "jpeg" gets .GIF.
    const std::string target = base + (document.graphicsType == "jpeg" ? ".JPG"
                                       : raster                        ? ".GIF"
                                                                       : ".SVG");
    std::string process = kDeclaration;
    process += "<ovsl>\n<dataset>\n" + document.dataset + "<graphics type=\"" +
               document.graphicsType + "\" xlink:href=\"" + target + "\"/>\n</dataset>\n" +
               document.blocks + "</ovsl>\n";
    entries.push_back(ZipEntry{base + ".XML", toShiftJis(process)});
    if (raster) {
        entries.push_back(ZipEntry{target, document.picture, false});
    } else {
        // The drawing is a file of its own here, so it needs its own declaration and encoding.
        // Pictures are binary and must not pass through toShiftJis.
        entries.push_back(ZipEntry{target, toShiftJis(kDeclaration + document.drawing)});
    }
    entries.insert(entries.end(), document.images.begin(), document.images.end());
    return entries;
}

// Draws one kind of feature as polylines in a single styled group. The shapes are cut to the
// widened area, not the view, so the margin is filled too.
MapDocument featureDocument(const Geography& geography, FeatureKind kind, const View& view,
                            Theme theme) {
    const Box data = dataArea(view.box);
    const LocalGrid grid = LocalGrid::forView(view, data);
    const KindText text = kindText(kind);
    MapDocument doc;
    doc.dataset = datasetElements(text.name, text.comment, view, data, grid);
    std::string& svg = doc.drawing;
    svg = "<svg>\n<g id=\"" + std::string(featureName(kind)) + "\" style=\"" +
          kindStyle(kind, theme) + "\">\n";
    for (const Shape& shape : geography.cut(kind, data, halfPixel(view))) {
        svg += "<polyline points=\"";
        appendPoints(svg, shape, grid);
        svg += "\"/>\n";
    }
    svg += "</g>\n</svg>\n";
    return doc;
}

// Works in a fixed order: the search and the nearest capital come first because their answer is
// the message in the dataset, then the forms with their current values, then the symbols and
// labels.
MapDocument capitalsDocument(const View& view, Theme theme, const CapitalOptions& options) {
    const Box data = dataArea(view.box);
    const LocalGrid grid = LocalGrid::forView(view, data);
    // The symbol's radius is in pixels; the label's offset from its
    // capital in local points.
    constexpr int radius = 3;
    constexpr int offset = static_cast<int>(2 * radius * LocalGrid::kPointsPerPixel);

    // Points into the table behind capitals(). The labels are later matched by address, so each
    // call must view the same storage; a copied Capital would not be found.
    std::vector<const Capital*> found;
    // An empty keyword counts as no search; it would otherwise match every capital.
    const bool searched = options.keyword && !options.keyword->empty();
    if (searched) {
        for (const Capital& c : capitals()) {
            if (containsFolded(c.city, *options.keyword) ||
                containsFolded(c.prefecture, *options.keyword) ||
                containsFolded(c.romaji, *options.keyword)) {
                found.push_back(&c);
            }
        }
    }
    std::optional<std::string> message;
    if (searched) {
        if (found.empty()) {
            message = "「" + *options.keyword + "」に当たる県庁所在地はありません。";
        } else {
            message = "「" + *options.keyword + "」: " + std::to_string(found.size()) + "件 (";
            for (std::size_t i = 0; i < found.size(); ++i) {
                *message +=
                    (i ? "、" : "") + std::string(found[i]->city) + "・" + found[i]->prefecture;
            }
            *message += ")";
        }
    }
    // A point's answer replaces the message of a search, but the capitals the search found are
    // still highlighted below.
    if (options.point && !options.point->empty()) {
        if (const auto point = parsePoint(*options.point)) {
            const Capital& c = nearestCapital(*point);
            message = "(" + *options.point + ") に最も近い県庁所在地: " + c.city + "・" +
                      c.prefecture;
        } else {
            message = "位置「" + *options.point + "」を経度,緯度として読めません。";
        }
    }

    MapDocument doc;
    doc.dataset = datasetElements("県庁所在地", "都道府県庁の所在地", view, data, grid, message);
    // The values repeat the options of this request, so the form shows the state the map was drawn
    // with; the defaults stay fixed.
    doc.blocks =
        "<param name=\"display\" guititle=\"表示設定\">\n"
        "<choice name=\"names\" guititle=\"地名の表記\" num=\"1\"><default>kanji</default>"
        "<value>" +
        std::string(options.romaji ? "romaji" : "kanji") +
        "</value>"
        "<item guititle=\"漢字\">kanji</item><item guititle=\"ローマ字\">romaji</item></choice>\n"
        "<boolean name=\"marks\" guititle=\"記号を表示\" num=\"2\"><default>true</default>"
        "<value>" +
        std::string(options.marks ? "true" : "false") + "</value></boolean>\n</param>\n";
    doc.blocks +=
        "<query name=\"search\" guititle=\"県庁所在地の検索\">\n"
        "<text name=\"keyword\" guititle=\"名前\" num=\"1\"><length>20</length>";
    // The user's text is echoed into the markup and so must be escaped. A keyword that was given
    // but is empty still writes an empty value.
    if (options.keyword) {
        doc.blocks += "<value>" + escapeXml(*options.keyword) + "</value>";
    }
    doc.blocks += "</text>\n</query>\n";
    doc.blocks +=
        "<query name=\"near\" guititle=\"最寄りの県庁所在地\">\n"
        "<position name=\"point\" guititle=\"位置 (経度,緯度)\" num=\"1\">";
    if (options.point) doc.blocks += "<value>" + escapeXml(*options.point) + "</value>";
    doc.blocks += "</position>\n</query>\n";

    const bool day = theme == Theme::Day;
    std::string& svg = doc.drawing;
    svg = "<svg>\n<defs>\n<symbol id=\"capital\" style=\"stroke:#000000;fill:#d03030\">";
    if (options.imageMarks) {
        // The name must match the entry added on the next line, since archiveEntries adds that
        // entry under its own name, next to the drawing.
        svg += "<image xlink:href=\"CAPITAL.GIF\"/>";
        doc.images.push_back(ZipEntry{"CAPITAL.GIF", capitalMarkGif(), false});
    } else {
        svg += "<circle cx=\"0\" cy=\"0\" r=\"" + std::to_string(radius) + "\"/>";
    }
    svg += "</symbol>\n</defs>\n";
    svg += std::string("<g id=\"capitals\" style=\"") + (day ? "fill:#202020" : "fill:#f0f0f0") +
           ";font-size:12\">\n";
    // Labels of found capitals are gathered apart and written after the others, so they are drawn
    // on top, in their own larger red style.
    std::string highlighted;
    for (const Capital& c : capitals()) {
        // Compares with the widened area, edges included, so capitals in the margin around the
        // view are drawn as well.
        if (c.lon < data.west || c.lon > data.east || c.lat < data.south || c.lat > data.north) {
            continue;
        }
        const int x = grid.x(c.lon);
        const int y = grid.y(c.lat);
        if (options.marks) {
            svg += "<use x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                   "\" xlink:href=\"#capital\"/>\n";
        }
        // The label starts to the right of the mark and half that distance below its centre. The
        // names go in unescaped, so the table must not hold markup characters.
        const std::string label = "<text x=\"" + std::to_string(x + offset) + "\" y=\"" +
                                  std::to_string(y + offset / 2) + "\">" +
                                  (options.romaji ? c.romaji : c.city) + "</text>\n";
        if (std::find(found.begin(), found.end(), &c) != found.end()) {
            highlighted += label;
        } else {
            svg += label;
        }
    }
    svg += "</g>\n";
    if (!highlighted.empty()) {
        svg += "<g id=\"found\" style=\"fill:#d00000;font-size:16\">\n" + highlighted + "</g>\n";
    }
    svg += "</svg>\n";
    return doc;
}

MapDocument landSeaDocument(const Geography& geography, const View& view, Theme theme,
                            const std::string& format) {
    const Box data = dataArea(view.box);
    // Used for its size alone: dividing by the points per pixel turns it back into canvas pixels,
    // so a view 400 pixels wide gives a picture 600 wide.
    const LocalGrid grid = LocalGrid::forView(view, data);
    // The picture has one pixel per canvas pixel; the document's grid is
    // the picture's pixels.
    const int width =
        std::max(1, static_cast<int>(std::lround(grid.width() / LocalGrid::kPointsPerPixel)));
    const int height =
        std::max(1, static_cast<int>(std::lround(grid.height() / LocalGrid::kPointsPerPixel)));
    const bool day = theme == Theme::Day;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(day ? QColor(0xa9, 0xcd, 0xe8) : QColor(0x10, 0x1c, 0x2c));
    {
        // The block ends the painter before the image is converted or encoded; a painter should
        // not be active on an image that is being read.
        QPainter painter(&image);
        const bool gif = format == "gif";
        // Smoothed edges would add many blended colours, and a GIF palette holds at most 256.
        painter.setRenderHint(QPainter::Antialiasing, !gif);
        auto toPixel = [&](const LonLat& p) {
            return QPointF((p.x - data.west) / (data.east - data.west) * width,
                           (data.north - p.y) / (data.north - data.south) * height);
        };
        // Half a pixel of the picture in degrees, the same measure as halfPixel but taken over the
        // widened area.
        const LonLat step{(data.east - data.west) / width * 0.5,
                          (data.north - data.south) / height * 0.5};
        // Puts the shapes of one kind into a single path, so the odd-even rule works across them:
        // a ring inside another ring leaves a hole.
        auto fill = [&](FeatureKind kind, const QColor& colour) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            for (const Shape& shape : geography.cut(kind, data, step)) {
                if (shape.empty()) continue;
                path.moveTo(toPixel(shape.front()));
                for (std::size_t i = 1; i < shape.size(); ++i) path.lineTo(toPixel(shape[i]));
                path.closeSubpath();
            }
            painter.fillPath(path, colour);
        };
        const QColor land = day ? QColor(0xe6, 0xdf, 0xc4) : QColor(0x34, 0x3a, 0x30);
        // The order matters: lakes are painted last, in the colour of the sea, over the land that
        // surrounds them.
        fill(FeatureKind::Coast, land);
        fill(FeatureKind::Islands, land);
        fill(FeatureKind::Lakes, day ? QColor(0xa9, 0xcd, 0xe8) : QColor(0x10, 0x1c, 0x2c));
        // A graticule of about ten lines across.
        double spacing = 1.0;
        // Takes the first spacing that gives at most 12 steps across: for 20 degrees, 1 gives 20
        // steps and 2 gives 10, so 2 is used. If none fits, the last one, 30, remains. The same
        // spacing serves the latitudes.
        for (double s : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0}) {
            if ((data.east - data.west) / s <= 12.0) {
                spacing = s;
                break;
            }
            spacing = s;
        }
        painter.setPen(QPen(day ? QColor(0x80, 0x9c, 0xb4) : QColor(0x40, 0x50, 0x60), 1));
        // Starts at the first multiple of the spacing inside the area, so the lines fall on round
        // degrees: from 127.5 with spacing 2, ceil(63.75) is 64 and the first line is at 128.
        for (double lon = std::ceil(data.west / spacing) * spacing; lon <= data.east;
             lon += spacing) {
            const QPointF p = toPixel(LonLat{lon, data.north});
            painter.drawLine(QPointF(p.x(), 0), QPointF(p.x(), height));
        }
        for (double lat = std::ceil(data.south / spacing) * spacing; lat <= data.north;
             lat += spacing) {
            const QPointF p = toPixel(LonLat{data.west, lat});
            painter.drawLine(QPointF(0, p.y()), QPointF(width, p.y()));
        }
    }

    MapDocument doc;
    doc.dataset =
        datasetElements("陸と海", "陸と海の絵", view, data, LocalGrid(data, width, height));
    if (format == "gif") {
        // ThresholdDither picks the closest palette colour without scattering dots, which keeps
        // the flat areas flat.
        const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        std::vector<std::uint32_t> palette;
        // Drops the alpha byte and leaves 0xRRGGBB, the form capitalMarkGif also hands to
        // writeGif.
        for (QRgb c : indexed.colorTable()) palette.push_back(c & 0xffffff);
        std::vector<std::uint8_t> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // Qt pads the rows of an image to multiples of four bytes, so they are copied one by one,
        // without the padding.
        for (int y = 0; y < height; ++y) {
            const uchar* line = indexed.constScanLine(y);
            pixels.insert(pixels.end(), line, line + width);
        }
        doc.graphicsType = "gif";
        doc.picture = writeGif(width, height, pixels, palette);
    } else {
        // A format other than "gif" ends up here as JPEG.
        doc.graphicsType = "jpeg";
        doc.picture = writeJpeg(image);
    }
    return doc;
}

// Draws a frame for each region that links back to the server with that region as the requested
// area. The target must have no query of its own, because "?bl=" is appended to it.
MapDocument linksDocument(const View& view, Theme theme, const std::string& target) {
    struct Region {
        const char* name;
        Box box;
    };
    // The numbers of a box are west, south, east, north, in degrees.
    static constexpr Region kRegions[] = {
        {"北海道", {139.4, 41.3, 145.9, 45.6}},
        {"四国", {132.0, 32.7, 134.8, 34.5}},
        {"九州", {129.5, 30.9, 132.1, 34.0}},
    };
    const Box data = dataArea(view.box);
    const LocalGrid grid = LocalGrid::forView(view, data);
    const bool day = theme == Theme::Day;
    MapDocument doc;
    doc.dataset =
        datasetElements("地方へのリンク", "枠をクリックするとその地方の地図へ", view, data, grid);
    std::string& svg = doc.drawing;
    svg = "<svg>\n";
    std::string labels;
    for (const Region& r : kRegions) {
        const int west = grid.x(r.box.west);
        const int east = grid.x(r.box.east);
        const int north = grid.y(r.box.north);
        const int south = grid.y(r.box.south);
        // For the first region this gives "?bl=139.4,41.3&tr=145.9,45.6&unit=D/WGS84" after the
        // target. The ampersands become entities when it is written into the attribute.
        const std::string href = target + "?bl=" + number(r.box.west) + "," + number(r.box.south) +
                                 "&tr=" + number(r.box.east) + "," + number(r.box.north) +
                                 "&unit=D/WGS84";
        // The link's area is made of its shapes' vertices: the box alone,
        // so that the name (drawn above it) leaves no hole in it.
        svg += "<g xlink:href=\"" + escapeXml(href) + "\" style=\"" +
               (day ? "stroke:#d00000" : "stroke:#ff6060") + ";fill:none;stroke-width:2\">\n";
        // Five points: the north-west corner is repeated at the end, as a polyline does not close
        // itself.
        svg += "<polyline points=\"" + std::to_string(west) + "," + std::to_string(north) + " " +
               std::to_string(east) + "," + std::to_string(north) + " " + std::to_string(east) +
               "," + std::to_string(south) + " " + std::to_string(west) + "," +
               std::to_string(south) + " " + std::to_string(west) + "," + std::to_string(north) +
               "\"/>\n</g>\n";
        // Names are collected here and written after the frames, in a group without a link. They
        // sit 40 local points above the frame's north edge.
        labels += "<text x=\"" + std::to_string(west) + "\" y=\"" + std::to_string(north - 40) +
                  "\">" + r.name + "</text>\n";
    }
    svg += std::string("<g style=\"") + (day ? "fill:#d00000" : "fill:#ff6060") +
           ";font-size:12\">\n" + labels + "</g>\n</svg>\n";
    return doc;
}

// Draws a red disc with a black rim on white by comparing squared distances from the centre pixel,
// (4, 4). Up to 9, a radius of 3, is palette entry 2; up to 16, a radius of 4, is entry 1; the
// rest is 0. A pixel 3 across and 1 down has 10 and belongs to the rim. The red disc has the
// radius and colour of the SVG circle it replaces in capitalsDocument.
std::string capitalMarkGif() {
    constexpr int kSide = 9;
    std::vector<std::uint8_t> pixels(kSide * kSide, 0);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int dx = x - kSide / 2;
            const int dy = y - kSide / 2;
            const int d = dx * dx + dy * dy;
            pixels[static_cast<std::size_t>(y * kSide + x)] = d <= 9 ? 2 : d <= 16 ? 1 : 0;
        }
    }
    return writeGif(kSide, kSide, pixels, {0xffffff, 0x000000, 0xd03030}, 0);
}

}  // namespace mapserver

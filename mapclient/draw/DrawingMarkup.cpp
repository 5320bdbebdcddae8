/*
 * Turns finished shapes and a layer's records into map document text by joining strings, with no
 * parser or document tree behind it. The shape builders each return one element; the caller puts
 * these into fragments, and saveSVG wraps the fragments into groups inside one drawing document.
 * saveXML separately describes the layer the drawing belongs to, from its document record and
 * transform record. The results are still Unicode text, so encoding them into bytes is left to the
 * caller, who must match the encoding that declaration names.
 */
#include "draw/DrawingMarkup.h"

#include "render/DatasetData.h"
#include "render/DrawingStyle.h"
#include "render/LayerDataList.h"
#include "render/MRLInformation.h"
#include "util/Numbers.h"

namespace drawmarkup {

namespace {

QString hexOf(const std::optional<QColor>& color) {
    return QString::fromStdString(DrawingStyle::toColorHexString(color).value_or(std::string()));
}

QString number(double v) {
    return QString::fromStdString(mcutil::toDecimalString(v));
}

QString u16(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// Corners are written horizontal value first: left then bottom here, right then top in topRight.
QString bottomLeft(const QString& indent, const Coordinates& area) {
    return indent + "<bl>" + number(area.L) + "," + number(area.B) + "</bl>";
}

QString topRight(const QString& indent, const Coordinates& area) {
    return indent + "<tr>" + number(area.R) + "," + number(area.T) + "</tr>";
}

// Both places are filled by a single arg call, so a "%1" or "%2" inside value stays as text; two
// chained calls would replace it. The value goes in unchanged.
QString attribute(const char* name, const QString& value) {
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value);
}

}  // namespace

// A separator is added only when some text precedes it, so a missing part leaves no stray "; ". A
// red outline without fill at width 2 gives "stroke:#ff0000; stroke-width:2"; width 0 drops the
// last part.
QString getStyle(const std::optional<QColor>& outline, const std::optional<QColor>& fill,
                 int width) {
    QString style;
    if (outline) style += "stroke:#" + hexOf(outline);
    if (fill) {
        if (!style.isEmpty()) style += "; ";
        style += "fill:#" + hexOf(fill);
    }
    if (width > 0) {
        if (!style.isEmpty()) style += "; ";
        style += "stroke-width:" + QString::number(width);
    }
    return style;
}

// Call this once, on the raw address: an ampersand that already begins an escape is escaped again.
QString escapeLink(const QString& address) {
    QString escaped = address.trimmed();
    escaped.replace('&', QLatin1String("&amp;"));
    return escaped;
}

// The points (1,2) and (3,4) give "1,2 3,4 " with the blank at the end. An empty polygon gives an
// empty string.
QString openPoints(const Polygon& polygon) {
    QString points;
    for (int i = 0; i < polygon.npoints; ++i) {
        points +=
            QString::number(polygon.xpoints[i]) + "," + QString::number(polygon.ypoints[i]) + " ";
    }
    return points;
}

// The same two points give "1,2 3,4" here. The first point is not repeated at the end, so a ring
// that must return to its start needs that point in the polygon already.
QString ringPoints(const Polygon& polygon) {
    QString points;
    for (int i = 0; i < polygon.npoints; ++i) {
        if (i > 0) points += ' ';
        points += QString::number(polygon.xpoints[i]) + "," + QString::number(polygon.ypoints[i]);
    }
    return points;
}

QString polyline(const QString& points, const QString& style) {
    QString f = "<polyline" + attribute("points", points);
    if (!style.isEmpty()) f += attribute("style", style);
    return f + " />";
}

QString circle(int cx, int cy, int r, const QString& style) {
    QString f = "<circle" + attribute("cx", QString::number(cx)) +
                attribute("cy", QString::number(cy)) + attribute("r", QString::number(r));
    if (!style.isEmpty()) f += attribute("style", style);
    return f + " />";
}

QString text(int x, int y, const QString& style, const QString& content) {
    QString f = "<text" + attribute("x", QString::number(x)) + attribute("y", QString::number(y));
    if (!style.isEmpty()) f += attribute("style", style);
    return f + " >" + content + "</text>";
}

// Reads the points first to first + 3 without a range check, so the polygon must hold at least
// first + 4 points. With first = 3 it takes points 3 to 6, where point 3 is also the end of the
// segment that began at 0.
QString path(const Polygon& p, int first, const QString& style) {
    const auto at = [&](int i) {
        return QString::number(p.xpoints[first + i]) + " " + QString::number(p.ypoints[first + i]);
    };
    QString f =
        "<path" + attribute("d", "m " + at(0) + " c " + at(1) + " " + at(2) + " " + at(3) + " z");
    if (!style.isEmpty()) f += attribute("style", style);
    return f + " />";
}

QString saveXML(const QString& indent, const MRLInformation& mrl, const LayerDataList& layer,
                const Coordinates& requestArea, const QString& ls) {
    // The layer must have a process list with a dataset, as both are followed without a check. The
    // references stay valid only while the caller keeps the layer locked.
    const DatasetData& d = *layer.procList->dataset;
    const GraphicsData& g = d.graphicsData;
    const TranslationCoordinates& t = d.TransCoord;
    const QString crlf = "\r\n";
    QString out;
    const auto line = [&](const QString& text, const QString& end) { out += indent + text + end; };
    line("<ovsl>", crlf);
    line("  <dataset>", crlf);
    line("    <name>" + u16(d.Name) + "</name>", ls);
    line("    <comment>" + u16(d.Comment) + "</comment>", ls);
    line("    <graphics" + attribute("type", u16(g.str_type)) + attribute("xml:link", u16(g.Link)) +
             attribute("href", u16(g.Href)) + " />",
         ls);
    line("    <unit>" + u16(mrl.UNIT_TYPE_STRING) + "/" + u16(mrl.UNIT_POINT_STRING) + "</unit>",
         ls);
    line("    <dataarea>", ls);
    line(bottomLeft("      ", t.GlobalAreaCoord), ls);
    line(topRight("      ", t.GlobalAreaCoord), ls);
    line("    </dataarea>", ls);
    line("    <requestarea>", ls);
    line(bottomLeft("      ", requestArea), ls);
    line(topRight("      ", requestArea), ls);
    line("    </requestarea>", ls);
    // A matrix transform is written as its six coefficients. Any other type is written as a pair
    // of areas, local and global, and the global one repeats the data area above.
    if (t.TYPE_TRANSLATION == Translation::TYPE_TRANSLATION_MATRIX) {
        const MatrixParameter& m = t.MatrixParam;
        line("    <translation" + attribute("style", "matrix") + " >", ls);
        line("      <a>" + number(m.a) + "</a>", ls);
        line("      <b>" + number(m.b) + "</b>", ls);
        line("      <c>" + number(m.c) + "</c>", ls);
        line("      <d>" + number(m.d) + "</d>", ls);
        line("      <e>" + number(m.e) + "</e>", ls);
        line("      <f>" + number(m.f) + "</f>", ls);
    } else {
        line("    <translation" + attribute("style", "diagonal") + ">", ls);
        line("      <localarea>", ls);
        line(bottomLeft("        ", t.LocalAreaCoord), ls);
        line(topRight("        ", t.LocalAreaCoord), ls);
        line("      </localarea>", ls);
        line("      <globalarea>", ls);
        line(bottomLeft("        ", t.GlobalAreaCoord), ls);
        line(topRight("        ", t.GlobalAreaCoord), ls);
        line("      </globalarea>", ls);
    }
    line("    </translation>", ls);
    line("  </dataset>", ls);
    line("</ovsl>", ls);
    return out;
}

QString saveSVG(const QString& indent, const std::vector<Fragment>& fragments,
                bool withDefaultStyle, const Dimension& size, const QString& ls) {
    QString out;
    const auto line = [&](const QString& text) { out += indent + text + ls; };
    // Tells whether the default group is open now. Both helpers below test it, so they may be
    // called at any point: neighbouring plain fragments share one group, and no closing line is
    // written without its opening line. A plain, a linked and a plain fragment give three groups
    // in that order, the first and last with the default style.
    bool open = false;
    const auto openDefault = [&] {
        if (!withDefaultStyle || open) return;
        line("  <g" + attribute("style", "stroke:black;fill:none;font-size:10") + ">");
        open = true;
    };
    const auto closeDefault = [&] {
        if (!open) return;
        line("  </g>");
        open = false;
    };
    line("<svg" + attribute("width", QString::number(size.width) + "px") +
         attribute("height", QString::number(size.height) + "px") + ">");
    // The loop does not run for an empty drawing, so the group is opened here and closed after the
    // loop.
    if (fragments.empty()) openDefault();
    for (const Fragment& f : fragments) {
        if (f.link) {
            // Groups are never nested: the builder would build the shapes of
            // an inner group twice, once without its link.
            closeDefault();
            // The link is already escaped in the fragment; escaping it here would do so twice.
            line("  <g" + attribute("xlink:href", *f.link) + " >");
            line("    " + indent + f.markup);
            line("  </g>");
        } else {
            openDefault();
            line("    " + indent + f.markup);
        }
    }
    // Ends the group left open by a last plain fragment; does nothing after a linked one.
    closeDefault();
    line("</svg>");
    return out;
}

// This only names the encoding. The text itself must be turned into Shift_JIS when it is written
// as bytes.
QString declaration(const QString& ls) {
    return "<?xml" + attribute("version", "1.0") + attribute("encoding", "shift_jis") + "?>" + ls;
}

}  // namespace drawmarkup

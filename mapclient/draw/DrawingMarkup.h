#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "trans/Coordinates.h"
#include "trans/Geometry.h"

class LayerDataList;
class MRLInformation;

// The map document markup that the user drawing is exported as: the style
// text, one fragment per shape, the dataset description and the drawing
// document. Pure text builders: they hold no state and take no lock; the
// caller holds the layer lock while a layer is read.
namespace drawmarkup {

// One fragment of a drawing document. A linked fragment stands in a group
// of its own that carries the link, so that the builder, which takes a
// shape's link from its group, reads the shape back as an area of that link.
struct Fragment {
    QString markup;
    // The link target, already escaped for an attribute value; none for a
    // plain shape.
    std::optional<QString> link;
};

// "stroke:#rrggbb", "fill:#rrggbb" and "stroke-width:W", each present only
// when given (a width only above 0), joined by "; ". Empty for none of them.
QString getStyle(const std::optional<QColor>& outline, const std::optional<QColor>& fill,
                 int width);

// A link target written as an attribute value: trimmed, every "&" as "&amp;".
QString escapeLink(const QString& address);

// The points of an open polyline, every point followed by a blank; those of
// a closed ring, separated by blanks with none at the end.
QString openPoints(const Polygon& polygon);
QString ringPoints(const Polygon& polygon);

// The shape fragments; a style attribute is left out for an empty style.
QString polyline(const QString& points, const QString& style);
QString circle(int cx, int cy, int r, const QString& style);
QString text(int x, int y, const QString& style, const QString& content);
// One curve segment from the four control points p[0] to p[3].
QString path(const Polygon& p, int first, const QString& style);

// The dataset description of layer (its document record and transform
// record), with the MRL's unit and the given request area. Every line
// starts with indent; the first two end with CR LF, the others with ls.
QString saveXML(const QString& indent, const MRLInformation& mrl, const LayerDataList& layer,
                const Coordinates& requestArea, const QString& ls);

// The drawing document of the fragments at the display size size. With the
// default style the plain fragments stand in the group
// "stroke:black;fill:none;font-size:10" (an empty drawing still has it); a
// linked fragment closes that group and stands in a group of its own. Every
// line starts with indent and ends with ls; a fragment's line is indent,
// four blanks, indent and the fragment.
QString saveSVG(const QString& indent, const std::vector<Fragment>& fragments,
                bool withDefaultStyle, const Dimension& size, const QString& ls);

// The declaration line, ended by ls.
QString declaration(const QString& ls);

}  // namespace drawmarkup

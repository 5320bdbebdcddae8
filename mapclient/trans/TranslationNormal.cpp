/*
 * Maps points between canvas pixels, map units and a document's grid, with a separate scale and
 * offset for each axis. The display and view rectangles link pixels to map units; the two map
 * rectangles or the matrix, as the type selects, link map units to the grid. Pixel-to-grid
 * mappings chain both links through global coordinates, and the view-area methods for shifts and
 * display rectangles reuse the first link. Edge differences serve as divisors, so the rectangles
 * in use must be set and have a non-zero extent before a point is mapped.
 */
#include "trans/TranslationNormal.h"

#include "util/Numbers.h"

// The formulas below keep the exact order of operations of the reference
// arithmetic (scale and offset first, then scale * value + offset), so that
// results agree to the last bit; do not simplify them algebraically.

UTDoublePoint TranslationNormal::change_DisplayPointToGlobalCoord(int x, int y) const {
    // Example: a view from 100 to 300 on a canvas 400 wide gives sx = 0.5 and ox = 100, so pixel
    // 200 maps to 200. With D.T = 0 below D.B in value, sy comes out negative for a view with T
    // above B, which turns the y axis over.
    const Coordinates& V = view_global;
    const Coordinates& D = disp;
    const double sx = (V.R - V.L) / (D.R - D.L);
    const double ox = (V.L * D.R - V.R * D.L) / (D.R - D.L);
    const double sy = (V.T - V.B) / (D.T - D.B);
    const double oy = (V.B * D.T - V.T * D.B) / (D.T - D.B);
    return {sx * static_cast<double>(x) + ox, sy * static_cast<double>(y) + oy};
}

UTDoublePoint TranslationNormal::change_GlobalCoordToDisplayPoint(double x, double y) const {
    const Coordinates& V = view_global;
    const Coordinates& D = disp;
    // The inverse of the mapping above: the same view and canvas give sx = 2 and ox = -200, so 200
    // maps back to pixel 200.
    const double sx = (D.R - D.L) / (V.R - V.L);
    const double ox = (V.R * D.L - V.L * D.R) / (V.R - V.L);
    const double sy = (D.T - D.B) / (V.T - V.B);
    const double oy = (V.T * D.B - V.B * D.T) / (V.T - V.B);
    return {sx * x + ox, sy * y + oy};
}

UTDoublePoint TranslationNormal::change_GlobalCoordToLocalPoint(double x, double y) const {
    if (TYPE_TRANSLATION == TYPE_TRANSLATION_DIAGONAL) {
        const Coordinates& G = map_global;
        const Coordinates& Lc = map_local;
        const double sx = (Lc.R - Lc.L) / (G.R - G.L);
        const double ox = (G.R * Lc.L - G.L * Lc.R) / (G.R - G.L);
        const double sy = (Lc.T - Lc.B) / (G.T - G.B);
        const double oy = (G.T * Lc.B - G.B * Lc.T) / (G.T - G.B);
        return {sx * x + ox, sy * y + oy};
    }
    if (TYPE_TRANSLATION == TYPE_TRANSLATION_MATRIX) {
        // Solves x' = a*x + e for x, so a and d must not be 0; with a = 2 and e = 10, 30 becomes
        // 10.
        return {(x - matrix.e) / matrix.a, (y - matrix.f) / matrix.d};
    }
    // With neither type set, every point goes to the origin; the opposite mapping does the same
    // through its zero coefficients.
    return {0.0, 0.0};
}

UTDoublePoint TranslationNormal::change_LocalPointToGlobalCoord(int x, int y) {
    double a = 0.0, e = 0.0, d = 0.0, f = 0.0;
    if (TYPE_TRANSLATION == TYPE_TRANSLATION_DIAGONAL) {
        const Coordinates& G = map_global;
        const Coordinates& Lc = map_local;
        // Example: a global range of 1000 to 2000 over a local range of 0 to 500 gives a = 2 and e
        // = 1000, so local 250 maps to 1500.
        a = (G.R - G.L) / (Lc.R - Lc.L);
        e = (Lc.R * G.L - Lc.L * G.R) / (Lc.R - Lc.L);
        d = (G.T - G.B) / (Lc.T - Lc.B);
        f = (Lc.T * G.B - Lc.B * G.T) / (Lc.T - Lc.B);
        // The diagonal transform keeps its equivalent scale and offset.
        matrix.a = a;
        // The former a, d, e and f are lost here, while b and c keep their values.
        matrix.e = e;
        matrix.d = d;
        matrix.f = f;
    } else if (TYPE_TRANSLATION == TYPE_TRANSLATION_MATRIX) {
        a = matrix.a;
        e = matrix.e;
        d = matrix.d;
        f = matrix.f;
    }
    return {a * static_cast<double>(x) + e, d * static_cast<double>(y) + f};
}

Point TranslationNormal::change_DisplayPointToLocalPoint(int x, int y) const {
    // The global point stays in double, so the fraction is dropped once, at the end.
    const UTDoublePoint g = change_DisplayPointToGlobalCoord(x, y);
    const UTDoublePoint l = change_GlobalCoordToLocalPoint(g.x, g.y);
    return {mcutil::toInt(l.x), mcutil::toInt(l.y)};
}

UTDoublePoint TranslationNormal::change_LocalPointToDisplayPoint(int x, int y) {
    const UTDoublePoint g = change_LocalPointToGlobalCoord(x, y);
    return change_GlobalCoordToDisplayPoint(g.x, g.y);
}

void TranslationNormal::getDisplayPoints(Polygon& polygon) {
    // Only the first npoints vertices are converted, so both arrays must hold at least that many.
    for (int i = 0; i < polygon.npoints; ++i) {
        const auto k = static_cast<size_t>(i);
        const UTDoublePoint p = change_LocalPointToDisplayPoint(polygon.xpoints[k], polygon.ypoints[k]);
        polygon.xpoints[k] = mcutil::toInt(p.x);
        polygon.ypoints[k] = mcutil::toInt(p.y);
    }
}

void TranslationNormal::getLocalPoints(Polygon& polygon) const {
    for (int i = 0; i < polygon.npoints; ++i) {
        const auto k = static_cast<size_t>(i);
        // Both directions truncate, so converting a polygon there and back need not restore its
        // vertices.
        const Point p = change_DisplayPointToLocalPoint(polygon.xpoints[k], polygon.ypoints[k]);
        polygon.xpoints[k] = p.x;
        polygon.ypoints[k] = p.y;
    }
}

Dimension TranslationNormal::getDisplaySize() const {
    // B minus T, because y grows downwards on the canvas.
    return {mcutil::toInt(disp.R - disp.L), mcutil::toInt(disp.B - disp.T)};
}

namespace {

// Widens c about its centre to the proportion k = height / width.
Coordinates widenTo(const Coordinates& c, double k) {
    // Example: an area 200 wide and 100 high has kc = 0.5. For k = 1 the width stays and the
    // height grows to 200; for k = 0.25 the height stays and the width grows to 400. An upright
    // area is thus never cropped.
    const double kc = (c.T - c.B) / (c.R - c.L);
    Coordinates out;
    if (k > kc) {
        out.L = c.L;
        out.R = c.R;
        const double h = ((out.R - out.L) / 2.0) * k;
        out.T = (c.T + c.B) / 2.0 + h;
        out.B = (c.T + c.B) / 2.0 - h;
    } else {
        out.T = c.T;
        out.B = c.B;
        const double w = ((out.T - out.B) / 2.0) * (1.0 / k);
        out.R = (c.L + c.R) / 2.0 + w;
        out.L = (c.L + c.R) / 2.0 - w;
    }
    return out;
}

}  // namespace

Coordinates TranslationNormal::getGlobalCoordAtDisplaySize(const Coordinates& c, const Dimension& s) const {
    // The casts matter: 300 / 400 in integers would be 0 instead of 0.75.
    return widenTo(c, static_cast<double>(s.height) / static_cast<double>(s.width));
}

Coordinates TranslationNormal::getGlobalCoordAtDisplaySize(const Coordinates& c, const Coordinates& d) const {
    // T - B is negative for a canvas rectangle, so the minus sign makes the proportion positive.
    return widenTo(c, -((d.T - d.B) / (d.R - d.L)));
}

Coordinates TranslationNormal::getViewArea(int p, int q) const {
    const Coordinates& V = view_global;
    // Divides in double so that 3 / 2 stays 1.5. At 2 / 1 a view from 100 to 300 shrinks to 150 to
    // 250; p must not be 0, as 1 / r is taken below.
    const double r = static_cast<double>(p) / static_cast<double>(q);
    const double cx = (V.L + V.R) / 2.0;
    const double cy = (V.B + V.T) / 2.0;
    const double hw = (V.R - V.L) / 2.0;
    const double hh = (V.T - V.B) / 2.0;
    return {cx - hw * (1.0 / r), cy - hh * (1.0 / r), cx + hw * (1.0 / r), cy + hh * (1.0 / r)};
}

Coordinates TranslationNormal::getViewArea(const Point& p) const {
    // Shifting by 100 pixels at 0.5 map units per pixel moves a view from 100 to 300 on to 150 to
    // 350.
    const UTDoublePoint lb = change_DisplayPointToGlobalCoord(mcutil::toInt(disp.L + p.x), mcutil::toInt(disp.B + p.y));
    const UTDoublePoint rt = change_DisplayPointToGlobalCoord(mcutil::toInt(disp.R + p.x), mcutil::toInt(disp.T + p.y));
    return {lb.x, lb.y, rt.x, rt.y};
}

Coordinates TranslationNormal::getViewArea(const Coordinates& r) const {
    // The edges are converted to whole pixels first, since the mapping takes integers.
    const UTDoublePoint lb = change_DisplayPointToGlobalCoord(mcutil::toInt(r.L), mcutil::toInt(r.B));
    const UTDoublePoint rt = change_DisplayPointToGlobalCoord(mcutil::toInt(r.R), mcutil::toInt(r.T));
    return {lb.x, lb.y, rt.x, rt.y};
}

// Reads t through the abstract getters and copies values, so t can be any kind of Translation and
// later changes to it do not reach this one.
void TranslationNormal::setTranslation(const Translation& t) {
    TYPE_TRANSLATION = t.getType();
    common.setCoordinates(t.getCommonCoordinates());
    disp.setCoordinates(t.getDisplayCoordinates());
    map_global.setCoordinates(t.getMapGlobalCoordinates());
    map_local.setCoordinates(t.getMapLocalCoordinates());
    view_global.setCoordinates(t.getViewCoordinates());
    matrix.setMatrixParameter(t.getMatrixParameter());
}

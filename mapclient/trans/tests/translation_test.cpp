/*
 * Checks the view transform with hand-computed numbers, from plain rectangles up to full
 * conversions. A layer's local points reach the canvas in two stages: the map rectangles or the
 * matrix, depending on the type, give global coordinates, and the view and display rectangles turn
 * those into pixels. The tests set up these parts on their own or together, many of them starting
 * from one canvas where a pixel is one global unit, so a wrong sign or offset shows directly in
 * the result. Later tests cover degenerate scales, zooming and shifting the view, and copying a
 * whole transform.
 */
#include "trans/Coordinates.h"
#include "trans/TranslationCoordinates.h"
#include "trans/TranslationNormal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A 400 x 300 canvas showing global L 0, B 0, R 400, T 300.
TranslationNormal canvas400x300() {
    // The display rectangle becomes L 0, B 300, R 400, T 0, so the x scale is 400 / 400 = 1 and
    // the y scale is (300 - 0) / (0 - 300) = -1: global y is 300 minus display y.
    TranslationNormal t;
    t.setDisplaySize(Dimension(400, 300));
    t.setViewCoordinates(Coordinates(0, 0, 400, 300));
    return t;
}

// Compares edge by edge with the small rounding tolerance of EXPECT_DOUBLE_EQ, for results that
// come out of divisions; the point conversions are compared exactly instead.
void expectCoords(const Coordinates& c, double l, double b, double r, double t) {
    EXPECT_DOUBLE_EQ(c.L, l);
    EXPECT_DOUBLE_EQ(c.B, b);
    EXPECT_DOUBLE_EQ(c.R, r);
    EXPECT_DOUBLE_EQ(c.T, t);
}

TEST(Coordinates, DefaultsWidthHeightAndDisplayRectangle) {
    Coordinates c;
    EXPECT_EQ(c, Coordinates(0, 0, 0, 0));
    c = Coordinates(10, 20, 4, 5);  // edges in any order
    // Both sizes are absolute differences: |4 - 10| = 6 and |5 - 20| = 15, although R is less than
    // L and T less than B.
    EXPECT_EQ(c.getWidth(), 6.0);
    EXPECT_EQ(c.getHeight(), 15.0);
    c.setDisplayCoordinates(Dimension(640, 480));
    EXPECT_EQ(c, Coordinates(0, 480, 640, 0));
    Coordinates d;
    d.setCoordinates(c);
    EXPECT_EQ(d, c);
}

TEST(TranslationNormal, DisplayAndGlobalOnACanvas) {
    // Each row is checked in both directions. Display (100, 200) is global (100, 300 - 200) =
    // (100, 100), and the canvas centre maps to the view centre.
    const TranslationNormal t = canvas400x300();
    const struct {
        int dx, dy;
        double gx, gy;
    } cases[] = {{0, 0, 0, 300}, {400, 300, 400, 0}, {100, 200, 100, 100}, {200, 150, 200, 150}};
    for (const auto& c : cases) {
        EXPECT_EQ(t.change_DisplayPointToGlobalCoord(c.dx, c.dy), UTDoublePoint(c.gx, c.gy));
        EXPECT_EQ(t.change_GlobalCoordToDisplayPoint(c.gx, c.gy), UTDoublePoint(c.dx, c.dy));
    }
    EXPECT_EQ(t.getDisplaySize(), Dimension(400, 300));
}

TEST(TranslationNormal, ConversionsKeepTheExactOrderOfOperations) {
    // A view whose scale is not representable: the offset formula
    // (V.L*D.R - V.R*D.L)/(D.R - D.L) and s*x + o must be evaluated as written.
    TranslationNormal t;
    t.setDisplaySize(Dimension(7, 3));
    t.setViewCoordinates(Coordinates(0.1, 0.2, 0.7, 0.9));
    // These expressions repeat the formula term by term, even the products with zero. The results
    // are compared with EXPECT_EQ, so an algebraically equal rearrangement in the conversion can
    // fail here by its last bit.
    const double sx = (0.7 - 0.1) / (7.0 - 0.0);
    const double ox = (0.1 * 7.0 - 0.7 * 0.0) / (7.0 - 0.0);
    // For y, B takes the place of L and T that of R. The display has T = 0 and B = 3, which makes
    // the divisor negative and turns the axis over.
    const double sy = (0.9 - 0.2) / (0.0 - 3.0);
    const double oy = (0.2 * 0.0 - 0.9 * 3.0) / (0.0 - 3.0);
    const UTDoublePoint g = t.change_DisplayPointToGlobalCoord(3, 1);
    EXPECT_EQ(g.x, sx * 3 + ox);
    EXPECT_EQ(g.y, sy * 1 + oy);
}

TEST(TranslationNormal, DiagonalTransformStoresItsMatrix) {
    TranslationNormal t = canvas400x300();
    t.setType(Translation::TYPE_TRANSLATION_DIAGONAL);
    t.setMapLocalCoordinates(Coordinates(0, 300, 400, 0));
    t.setMapGlobalCoordinates(Coordinates(1000, 2000, 1400, 2300));
    // A marker value: the conversion below writes its scales and offsets into the stored matrix
    // but has to leave this term alone.
    t.getMatrixParameter().b = 7;
    EXPECT_EQ(t.change_LocalPointToGlobalCoord(0, 0), UTDoublePoint(1000, 2300));
    // The x scale is (1400 - 1000) / (400 - 0) = 1 and the y scale (2300 - 2000) / (0 - 300) = -1;
    // local (0, 0) lies at global (1000, 2300), which gives the offsets. The 7 set above is still
    // there.
    EXPECT_EQ(t.getMatrixParameter(), MatrixParameter(1, 7, 0, -1, 1000, 2300));
    EXPECT_EQ(t.change_LocalPointToGlobalCoord(400, 300), UTDoublePoint(1400, 2000));
    EXPECT_EQ(t.change_GlobalCoordToLocalPoint(1100, 2200), UTDoublePoint(100, 100));
}

TEST(TranslationNormal, MatrixTransformIgnoresShearTerms) {
    TranslationNormal t;
    t.setType(Translation::TYPE_TRANSLATION_MATRIX);
    // With 99 and -99 taken into account the results would be far off. Without them x is 2 * 5 +
    // 10 = 20 and y is -2 * 5 + 50 = 40, and the way back is (20 - 10) / 2 = 5 and (40 - 50) / -2
    // = 5.
    t.setMatrixParameter(MatrixParameter(2, 99, -99, -2, 10, 50));
    EXPECT_EQ(t.change_LocalPointToGlobalCoord(5, 5), UTDoublePoint(20, 40));
    EXPECT_EQ(t.change_GlobalCoordToLocalPoint(20, 40), UTDoublePoint(5, 5));
}

TEST(TranslationNormal, UnknownTypeMapsEverythingToOrigin) {
    TranslationNormal t;
    t.setType(Translation::TYPE_UNKNOWN);
    // A usable matrix is set on purpose: the zeros below come from the type alone, and the matrix
    // must come through unchanged.
    t.setMatrixParameter(MatrixParameter(2, 0, 0, 2, 10, 10));
    EXPECT_EQ(t.change_LocalPointToGlobalCoord(5, 5), UTDoublePoint(0, 0));
    EXPECT_EQ(t.change_GlobalCoordToLocalPoint(5, 5), UTDoublePoint(0, 0));
    EXPECT_EQ(t.getMatrixParameter(), MatrixParameter(2, 0, 0, 2, 10, 10));
}

TEST(TranslationNormal, LocalDisplayRoundTripAndPolygons) {
    // Local grid 0..4000 x 0..3000 (y down) over the global view, 10 local points a pixel.
    TranslationNormal t = canvas400x300();
    t.setType(Translation::TYPE_TRANSLATION_DIAGONAL);
    t.setMapLocalCoordinates(Coordinates(0, 3000, 4000, 0));
    t.setMapGlobalCoordinates(Coordinates(0, 0, 400, 300));
    // Local x 1005 is global 100.5 and stays unrounded on the display. Local y 2000 is global 300
    // - 200 = 100, which is display y 300 - 100 = 200.
    EXPECT_EQ(t.change_LocalPointToDisplayPoint(1005, 2000), UTDoublePoint(100.5, 200));
    EXPECT_EQ(t.change_DisplayPointToLocalPoint(100, 200), Point(1000, 2000));

    // The polygon is converted in place. 3999 gives 399.9 and becomes 399, -15 gives -1.5 and
    // becomes -1, where rounding down would give -2, and 7 gives 0.7 and becomes 0.
    Polygon p({1005, 3999, -15}, {2000, 0, 7}, 3);
    t.getDisplayPoints(p);
    EXPECT_EQ(p.xpoints, (std::vector<int>{100, 399, -1}));  // truncated toward zero
    EXPECT_EQ(p.ypoints, (std::vector<int>{200, 0, 0}));
    // Starts from the truncated pixels, so the fractions are lost for good: 1005 comes back as
    // 1000 and 3999 as 3990.
    t.getLocalPoints(p);
    EXPECT_EQ(p.xpoints, (std::vector<int>{1000, 3990, -10}));
    EXPECT_EQ(p.ypoints, (std::vector<int>{2000, 0, 0}));
}

TEST(TranslationNormal, DegenerateInputsTruncateWithoutTrapping) {
    TranslationNormal t;  // zero-size canvas and view: NaN everywhere
    t.setType(Translation::TYPE_TRANSLATION_MATRIX);
    // The scale is 0 / 0, and the NaN it produces has to become 0 in the integer point. The double
    // conversion below keeps the NaN, which needs isnan because NaN compares unequal even to
    // itself.
    EXPECT_EQ(t.change_DisplayPointToLocalPoint(3, 4), Point(0, 0));
    EXPECT_TRUE(std::isnan(t.change_DisplayPointToGlobalCoord(3, 4).x));
    // A zero matrix scale gives infinity, which clamps.
    t.setMatrixParameter(MatrixParameter(0, 0, 0, 0, 0, 0));
    // Now the display step is finite, giving global (3, 10 - 4) = (3, 6), so the infinities arise
    // only from dividing by the zero matrix scale. Both are positive and clamp to the largest int.
    t.setDisplaySize(Dimension(10, 10));
    t.setViewCoordinates(Coordinates(0, 0, 10, 10));
    EXPECT_EQ(t.change_DisplayPointToLocalPoint(3, 4), Point(INT32_MAX, INT32_MAX));
}

TEST(TranslationNormal, GlobalCoordAtDisplaySizeWidensAboutTheCentre) {
    // Left at its defaults, since the result depends on the arguments and not on the transform's
    // own canvas or view.
    const TranslationNormal t;
    const Coordinates sq(0, 0, 100, 100);
    // The canvas is twice as wide as high, so the width grows from 100 to 200 about the centre 50,
    // giving -50 to 150. The height is kept; an area is widened to fit, not cropped.
    expectCoords(t.getGlobalCoordAtDisplaySize(sq, Dimension(200, 100)), -50, 0, 150, 100);
    expectCoords(t.getGlobalCoordAtDisplaySize(sq, Dimension(100, 200)), 0, -50, 100, 150);
    expectCoords(t.getGlobalCoordAtDisplaySize(sq, Dimension(100, 100)), 0, 0, 100, 100);
    // The display-rectangle form reads the proportion of T = 0, B = height.
    expectCoords(t.getGlobalCoordAtDisplaySize(sq, Coordinates(0, 100, 200, 0)), -50, 0, 150, 100);
    expectCoords(t.getGlobalCoordAtDisplaySize(sq, Coordinates(0, 200, 100, 0)), 0, -50, 100, 150);
}

TEST(TranslationNormal, ViewAreaZoomAndShift) {
    const TranslationNormal t = canvas400x300();
    // The view is scaled by q / p about its centre (200, 150): 1 / 2 leaves 200 by 150, so x runs
    // from 100 to 300 and y from 75 to 225. The next call doubles it to 800 by 600.
    expectCoords(t.getViewArea(2, 1), 100, 75, 300, 225);
    expectCoords(t.getViewArea(1, 2), -200, -150, 600, 450);
    expectCoords(t.getViewArea(Point(10, 0)), 10, 0, 410, 300);
    expectCoords(t.getViewArea(Point(0, 20)), 0, -20, 400, 280);  // positive y moves south
    // A display rectangle: left 100, top 50, right 300, bottom 250 (fractions truncated).
    expectCoords(t.getViewArea(Coordinates(100.9, 250.2, 300.7, 50.5)), 100, 50, 300, 250);
}

TEST(TranslationNormal, GettersReturnTheMembers) {
    TranslationNormal t = canvas400x300();
    // The getters hand out references, so a write through them changes the transform itself, and
    // the display size follows the edited rectangle.
    t.getViewCoordinates().L = -5;
    EXPECT_EQ(t.view_global.L, -5);
    t.getDisplayCoordinates().R = 800;
    EXPECT_EQ(t.getDisplaySize(), Dimension(800, 300));
}

TEST(TranslationNormal, SetTranslationCopiesEverything) {
    TranslationNormal src = canvas400x300();
    src.setType(Translation::TYPE_TRANSLATION_MATRIX);
    // Each rectangle gets its own numbers, so a copy into the wrong member would be noticed.
    src.setCommonCoordinates(Coordinates(1, 2, 3, 4));
    src.setMapGlobalCoordinates(Coordinates(5, 6, 7, 8));
    src.setMapLocalCoordinates(Coordinates(9, 10, 11, 12));
    src.setMatrixParameter(MatrixParameter(1, 2, 3, 4, 5, 6));
    TranslationNormal copy;
    copy.setTranslation(src);
    EXPECT_EQ(copy.getType(), 1);
    EXPECT_EQ(copy.common, src.common);
    EXPECT_EQ(copy.disp, src.disp);
    EXPECT_EQ(copy.map_global, src.map_global);
    EXPECT_EQ(copy.map_local, src.map_local);
    EXPECT_EQ(copy.view_global, src.view_global);
    EXPECT_EQ(copy.matrix, src.matrix);

    // This holder starts with the unknown type and takes over the type, both map rectangles and
    // the matrix from a transform.
    TranslationCoordinates tc;
    EXPECT_EQ(tc.TYPE_TRANSLATION, Translation::TYPE_UNKNOWN);
    tc.setTranslation(src);
    EXPECT_EQ(tc.TYPE_TRANSLATION, 1);
    EXPECT_EQ(tc.GlobalAreaCoord, Coordinates(5, 6, 7, 8));
    EXPECT_EQ(tc.LocalAreaCoord, Coordinates(9, 10, 11, 12));
    EXPECT_EQ(tc.MatrixParam, MatrixParameter(1, 2, 3, 4, 5, 6));
}

}  // namespace

#pragma once

#include "trans/Translation.h"

// The view transform of a layer (and the common one of the layer manager).
// common is stored and handed back only; disp is the canvas; map_global and
// map_local correspond (diagonal type); view_global is the area shown;
// matrix maps local to global (matrix type) and is also written by the
// diagonal type's local-to-global conversion.
class TranslationNormal : public Translation {
public:
    Coordinates common;
    Coordinates disp;
    Coordinates map_global;
    Coordinates map_local;
    Coordinates view_global;
    MatrixParameter matrix;

    TranslationNormal() = default;

    UTDoublePoint change_DisplayPointToGlobalCoord(int x, int y) const override;
    Point change_DisplayPointToLocalPoint(int x, int y) const override;
    UTDoublePoint change_GlobalCoordToDisplayPoint(double x, double y) const override;
    UTDoublePoint change_GlobalCoordToLocalPoint(double x, double y) const override;
    UTDoublePoint change_LocalPointToDisplayPoint(int x, int y) override;
    UTDoublePoint change_LocalPointToGlobalCoord(int x, int y) override;

    Coordinates& getCommonCoordinates() override { return common; }
    const Coordinates& getCommonCoordinates() const override { return common; }
    Coordinates& getDisplayCoordinates() override { return disp; }
    const Coordinates& getDisplayCoordinates() const override { return disp; }
    void getDisplayPoints(Polygon& polygon) override;
    Dimension getDisplaySize() const override;
    Coordinates getGlobalCoordAtDisplaySize(const Coordinates& c, const Dimension& s) const override;
    // The same with the proportions of a display rectangle d (T = 0, B = height).
    Coordinates getGlobalCoordAtDisplaySize(const Coordinates& c, const Coordinates& d) const;
    void getLocalPoints(Polygon& polygon) const override;
    Coordinates& getMapGlobalCoordinates() override { return map_global; }
    const Coordinates& getMapGlobalCoordinates() const override { return map_global; }
    Coordinates& getMapLocalCoordinates() override { return map_local; }
    const Coordinates& getMapLocalCoordinates() const override { return map_local; }
    MatrixParameter& getMatrixParameter() override { return matrix; }
    const MatrixParameter& getMatrixParameter() const override { return matrix; }
    int getType() const override { return TYPE_TRANSLATION; }
    Coordinates getViewArea(int p, int q) const override;
    Coordinates getViewArea(const Point& p) const override;
    Coordinates getViewArea(const Coordinates& r) const override;
    Coordinates& getViewCoordinates() override { return view_global; }
    const Coordinates& getViewCoordinates() const override { return view_global; }
    void setCommonCoordinates(const Coordinates& c) override { common.setCoordinates(c); }
    void setDisplaySize(const Dimension& size) override { disp.setDisplayCoordinates(size); }
    void setMapGlobalCoordinates(const Coordinates& c) override { map_global.setCoordinates(c); }
    void setMapLocalCoordinates(const Coordinates& c) override { map_local.setCoordinates(c); }
    void setMatrixParameter(const MatrixParameter& m) override { matrix.setMatrixParameter(m); }
    void setTranslation(const Translation& t) override;
    void setType(int type) override { TYPE_TRANSLATION = type; }
    void setViewCoordinates(const Coordinates& c) override { view_global.setCoordinates(c); }
};

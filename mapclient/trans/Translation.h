#pragma once

#include "trans/Coordinates.h"
#include "trans/Geometry.h"
#include "trans/MatrixParameter.h"
#include "trans/UTDoublePoint.h"

// A view transform between display points (canvas pixels, y down), global
// coordinates (map units, y up) and local points (a document's integer grid).
// Every mapping takes the four edges of one rectangle onto those of another.
// Not synchronised: the owner of a layer's transform guards it.
class Translation {
public:
    static constexpr int TYPE_UNKNOWN = -1;
    static constexpr int TYPE_TRANSLATION_DIAGONAL = 0;  // two corresponding rectangles
    static constexpr int TYPE_TRANSLATION_MATRIX = 1;    // scale-and-offset matrix

    int TYPE_TRANSLATION = 0;

    virtual ~Translation() = default;

    virtual UTDoublePoint change_DisplayPointToGlobalCoord(int x, int y) const = 0;
    // Display to global to local, each coordinate truncated.
    virtual Point change_DisplayPointToLocalPoint(int x, int y) const = 0;
    // Not rounded.
    virtual UTDoublePoint change_GlobalCoordToDisplayPoint(double x, double y) const = 0;
    virtual UTDoublePoint change_GlobalCoordToLocalPoint(double x, double y) const = 0;
    // Not const: local-to-global stores the scale and offset in use into the matrix.
    virtual UTDoublePoint change_LocalPointToDisplayPoint(int x, int y) = 0;
    virtual UTDoublePoint change_LocalPointToGlobalCoord(int x, int y) = 0;

    // The getters return the transform's own members: changing the returned
    // rectangle changes the transform.
    virtual Coordinates& getCommonCoordinates() = 0;
    virtual const Coordinates& getCommonCoordinates() const = 0;
    virtual Coordinates& getDisplayCoordinates() = 0;
    virtual const Coordinates& getDisplayCoordinates() const = 0;
    // Converts the polygon in place from local points to display points (truncated).
    virtual void getDisplayPoints(Polygon& polygon) = 0;
    virtual Dimension getDisplaySize() const = 0;
    // c widened about its centre to the proportions of a canvas of size s.
    virtual Coordinates getGlobalCoordAtDisplaySize(const Coordinates& c, const Dimension& s) const = 0;
    // Converts the polygon in place from display points to local points.
    virtual void getLocalPoints(Polygon& polygon) const = 0;
    virtual Coordinates& getMapGlobalCoordinates() = 0;
    virtual const Coordinates& getMapGlobalCoordinates() const = 0;
    virtual Coordinates& getMapLocalCoordinates() = 0;
    virtual const Coordinates& getMapLocalCoordinates() const = 0;
    virtual MatrixParameter& getMatrixParameter() = 0;
    virtual const MatrixParameter& getMatrixParameter() const = 0;
    virtual int getType() const = 0;
    // The view zoomed about its centre by p / q (above 1 zooms in).
    virtual Coordinates getViewArea(int p, int q) const = 0;
    // The canvas shifted by p pixels, in global coordinates.
    virtual Coordinates getViewArea(const Point& p) const = 0;
    // A display rectangle (L left, T top, R right, B bottom pixel) in global coordinates.
    virtual Coordinates getViewArea(const Coordinates& r) const = 0;
    virtual Coordinates& getViewCoordinates() = 0;
    virtual const Coordinates& getViewCoordinates() const = 0;
    virtual void setCommonCoordinates(const Coordinates& c) = 0;
    virtual void setDisplaySize(const Dimension& size) = 0;
    virtual void setMapGlobalCoordinates(const Coordinates& c) = 0;
    virtual void setMapLocalCoordinates(const Coordinates& c) = 0;
    virtual void setMatrixParameter(const MatrixParameter& m) = 0;
    // Copies type, all rectangles and the matrix of t.
    virtual void setTranslation(const Translation& t) = 0;
    virtual void setType(int type) = 0;
    virtual void setViewCoordinates(const Coordinates& c) = 0;
};

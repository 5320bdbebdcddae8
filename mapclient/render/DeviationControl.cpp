/*
 * Derives the three threshold rectangles from a document's data area, spreading each size change
 * evenly over opposite sides.
 */
#include "render/DeviationControl.h"

void DeviationControl::setDataArea(const Coordinates& area) {
    DataAreaCoord.setCoordinates(area);
    const Coordinates& d = DataAreaCoord;
    const double w = d.R - d.L;
    const double h = d.T - d.B;

    // The thresholds are single precision; the arithmetic is double.
    const double tIn = static_cast<double>(ZoomIn.Threshold);
    // Width 100 with factor 1.1 gives dx = 5, so the rectangle shrinks to 90.
    double dx = (w * tIn - w) / 2;
    double dy = (h * tIn - h) / 2;
    ZoomInCoord = Coordinates(d.L + dx, d.B + dy, d.R - dx, d.T - dy);

    const double tOut = static_cast<double>(ZoomOut.Threshold);
    // Factor 0.9 makes dx positive: 100 wide becomes 110.
    dx = (w - w * tOut) / 2;
    dy = (h - h * tOut) / 2;
    ZoomOutCoord = Coordinates(d.L - dx, d.B - dy, d.R + dx, d.T + dy);

    const double tDec = static_cast<double>(Decentering.Threshold);
    dx = (w * tDec - w) / 2;
    dy = (h * tDec - h) / 2;
    DecenteringCoord = Coordinates(d.L - dx, d.B - dy, d.R + dx, d.T + dy);
}

#pragma once

#include "render/DeviationControlData.h"
#include "trans/Coordinates.h"

// The deviation settings of one map document and the threshold rectangles
// derived from its data area. Read and written directly by the builder, the
// layer and the request-area calculation.
class DeviationControl {
public:
    DeviationControlData ZoomIn{DeviationControlData::DC_ZOOMIN, 1.1f, DeviationControlData::BH_STAY};
    DeviationControlData ZoomOut{DeviationControlData::DC_ZOOMOUT, 0.9f, DeviationControlData::BH_STAY};
    DeviationControlData Decentering{DeviationControlData::DC_DECENTERING, 1.1f, DeviationControlData::BH_STAY};
    // The global area the document's data cover.
    Coordinates DataAreaCoord;
    Coordinates ZoomInCoord;
    Coordinates ZoomOutCoord;
    Coordinates DecenteringCoord;

    // Takes area as DataAreaCoord and derives the three threshold
    // rectangles from it: ZoomInCoord shrunk by the zoom-in factor,
    // ZoomOutCoord grown by the zoom-out factor, DecenteringCoord grown by
    // the decentering factor.
    void setDataArea(const Coordinates& area);
};

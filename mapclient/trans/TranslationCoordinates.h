#pragma once

#include "trans/Coordinates.h"
#include "trans/MatrixParameter.h"
#include "trans/Translation.h"

// The transform description a map document carries: a matrix (type 1) or a
// pair of corresponding global and local areas (type 0); the type stays -1
// until the document declares one.
class TranslationCoordinates {
public:
    MatrixParameter MatrixParam;
    Coordinates GlobalAreaCoord;
    Coordinates LocalAreaCoord;
    int TYPE_TRANSLATION = Translation::TYPE_UNKNOWN;

    // Copies type, map global and map local rectangles and matrix of t.
    void setTranslation(const Translation& t);
};

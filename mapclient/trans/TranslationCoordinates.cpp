/*
 * Reduces a full view transform to its document part; the view, display and common rectangles stay
 * behind.
 */
#include "trans/TranslationCoordinates.h"

void TranslationCoordinates::setTranslation(const Translation& t) {
    TYPE_TRANSLATION = t.getType();
    GlobalAreaCoord.setCoordinates(t.getMapGlobalCoordinates());
    LocalAreaCoord.setCoordinates(t.getMapLocalCoordinates());
    MatrixParam.setMatrixParameter(t.getMatrixParameter());
}

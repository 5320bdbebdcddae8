/*
 * Copies one matrix's coefficients over another's, field by field.
 */
#include "trans/MatrixParameter.h"

void MatrixParameter::setMatrixParameter(const MatrixParameter& m) {
    a = m.a;
    b = m.b;
    c = m.c;
    d = m.d;
    e = m.e;
    f = m.f;
}

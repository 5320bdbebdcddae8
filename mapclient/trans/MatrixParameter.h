#pragma once

// The six coefficients of an affine map in the order of a map document's
// matrix: x' = a*x + c*y + e, y' = b*x + d*y + f. The transforms use only
// a, d (scales) and e, f (offsets); b and c are carried along unapplied.
class MatrixParameter {
public:
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    double e = 0.0;
    double f = 0.0;

    MatrixParameter() = default;
    MatrixParameter(double pa, double pb, double pc, double pd, double pe, double pf)
        : a(pa), b(pb), c(pc), d(pd), e(pe), f(pf) {}

    // Copies all six values.
    void setMatrixParameter(const MatrixParameter& m);

    bool operator==(const MatrixParameter&) const = default;
};

#pragma once

#include <vector>

#include "render/SVGObject.h"

// Decides which texts of a layer are hidden because they overlap other
// visible texts. The painter adds the text objects in drawing order, each
// with its TextRect measured in display points, and calls analyze(), which
// sets and clears their Thinout flags. Borrows the objects: they must
// outlive the analyzer's use of them (until reset()).
class ThinoutAnalyzer {
public:
    // Appends a text; a null entry stands for a text without a rectangle
    // and takes no part in the analysis.
    void addElement(SVGObject* object);
    // Entry i, or none outside the list.
    SVGObject* gets(int i) const;
    int size() const { return static_cast<int>(m_elements.size()); }
    void reset();

    // Two passes over the list in its order. Hiding: a visible text that
    // touches another visible text is hidden (a text hidden before stays
    // hidden). Revealing: a hidden text that touches no visible text is
    // shown again, earlier reveals counting for later texts. A touches B when
    // one of A's corners lies in B's rectangle, edges included. Of a cluster
    // of touching texts the later ones stay visible. Runs in about
    // n log n time for texts of similar size, using a grid of cells.
    void analyze();

    // The overlap test on rectangles in (left, top, right, bottom) form.
    static bool touches(const Rectangle& a, const Rectangle& b);

private:
    std::vector<SVGObject*> m_elements;
};

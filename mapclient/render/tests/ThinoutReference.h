#pragma once

#include <vector>

#include "render/SVGObject.h"
#include "render/ThinoutAnalyzer.h"

// The thin-out analysis written the plain way, comparing every pair of
// texts in list order: the reference that the grid version must match
// exactly, in tests and in the benchmark.
inline void analyzeByPairs(const std::vector<SVGObject*>& texts) {
    for (SVGObject* a : texts) {
        if (a == nullptr) {
            continue;
        }
        for (SVGObject* b : texts) {
            if (b == nullptr || b == a || b->Thinout) {
                continue;
            }
            if (ThinoutAnalyzer::touches(a->TextRect, b->TextRect)) {
                a->Thinout = true;
                break;
            }
        }
    }
    for (SVGObject* a : texts) {
        if (a == nullptr || !a->Thinout) {
            continue;
        }
        bool touching = false;
        for (SVGObject* b : texts) {
            if (b == nullptr || b == a || b->Thinout) {
                continue;
            }
            if (ThinoutAnalyzer::touches(a->TextRect, b->TextRect)) {
                touching = true;
                break;
            }
        }
        if (!touching) {
            a->Thinout = false;
        }
    }
}

#include "render/ThinoutAnalyzer.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Left, top, right, bottom of a text rectangle.
struct Box {
    int64_t l;
    int64_t t;
    int64_t r;
    int64_t b;
};

Box boxOf(const Rectangle& rect) { return Box{rect.x, rect.y, rect.width, rect.height}; }

bool holds(const Box& b, int64_t px, int64_t py) { return b.l <= px && px <= b.r && b.t <= py && py <= b.b; }

// A text touches another when one of its corners lies in the other's
// rectangle; so only non-inverted rectangles can be touched, and the
// question "does A touch any visible text" becomes four point queries. The
// rectangles go into a uniform grid of cells about the size of an average
// text; each one is listed in every cell it covers, except the few that
// cover very many cells, which are checked directly.
class TouchIndex {
public:
    explicit TouchIndex(const std::vector<SVGObject*>& elements) : m_elements(elements) {
        m_boxes.reserve(elements.size());
        for (const SVGObject* object : elements) {
            m_boxes.push_back(object != nullptr ? boxOf(object->TextRect) : Box{1, 1, 0, 0});
        }
        build();
    }

    // True when the text at index i touches a visible text other than itself.
    bool touchesVisible(size_t i) const {
        const SVGObject* self = m_elements[i];
        const Box& a = m_boxes[i];
        const std::array<std::array<int64_t, 2>, 4> corners{{{a.l, a.t}, {a.r, a.t}, {a.l, a.b}, {a.r, a.b}}};
        for (const auto& [px, py] : corners) {
            if (px >= m_originX && py >= m_originY) {
                const int64_t cx = (px - m_originX) / m_cellW;
                const int64_t cy = (py - m_originY) / m_cellH;
                if (cx < m_cols && cy < m_rows) {
                    const size_t cell = static_cast<size_t>(cy * m_cols + cx);
                    for (uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                        if (isVisibleHolder(m_cellItems[k], self, px, py)) {
                            return true;
                        }
                    }
                }
            }
            for (const uint32_t j : m_large) {
                if (isVisibleHolder(j, self, px, py)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    static constexpr int64_t kMaxCellsPerBox = 64;

    bool isVisibleHolder(uint32_t j, const SVGObject* self, int64_t px, int64_t py) const {
        // The rectangle first: it sits in the index, the flag behind a pointer.
        if (!holds(m_boxes[j], px, py)) {
            return false;
        }
        const SVGObject* other = m_elements[j];
        return other != self && !other->Thinout;
    }

    bool indexed(size_t j) const {
        const Box& b = m_boxes[j];
        return m_elements[j] != nullptr && b.l <= b.r && b.t <= b.b;
    }

    void cellRange(const Box& b, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) const {
        c0 = (b.l - m_originX) / m_cellW;
        c1 = (b.r - m_originX) / m_cellW;
        r0 = (b.t - m_originY) / m_cellH;
        r1 = (b.b - m_originY) / m_cellH;
    }

    void build() {
        const size_t n = m_boxes.size();
        int64_t minX = INT64_MAX;
        int64_t minY = INT64_MAX;
        int64_t maxX = INT64_MIN;
        int64_t maxY = INT64_MIN;
        int64_t sumW = 0;
        int64_t sumH = 0;
        int64_t count = 0;
        for (size_t j = 0; j < n; ++j) {
            if (!indexed(j)) {
                continue;
            }
            const Box& b = m_boxes[j];
            minX = std::min(minX, b.l);
            minY = std::min(minY, b.t);
            maxX = std::max(maxX, b.r);
            maxY = std::max(maxY, b.b);
            sumW += b.r - b.l;
            sumH += b.b - b.t;
            ++count;
        }
        if (count == 0) {
            m_cellStart.assign(1, 0);
            return;
        }
        m_originX = minX;
        m_originY = minY;
        m_cellW = std::max<int64_t>(1, sumW / count + 1);
        m_cellH = std::max<int64_t>(1, sumH / count + 1);
        // Keep the grid to a few cells per text, however far apart the texts lie.
        const int64_t maxCells = std::max<int64_t>(16, 4 * count);
        for (;;) {
            m_cols = (maxX - minX) / m_cellW + 1;
            m_rows = (maxY - minY) / m_cellH + 1;
            if (m_cols > maxCells) {
                m_cellW *= 2;
            } else if (m_rows > maxCells) {
                m_cellH *= 2;
            } else if (m_cols * m_rows > maxCells) {
                (m_cols >= m_rows ? m_cellW : m_cellH) *= 2;
            } else {
                break;
            }
        }

        // Two passes: count the entries of each cell, then fill them.
        m_cellStart.assign(static_cast<size_t>(m_cols * m_rows) + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint32_t> fill;
            if (pass == 1) {
                uint32_t total = 0;
                for (uint32_t& start : m_cellStart) {
                    const uint32_t here = start;
                    start = total;
                    total += here;
                }
                m_cellItems.resize(total);
                fill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
            }
            for (size_t j = 0; j < n; ++j) {
                if (!indexed(j)) {
                    continue;
                }
                int64_t c0 = 0;
                int64_t c1 = 0;
                int64_t r0 = 0;
                int64_t r1 = 0;
                cellRange(m_boxes[j], c0, c1, r0, r1);
                if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerBox) {
                    if (pass == 0) {
                        m_large.push_back(static_cast<uint32_t>(j));
                    }
                    continue;
                }
                for (int64_t cy = r0; cy <= r1; ++cy) {
                    for (int64_t cx = c0; cx <= c1; ++cx) {
                        const size_t cell = static_cast<size_t>(cy * m_cols + cx);
                        if (pass == 0) {
                            ++m_cellStart[cell];
                        } else {
                            m_cellItems[fill[cell]++] = static_cast<uint32_t>(j);
                        }
                    }
                }
            }
        }
    }

    const std::vector<SVGObject*>& m_elements;
    std::vector<Box> m_boxes;
    int64_t m_originX = 0;
    int64_t m_originY = 0;
    int64_t m_cellW = 1;
    int64_t m_cellH = 1;
    int64_t m_cols = 0;
    int64_t m_rows = 0;
    // Cell c lists m_cellItems[m_cellStart[c]] up to m_cellItems[m_cellStart[c + 1]].
    std::vector<uint32_t> m_cellStart;
    std::vector<uint32_t> m_cellItems;
    std::vector<uint32_t> m_large;
};

}  // namespace

void ThinoutAnalyzer::addElement(SVGObject* object) { m_elements.push_back(object); }

SVGObject* ThinoutAnalyzer::gets(int i) const {
    if (i < 0 || i >= size()) {
        return nullptr;
    }
    return m_elements[static_cast<size_t>(i)];
}

void ThinoutAnalyzer::reset() { m_elements.clear(); }

bool ThinoutAnalyzer::touches(const Rectangle& a, const Rectangle& b) {
    const Box p = boxOf(a);
    const Box q = boxOf(b);
    const bool across = (q.l <= p.l && p.l <= q.r) || (q.l <= p.r && p.r <= q.r);
    const bool down = (q.t <= p.t && p.t <= q.b) || (q.t <= p.b && p.b <= q.b);
    return across && down;
}

void ThinoutAnalyzer::analyze() {
    // Visibility changes during each pass and every query sees the flags as
    // they are at that moment; the rectangles stay fixed, so one index
    // serves both passes. An object listed twice shares its flag.
    const TouchIndex index(m_elements);
    for (size_t i = 0; i < m_elements.size(); ++i) {
        SVGObject* a = m_elements[i];
        if (a != nullptr && !a->Thinout && index.touchesVisible(i)) {
            a->Thinout = true;
        }
    }
    for (size_t i = 0; i < m_elements.size(); ++i) {
        SVGObject* a = m_elements[i];
        if (a != nullptr && a->Thinout && !index.touchesVisible(i)) {
            a->Thinout = false;
        }
    }
}

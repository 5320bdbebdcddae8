#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/ThinoutAnalyzer.h"
#include "render/tests/ThinoutReference.h"

namespace {

// Rectangles as (left, top, right, bottom).
Rectangle box(int l, int t, int r, int b) { return Rectangle(l, t, r, b); }

std::string flags(const std::vector<std::unique_ptr<SVGObject>>& texts) {
    std::string out;
    for (const auto& t : texts) {
        out += t->Thinout ? 'h' : 'v';
    }
    return out;
}

std::vector<std::unique_ptr<SVGObject>> makeTexts(const std::vector<Rectangle>& rects) {
    std::vector<std::unique_ptr<SVGObject>> texts;
    for (const Rectangle& r : rects) {
        auto t = std::make_unique<SVGObject>();
        t->TYPE = SVGObject::TEXT;
        t->TextRect = r;
        texts.push_back(std::move(t));
    }
    return texts;
}

TEST(ThinoutTouches, LooksOnlyAtTheFirstRectanglesCorners) {
    struct Case {
        const char* name;
        Rectangle a;
        Rectangle b;
        bool expected;
    };
    const Case cases[] = {
        {"overlap", box(0, 0, 10, 10), box(5, 5, 15, 15), true},
        {"right edge on left edge", box(0, 0, 10, 10), box(10, 0, 20, 10), true},
        {"corner on corner", box(0, 0, 10, 10), box(10, 10, 20, 20), true},
        {"one pixel apart", box(0, 0, 10, 10), box(11, 0, 20, 10), false},
        {"b inside a, no shared span", box(0, 0, 100, 100), box(40, 40, 60, 60), false},
        {"a inside b", box(40, 40, 60, 60), box(0, 0, 100, 100), true},
        {"cross without corners inside", box(0, 40, 100, 60), box(40, 0, 60, 100), false},
        {"inverted b holds nothing", box(0, 0, 10, 10), box(10, 10, 0, 0), false},
        {"inverted a still has corners", box(10, 10, 0, 0), box(0, 0, 10, 10), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThinoutAnalyzer::touches(c.a, c.b), c.expected) << c.name;
    }
}

TEST(ThinoutAnalyzer, HidesEarlierTextsOfEachCluster) {
    struct Case {
        const char* name;
        std::vector<Rectangle> rects;
        std::string expected;
    };
    const Case cases[] = {
        {"three overlapping", {box(0, 0, 30, 10), box(10, 2, 40, 12), box(20, 4, 50, 14)}, "hhv"},
        {"chain 1-2-3", {box(0, 0, 30, 10), box(25, 0, 55, 10), box(50, 0, 80, 10)}, "vhv"},
        {"shared edge", {box(0, 0, 10, 10), box(10, 0, 20, 10)}, "hv"},
        {"small inside large", {box(40, 40, 60, 60), box(0, 0, 100, 100)}, "hv"},
        {"large before small", {box(0, 0, 100, 100), box(40, 40, 60, 60)}, "vh"},
        {"apart", {box(0, 0, 10, 10), box(20, 0, 30, 10), box(0, 20, 10, 30)}, "vvv"},
        {"empty list", {}, ""},
    };
    for (const Case& c : cases) {
        auto texts = makeTexts(c.rects);
        ThinoutAnalyzer analyzer;
        for (auto& t : texts) {
            analyzer.addElement(t.get());
        }
        analyzer.analyze();
        EXPECT_EQ(flags(texts), c.expected) << c.name;
        analyzer.analyze();
        EXPECT_EQ(flags(texts), c.expected) << c.name << ", second run";
    }
}

TEST(ThinoutAnalyzer, KeepsOrRevealsTextsHiddenBefore) {
    // Text 0 was hidden by an earlier paint and still overlaps a visible
    // text: it stays hidden. Text 2 was hidden but now stands alone: it
    // comes back.
    auto texts = makeTexts({box(0, 0, 10, 10), box(5, 5, 15, 15), box(100, 100, 110, 110)});
    texts[0]->Thinout = true;
    texts[2]->Thinout = true;
    ThinoutAnalyzer analyzer;
    for (auto& t : texts) {
        analyzer.addElement(t.get());
    }
    analyzer.analyze();
    EXPECT_EQ(flags(texts), "hvv");
}

TEST(ThinoutAnalyzer, SkipsTextsWithoutRectangleAndListsEntries) {
    auto texts = makeTexts({box(0, 0, 10, 10), box(5, 5, 15, 15)});
    ThinoutAnalyzer analyzer;
    analyzer.addElement(texts[0].get());
    analyzer.addElement(nullptr);
    analyzer.addElement(texts[1].get());
    analyzer.analyze();
    EXPECT_EQ(flags(texts), "hv");
    EXPECT_EQ(analyzer.size(), 3);
    EXPECT_EQ(analyzer.gets(0), texts[0].get());
    EXPECT_EQ(analyzer.gets(1), nullptr);
    EXPECT_EQ(analyzer.gets(3), nullptr);
    EXPECT_EQ(analyzer.gets(-1), nullptr);
    analyzer.reset();
    EXPECT_EQ(analyzer.size(), 0);
    EXPECT_EQ(analyzer.gets(0), nullptr);
}

// The grid must give exactly the pairwise result: dense and sparse
// layouts, texts far apart (the grid coarsens), some huge texts (checked
// outside the grid), inverted and degenerate rectangles, flags left over
// from an earlier run, the same object listed twice, and missing entries.
TEST(ThinoutAnalyzer, MatchesPairwiseAnalysisOnRandomTexts) {
    struct Layout {
        const char* name;
        int count;
        int spread;
        int maxSize;
    };
    const Layout layouts[] = {
        {"dense", 400, 300, 40},
        {"sparse", 400, 5000, 40},
        {"tiny texts", 300, 100, 2},
        {"far apart", 200, 2000000000, 50},
    };
    std::mt19937 rng(20261222);
    for (const Layout& layout : layouts) {
        for (int round = 0; round < 5; ++round) {
            std::uniform_int_distribution<int> pos(-layout.spread / 2, layout.spread / 2);
            std::uniform_int_distribution<int> size(0, layout.maxSize);
            std::uniform_int_distribution<int> pick(0, 99);
            std::vector<std::unique_ptr<SVGObject>> owned;
            std::vector<SVGObject*> list;
            for (int i = 0; i < layout.count; ++i) {
                const int kind = pick(rng);
                if (kind < 3) {
                    list.push_back(nullptr);
                    continue;
                }
                if (kind < 6 && !owned.empty()) {
                    list.push_back(owned[static_cast<size_t>(pick(rng)) % owned.size()].get());
                    continue;
                }
                auto t = std::make_unique<SVGObject>();
                const int l = pos(rng);
                const int top = pos(rng);
                int w = size(rng);
                int h = size(rng);
                if (kind < 9) {
                    w = layout.spread / 3;
                    h = layout.spread / 4;
                } else if (kind < 12) {
                    w = -w;
                }
                t->TextRect = box(l, top, l + w, top + h);
                t->Thinout = pick(rng) < 20;
                list.push_back(t.get());
                owned.push_back(std::move(t));
            }
            std::vector<bool> before;
            for (const auto& t : owned) {
                before.push_back(t->Thinout);
            }

            analyzeByPairs(list);
            std::vector<bool> expected;
            for (auto& t : owned) {
                expected.push_back(t->Thinout);
            }
            for (size_t i = 0; i < owned.size(); ++i) {
                owned[i]->Thinout = before[i];
            }

            ThinoutAnalyzer analyzer;
            for (SVGObject* t : list) {
                analyzer.addElement(t);
            }
            analyzer.analyze();
            int hidden = 0;
            for (size_t i = 0; i < owned.size(); ++i) {
                ASSERT_EQ(owned[i]->Thinout, expected[i]) << layout.name << " round " << round << " text " << i;
                hidden += owned[i]->Thinout ? 1 : 0;
            }
            if (std::string(layout.name) == "dense") {
                EXPECT_GT(hidden, 0) << "the dense layout must have clusters";
            }
        }
    }
}

}  // namespace

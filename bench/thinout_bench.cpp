// Thin-out of map texts: the grid-indexed analysis against the pairwise
// one, on the same generated layouts. Texts are 20 to 90 pixels wide and
// 12 to 18 high, spread at the same density for every count, so that about
// a third of them overlap a neighbour, as on a crowded map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "render/SVGObject.h"
#include "render/ThinoutAnalyzer.h"
#include "render/tests/ThinoutReference.h"

namespace {

struct Layout {
    std::vector<std::unique_ptr<SVGObject>> owned;
    std::vector<SVGObject*> list;
};

Layout makeLayout(int count) {
    Layout layout;
    std::mt19937 rng(static_cast<unsigned>(count));
    const int side = static_cast<int>(std::sqrt(static_cast<double>(count) * 8000.0));
    std::uniform_int_distribution<int> pos(0, side);
    std::uniform_int_distribution<int> width(20, 90);
    std::uniform_int_distribution<int> height(12, 18);
    for (int i = 0; i < count; ++i) {
        auto t = std::make_unique<SVGObject>();
        t->TYPE = SVGObject::TEXT;
        const int x = pos(rng);
        const int y = pos(rng);
        t->TextRect = Rectangle(x, y - height(rng), x + width(rng), y);
        layout.list.push_back(t.get());
        layout.owned.push_back(std::move(t));
    }
    return layout;
}

void clearFlags(Layout& layout) {
    for (auto& t : layout.owned) {
        t->Thinout = false;
    }
}

void hiddenCounter(benchmark::State& state, const Layout& layout) {
    int hidden = 0;
    for (const auto& t : layout.owned) {
        hidden += t->Thinout ? 1 : 0;
    }
    state.counters["hidden"] = hidden;
    state.counters["texts/s"] =
        benchmark::Counter(static_cast<double>(layout.owned.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ThinoutGrid(benchmark::State& state) {
    Layout layout = makeLayout(static_cast<int>(state.range(0)));
    ThinoutAnalyzer analyzer;
    for (SVGObject* t : layout.list) {
        analyzer.addElement(t);
    }
    for (auto _ : state) {
        clearFlags(layout);
        analyzer.analyze();
        benchmark::ClobberMemory();
    }
    hiddenCounter(state, layout);
}

void BM_ThinoutPairwise(benchmark::State& state) {
    Layout layout = makeLayout(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        clearFlags(layout);
        analyzeByPairs(layout.list);
        benchmark::ClobberMemory();
    }
    hiddenCounter(state, layout);
}

}  // namespace

BENCHMARK(BM_ThinoutGrid)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinoutPairwise)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// One pass of the pairwise analysis over 100 000 texts takes seconds.
BENCHMARK(BM_ThinoutPairwise)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

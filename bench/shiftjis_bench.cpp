// Shift_JIS decoding of map-like documents, beside a plain copy of the same
// bytes into a fresh buffer (the floor for any decoder that allocates its
// result), at about 1, 10 and 50 MB. Both allocate their result in every run,
// as decoding one received document does. BM_DecodeShiftJisInto decodes into
// one buffer kept across runs, as a caller that decodes documents one after
// another can.
#include "util/ShiftJis.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// Polylines, circles, Japanese texts and groups, as a map server sends them.
std::string makeDocument(size_t bytes) {
    static const char* const names[] = {"\x93\x8C\x8B\x9E\x89\x77", "\x8D\x91\x93\xB9\x82\x50\x8D\x86",
                                        "\x90\x56\x8F\x68", "\xB1\xB2\xB3"};
    std::string doc = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<ovsd><svg>\n";
    unsigned seed = 1;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF; };
    for (int i = 0; doc.size() < bytes; ++i) {
        doc += "<g id=\"g" + std::to_string(i) + "\" style=\"stroke:#336699;stroke-width:2\">\n";
        doc += "<polyline points=\"";
        for (int k = 0; k < 12; ++k) doc += std::to_string(next()) + "," + std::to_string(next()) + " ";
        doc += "\"/>\n<circle cx=\"" + std::to_string(next()) + "\" cy=\"" + std::to_string(next()) +
               "\" r=\"40\" style=\"fill:#ffcc00\"/>\n";
        doc += "<text x=\"" + std::to_string(next()) + "\" y=\"" + std::to_string(next()) + "\">";
        doc += names[i % 4];
        doc += "</text>\n</g>\n";
    }
    doc += "</svg></ovsd>\n";
    return doc;
}

const std::string& document(int64_t megabytes) {
    static std::map<int64_t, std::string> docs;
    auto& doc = docs[megabytes];
    if (doc.empty()) doc = makeDocument(static_cast<size_t>(megabytes) << 20);
    return doc;
}

void BM_DecodeShiftJis(benchmark::State& state) {
    const std::string& doc = document(state.range(0));
    for (auto _ : state) {
        std::u16string text = mcutil::decodeShiftJis(doc);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

void BM_DecodeShiftJisInto(benchmark::State& state) {
    const std::string& doc = document(state.range(0));
    std::u16string text;
    for (auto _ : state) {
        mcutil::decodeShiftJis(doc, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

void BM_CopyBytes(benchmark::State& state) {
    const std::string& doc = document(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<char[]> copy(new char[doc.size()]);
        std::memcpy(copy.get(), doc.data(), doc.size());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}

BENCHMARK(BM_DecodeShiftJis)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeShiftJisInto)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBytes)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

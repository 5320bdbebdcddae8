// The markup scanner on map-like documents of about 1, 10 and 50 MB: cutting
// into chunks, the element list and the pairing, beside pugixml's in-place
// parse of the same Shift_JIS bytes. Throughput counts the document's bytes
// as received; decoding into 16-bit characters is done once beforehand (its
// own benchmark is shiftjis_bench). Every run starts from empty lists, as a
// parse of one document does.
#include "parser/DocumentStructParser.h"
#include "parser/UTParse.h"
#include "util/ShiftJis.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Polylines, paths, circles, Japanese texts, groups and a process part with
// item lists, as a map server sends them.
std::string makeDocument(std::size_t bytes) {
    static const char* const names[] = {"\x93\x8C\x8B\x9E\x89\x77", "\x8D\x91\x93\xB9\x82\x50\x8D\x86",
                                        "\x90\x56\x8F\x68", "\xB1\xB2\xB3"};
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<ovsd>\n<ovsl>\n<dataset>\n"
        "<query name=\"q\"><item><int>1</int></item><item><int>2</int></item></query>\n"
        "</dataset>\n</ovsl>\n<svg width=\"640\" height=\"480\">\n";
    unsigned seed = 7;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF; };
    for (int i = 0; doc.size() < bytes; ++i) {
        doc += "<g id=\"g" + std::to_string(i) + "\" style=\"stroke:#336699;stroke-width:2\">\n";
        doc += "\t<polyline points=\"";
        for (int k = 0; k < 12; ++k) doc += std::to_string(next()) + "," + std::to_string(next()) + " ";
        doc += "\"/>\n\t<path d=\"M " + std::to_string(next()) + " " + std::to_string(next()) + " L " +
               std::to_string(next()) + " " + std::to_string(next()) + "\"/>\n";
        doc += "\t<circle cx=\"" + std::to_string(next()) + "\" cy=\"" + std::to_string(next()) +
               "\" r=\"40\" style=\"fill:#ffcc00\"/>\n";
        doc += "\t<a xlink:href=\"http://map.example/q?id=" + std::to_string(i) + "&amp;k=1\">";
        doc += "<text x=\"" + std::to_string(next()) + "\" y=\"" + std::to_string(next()) + "\">";
        doc += names[i % 4];
        doc += "</text></a>\n</g>\n";
    }
    doc += "</svg>\n</ovsd>\n";
    return doc;
}

struct Document {
    std::string bytes;
    std::u16string text;
    ChunkList chunks;  // the scanner's chunk list, made once
};

const Document& document(int64_t megabytes) {
    static std::map<int64_t, Document> docs;
    Document& doc = docs[megabytes];
    if (doc.bytes.empty()) {
        doc.bytes = makeDocument(static_cast<std::size_t>(megabytes) << 20);
        doc.text = mcutil::decodeShiftJis(doc.bytes);
        UTParse().sortDocument(doc.text, doc.chunks);
    }
    return doc;
}

void BM_ScanChunks(benchmark::State& state) {
    const Document& doc = document(state.range(0));
    const UTParse util;
    for (auto _ : state) {
        ChunkList chunks;
        util.sortDocument(doc.text, chunks);
        benchmark::DoNotOptimize(chunks.data());
        state.PauseTiming();  // releasing the chunks is not scanning
        chunks = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.bytes.size()));
}

// The floor of any chunking into a list of separate strings: copying the
// finished chunk list (one allocation and copy per chunk, no scanning).
void BM_CopyChunkList(benchmark::State& state) {
    const Document& doc = document(state.range(0));
    for (auto _ : state) {
        std::vector<std::u16string> chunks;
        chunks.reserve(doc.chunks.size());
        for (const auto& c : doc.chunks) chunks.emplace_back(c);
        benchmark::DoNotOptimize(chunks.data());
        state.PauseTiming();
        chunks = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.bytes.size()));
}

// Chunks, element list and pairing: everything the scanner does before the
// builder walks the elements. Releasing the lists afterwards is timed apart
// (BM_ScanDocumentWithRelease includes it).
void BM_ScanDocument(benchmark::State& state) {
    const Document& doc = document(state.range(0));
    const UTParse util;
    for (auto _ : state) {
        ChunkList chunks;
        NodeList nodes;
        util.sortDocument(doc.text, chunks);
        DocumentStructParser parser(chunks, nodes);
        parser.util = &util;
        parser.readDocument();
        parser.interrelateNamespace();
        benchmark::DoNotOptimize(nodes.data());
        state.PauseTiming();  // releasing the lists is not scanning
        parser.destructor();
        chunks = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.bytes.size()));
}

// The same scan into lists kept across runs (emptied, their storage kept), as
// a caller that scans one document after another into the same lists can:
// the scanner's own work, without the system's cost of handing out fresh
// pages, which the heap gives back after each run from about 32 MB on.
void BM_ScanDocumentIntoKeptLists(benchmark::State& state) {
    const Document& doc = document(state.range(0));
    const UTParse util;
    ChunkList chunks;
    NodeList nodes;
    DocumentStructParser parser(chunks, nodes);
    parser.util = &util;
    for (auto _ : state) {
        chunks.clear();
        nodes.clear();
        parser.endNodeList.clear();
        util.sortDocument(doc.text, chunks);
        parser.readDocument();
        parser.interrelateNamespace();
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.bytes.size()));
}

// The pairing step alone, on element and end lists made beforehand.
void BM_ScanPairing(benchmark::State& state) {
    const Document& doc = document(state.range(0));
    const UTParse util;
    ChunkList chunks = doc.chunks;
    NodeList nodes;
    DocumentStructParser parser(chunks, nodes);
    parser.util = &util;
    parser.readDocument();
    for (auto _ : state) {
        parser.interrelateNamespace();
        benchmark::DoNotOptimize(nodes.data());
        state.PauseTiming();  // the pairing runs once per element list
        parser.destructor();
        parser.readDocument();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.bytes.size()));
}

void BM_ScanDocumentWithRelease(benchmark::State& state) {
    const Document& doc = document(state.range(0));
    const UTParse util;
    for (auto _ : state) {
        ChunkList chunks;
        NodeList nodes;
        util.sortDocument(doc.text, chunks);
        DocumentStructParser parser(chunks, nodes);
        parser.util = &util;
        parser.readDocument();
        parser.interrelateNamespace();
        benchmark::DoNotOptimize(nodes.data());
        parser.destructor();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.bytes.size()));
}

// The baseline: pugixml parsing the same bytes (a copy per run, since the
// in-place parse writes into its buffer), releasing its document included.
void BM_PugixmlLoadBuffer(benchmark::State& state) {
    const Document& doc = document(state.range(0));
    for (auto _ : state) {
        pugi::xml_document xml;
        const pugi::xml_parse_result result =
            xml.load_buffer(doc.bytes.data(), doc.bytes.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result) state.SkipWithError(result.description());
        benchmark::DoNotOptimize(xml.first_child());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.bytes.size()));
}

BENCHMARK(BM_ScanChunks)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyChunkList)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanDocument)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanDocumentIntoKeptLists)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPairing)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanDocumentWithRelease)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlLoadBuffer)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

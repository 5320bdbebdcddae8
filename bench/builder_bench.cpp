// Building map documents of about 1, 10 and 50 MB into their process and
// drawing lists (Shift_JIS decoding, scanning and building, texts measured),
// beside the scanner alone (decoding and scanning) and beside pugixml parsing
// the same bytes and walking every element and attribute, reading every
// number, as a DOM user would. Throughput counts the document's bytes as
// received. Besides time, the build reports its objects per second, the
// memory its lists hold per object and its peak memory relative to the
// document's size. Memory is what operator new hands out (the standard
// containers, the lists' objects, Qt's private font data); Qt's own malloc'd
// buffers are not seen, and the documents hold no images.
#include "parser/OrvessaParser.h"
#include "render/DrawingDataList.h"
#include "render/ProcessList.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "util/ShiftJis.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <QGuiApplication>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Live and peak heap bytes of what operator new hands out while tracking is
// on (only for the one build that gives the memory figures, so that the
// timed runs pay nothing for it). Everything allocated while tracking is
// also released while tracking.
std::atomic<bool> tracking{false};
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void noteAllocation(void* p) {
    if (p == nullptr || !tracking.load(std::memory_order_relaxed)) return;
    const long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void* allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    noteAllocation(p);
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    if (tracking.load(std::memory_order_relaxed)) liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

// A map server's document: a process part with a data set, a parameter
// block and a query with items, then symbols, a font class and groups: road
// polylines with their labels (every fourth group linked), paths, and
// landmarks as circles and symbol uses. A linked circle adds its whole
// outline (255 vertices) to the link area, so circles stay unlinked here as
// they are in typical map data.
std::string makeDocument(std::size_t bytes) {
    static const char* const names[] = {"\x93\x8C\x8B\x9E\x89\x77", "\x8D\x91\x93\xB9\x82\x50\x8D\x86",
                                        "\x90\x56\x8F\x68", "\xB1\xB2\xB3"};
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<ovsd>\n<ovsl>\n<dataset>\n"
        "<name>bench</name>\n<requestarea><bl>139.5,35.5</bl><tr>140.0,36.0</tr></requestarea>\n"
        "<translation style=\"matrix\"><a>1.0</a><b>0</b><c>0</c><d>-1.0</d><e>0</e><f>0</f>"
        "</translation>\n</dataset>\n"
        "<param name=\"p\"><int name=\"level\" num=\"1\"><default>3</default></int></param>\n"
        "<query name=\"q\"><choice name=\"c\" num=\"1\"><item guititle=\"a\">1</item>"
        "<item guititle=\"b\">2</item></choice></query>\n"
        "</ovsl>\n<svg width=\"640\" height=\"480\">\n<defs>\n"
        "<style>label{font-family:Gothic,font-size:12;}</style>\n"
        "<symbol id=\"mark\" style=\"stroke:#ff0000\"><polyline points=\"0,0 4,0 4,4 0,4 0,0\"/>"
        "<text x=\"5\" y=\"0\">P</text></symbol>\n</defs>\n";
    unsigned seed = 7;
    const auto next = [&] { return std::to_string((seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF); };
    for (int i = 0; doc.size() < bytes; ++i) {
        doc += "<g id=\"road" + std::to_string(i) + "\" style=\"stroke:#336699;stroke-width:2\"";
        if (i % 4 == 0) doc += " xlink:href=\"http://map.example/q?id=" + std::to_string(i) + "&amp;k=1\"";
        doc += ">\n\t<polyline points=\"";
        for (int k = 0; k < 12; ++k) doc += next() + "," + next() + " ";
        doc += "\"/>\n\t<text x=\"" + next() + "\" y=\"" + next() + "\" class=\"label\">";
        doc += names[i % 4];
        doc += "</text>\n</g>\n<g style=\"stroke:#000000\">\n\t<path d=\"M " + next() + " " + next() +
               " L " + next() + " " + next() + " L " + next() + " " + next() + "\"/>\n";
        doc += "\t<circle cx=\"" + next() + "\" cy=\"" + next() +
               "\" r=\"40\" style=\"fill:#ffcc00;stroke:#000000\"/>\n";
        doc += "\t<use x=\"" + next() + "\" y=\"" + next() + "\" xlink:href=\"#mark\"/>\n</g>\n";
    }
    doc += "</svg>\n</ovsd>\n";
    return doc;
}

const std::string& document(int64_t megabytes) {
    static std::map<int64_t, std::string> docs;
    std::string& doc = docs[megabytes];
    if (doc.empty()) doc = makeDocument(static_cast<std::size_t>(megabytes) << 20);
    return doc;
}

struct Lists {
    std::unique_ptr<ProcessList> process = std::make_unique<ProcessList>();
    std::unique_ptr<DrawingDataList> drawing = std::make_unique<DrawingDataList>();

    int64_t objects() const {
        int64_t n = drawing->getGroup(0)->getObjectSize() + drawing->getXlinkSize() +
                    process->getExecListSize();
        for (int i = 0; i < drawing->getSymbolSize(); ++i) n += drawing->getSymbol(i)->getObjectSize();
        for (const auto* blocks : {&process->paramList, &process->queryList})
            for (const auto& block : *blocks) n += block->getGuiPartsCount();
        return n;
    }
};

// threads: the builder's drawingThreads (0: chosen by size and machine).
void build(const std::string& bytes, Lists& lists, int threads) {
    OrvessaParser parser;
    parser.processList = lists.process.get();
    parser.drawingList = lists.drawing.get();
    parser.drawingThreads = threads;
    parser.parse(mcutil::decodeShiftJis(bytes));
}

// The build as callers run it: the groups of a large drawing on several
// threads. BM_BuildOneThread is the same build on the calling thread alone.
void buildWith(benchmark::State& state, int threads) {
    const std::string& bytes = document(state.range(0));

    // One build outside the timing for the memory figures.
    tracking = true;
    const long long before = liveBytes.load();
    peakBytes = before;
    int64_t objects = 0;
    long long held = 0;
    {
        Lists lists;
        build(bytes, lists, threads);
        objects = lists.objects();
        held = liveBytes.load() - before;
    }
    const long long peak = peakBytes.load() - before;
    tracking = false;

    for (auto _ : state) {
        Lists lists;
        build(bytes, lists, threads);
        benchmark::DoNotOptimize(lists.drawing.get());
        state.PauseTiming();  // releasing the lists is not building
        lists = Lists();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * objects);
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["bytes_per_object"] = static_cast<double>(held) / static_cast<double>(objects);
    state.counters["peak_per_doc_byte"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
}

void BM_Build(benchmark::State& state) { buildWith(state, 0); }
void BM_BuildOneThread(benchmark::State& state) { buildWith(state, 1); }

// Decoding and scanning only: what the builder does before it walks.
void BM_DecodeAndScan(benchmark::State& state) {
    const std::string& bytes = document(state.range(0));
    const UTParse util;
    for (auto _ : state) {
        ChunkList chunks;
        NodeList nodes;
        const std::u16string text = mcutil::decodeShiftJis(bytes);
        util.sortDocument(text, chunks);
        DocumentStructParser parser(chunks, nodes);
        parser.util = &util;
        parser.readDocument();
        parser.interrelateNamespace();
        benchmark::DoNotOptimize(nodes.data());
        state.PauseTiming();
        parser.destructor();
        chunks = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// Reads every number in a text (runs of digits with sign, point and exponent).
double readNumbers(const char* text) {
    double sum = 0.0;
    for (const char* p = text; *p != '\0';) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
            double v = 0.0;
            const char* end = p;
            while (*end != '\0' && *end != ' ' && *end != ',' && *end != '"') ++end;
            const auto r = std::from_chars(p, end, v);
            sum += v;
            p = r.ptr == p ? p + 1 : r.ptr;
        } else {
            ++p;
        }
    }
    return sum;
}

void walk(const pugi::xml_node& node, double& sum, int64_t& elements) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata) {
            sum += readNumbers(child.value());
            continue;
        }
        if (child.type() != pugi::node_element) continue;
        ++elements;
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
            benchmark::DoNotOptimize(a.name());
            sum += readNumbers(a.value());
        }
        walk(child, sum, elements);
    }
}

// The baseline: pugixml parsing the same bytes (a copy per run, since the
// in-place parse writes into its buffer) and the walk over its tree.
void BM_PugixmlParseAndWalk(benchmark::State& state) {
    const std::string& bytes = document(state.range(0));
    int64_t elements = 0;
    for (auto _ : state) {
        pugi::xml_document xml;
        const pugi::xml_parse_result result =
            xml.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result) state.SkipWithError(result.description());
        double sum = 0.0;
        elements = 0;
        walk(xml, sum, elements);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        xml.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.counters["elements"] = static_cast<double>(elements);
}

BENCHMARK(BM_Build)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOneThread)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndScan)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParseAndWalk)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Texts are measured with font metrics, which need the GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// One frame of generated map documents (bench/mapgen.py: 1, 10 and 50 MB of
// polylines, circles and texts) painted by the layer stack of a new
// connection to the document (as mapclient-render makes it), beside a plain loop of QPainter::drawPolyline
// over the same polyline vertices, already in display pixels, one call per
// line-width pass and one pen for each run of lines of one colour (a
// group), in the same run. The dragged frame paints the stack moved
// as a mouse drag moves it: by tens of pixels, another offset every frame
// (drag 0), or by large jumps of about half the canvas (drag 1). Before
// timing, each offset's frame is checked to show the full frame's pixels,
// moved. The full frame is painted in bands on several threads as the
// layer stack chooses (checked to show the one-thread frame's pixels), and
// beside it on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "app/NewConnection.h"
#include "render/DrawingDataList.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"

namespace {

// A drag of tens of pixels there and back, one step per frame.
const std::vector<Point> kMouseDrag = {{12, -8},  {19, -11}, {27, -15}, {34, -18}, {41, -22}, {47, -25},
                                       {52, -27}, {56, -28}, {58, -29}, {60, -30}, {55, -26}, {48, -21},
                                       {39, -15}, {30, -10}, {21, -6},  {13, -3}};

std::vector<Point> dragOffsets(int kind, int width, int height) {
    if (kind == 0) {
        return kMouseDrag;
    }
    return {{width / 2, -height / 3}, {width / 2 - 9, -height / 3 + 6}, {-width / 2, height / 3}};
}

// The layer stack of a new connection to one map document, which shows
// the document's data area.
struct MapStack {
    explicit MapStack(Dimension size) : canvas(size), manager(LayerSettings{u"Layers", true}) {
        manager.setPanelDrawing(&canvas);
    }
    FixedCanvas canvas;
    LayerManager manager;
};

std::unique_ptr<MapStack> openMap(const QString& path, int width, int height) {
    auto map = std::make_unique<MapStack>(Dimension{width, height});
    FileDocumentSource files(QFileInfo(path).absolutePath());
    NewConnection connection(map->manager, files, mcutil::Console::none());
    connection.openDocument(path.toStdU16String());
    connection.loadLayer(1);
    connection.useDocumentArea(1);
    connection.showLayer(1, connection.startView());
    return map;
}

// Clears image to white and paints every layer into it, moved by offset
// when one is given (a drag in progress).
void paintFrame(MapStack& map, QImage& image, std::optional<Point> offset = std::nullopt) {
    image.fill(Qt::white);
    QPainter painter(&image);
    if (offset) {
        map.manager.drawShifted(painter, *offset);
    } else {
        map.manager.drawLayerData(painter);
    }
}

// The baseline's lines of one colour, drawn with one pen.
struct Pass {
    QColor colour;
    std::vector<std::vector<QPoint>> lines;
};

struct Frame {
    std::unique_ptr<MapStack> map;
    QImage image;
    std::vector<Pass> passes;
};

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

QString documentOf(int mb) {
    const QString path = workDir().filePath(QStringLiteral("map%1").arg(mb));
    if (!QFile::exists(path + QStringLiteral(".ovsd"))) {
        const std::string command = "python3 '" MAPGEN_SCRIPT "' " + std::to_string(mb) + " '" +
                                    path.toStdString() + "'";
        if (std::system(command.c_str()) != 0) {
            return {};
        }
    }
    return path + QStringLiteral(".ovsd");
}

// The stack for a document and canvas, built once per run.
Frame* frameOf(benchmark::State& state) {
    static std::map<std::pair<int, int>, std::unique_ptr<Frame>> frames;
    const int mb = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    auto& slot = frames[{mb, width}];
    if (slot) {
        return slot.get();
    }
    auto frame = std::make_unique<Frame>();
    frame->map = openMap(documentOf(mb), width, height);
    frame->image = QImage(width, height, QImage::Format_RGB32);
    LayerDataList& layer = *frame->map->manager.getLayerDataList(1);
    for (int g = 0; g < layer.drawList->getGroupSize(); ++g) {
        const SVGNode& group = *layer.drawList->getGroup(g);
        for (int i = 0; i < group.getObjectSize(); ++i) {
            const SVGObject& o = *group.getObject(i);
            if (o.TYPE != SVGObject::POLYLINE_STROKE || !o.points || !o.strokeColor) {
                continue;
            }
            Polygon shown = *o.points;
            layer.layerTrans.getDisplayPoints(shown);
            std::vector<QPoint> pts;
            for (int k = 0; k < shown.npoints; ++k) {
                pts.emplace_back(shown.xpoints[static_cast<size_t>(k)], shown.ypoints[static_cast<size_t>(k)]);
            }
            if (frame->passes.empty() || frame->passes.back().colour != *o.strokeColor) {
                frame->passes.push_back({*o.strokeColor, {}});
            }
            // A wide line is drawn as the layer draws it: a one-pixel line
            // per pass, each moved by one pixel down and to the right.
            for (int w = 0; w < o.LineWidth; ++w) {
                std::vector<QPoint>& line = frame->passes.back().lines.emplace_back(pts);
                for (QPoint& p : line) {
                    p += QPoint(w, w);
                }
            }
        }
    }
    slot = std::move(frame);
    return slot.get();
}

void BM_FullFrame(benchmark::State& state) {
    Frame& f = *frameOf(state);
    f.map->manager.setPaintThreads(1);
    paintFrame(*f.map, f.image);
    const QImage oneThread = f.image.copy();
    f.map->manager.setPaintThreads(0);
    paintFrame(*f.map, f.image);
    if (f.image != oneThread) {
        state.SkipWithError("the banded frame differs from the one-thread frame");
        return;
    }
    for (auto _ : state) {
        paintFrame(*f.map, f.image);
        benchmark::DoNotOptimize(f.image.constBits());
    }
}

// The full frame painted on the calling thread alone, beside the banded
// frame of BM_FullFrame.
void BM_FullFrameOneThread(benchmark::State& state) {
    Frame& f = *frameOf(state);
    f.map->manager.setPaintThreads(1);
    for (auto _ : state) {
        paintFrame(*f.map, f.image);
        benchmark::DoNotOptimize(f.image.constBits());
    }
    f.map->manager.setPaintThreads(0);
}

void BM_DraggedFrame(benchmark::State& state) {
    Frame& f = *frameOf(state);
    const int w = f.image.width();
    const int h = f.image.height();
    const std::vector<Point> offsets = dragOffsets(static_cast<int>(state.range(3)), w, h);
    paintFrame(*f.map, f.image);
    const QImage full = f.image.copy();
    // Compare above the copyright line, which stays where it is.
    const int bottom = h - 24;
    for (const Point& d : offsets) {
        paintFrame(*f.map, f.image, d);
        for (int y = std::max(0, -d.y); y < std::min(bottom, bottom - d.y); ++y) {
            const auto* moved = reinterpret_cast<const QRgb*>(f.image.constScanLine(y + d.y));
            const auto* still = reinterpret_cast<const QRgb*>(full.constScanLine(y));
            for (int x = std::max(0, -d.x); x < std::min(w, w - d.x); ++x) {
                if (moved[x + d.x] != still[x]) {
                    state.SkipWithError("the dragged frame differs from the full frame");
                    return;
                }
            }
        }
    }
    size_t step = 0;
    for (auto _ : state) {
        paintFrame(*f.map, f.image, offsets[step++ % offsets.size()]);
        benchmark::DoNotOptimize(f.image.constBits());
    }
}

void BM_PlainPolylineLoop(benchmark::State& state) {
    Frame& f = *frameOf(state);
    for (auto _ : state) {
        f.image.fill(Qt::white);
        QPainter g(&f.image);
        for (const Pass& pass : f.passes) {
            g.setPen(QPen(pass.colour, 0));
            for (const std::vector<QPoint>& pts : pass.lines) {
                g.drawPolyline(pts.data(), static_cast<int>(pts.size()));
            }
        }
        g.end();
        benchmark::DoNotOptimize(f.image.constBits());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int mb : {1, 10, 50}) {
        b->Args({mb, 614, 320});
        b->Args({mb, 2048, 2048});
    }
    b->ArgNames({"MB", "W", "H"})->Unit(benchmark::kMillisecond);
}

void dragSizes(benchmark::internal::Benchmark* b) {
    for (int mb : {1, 10, 50}) {
        for (int drag : {0, 1}) {
            b->Args({mb, 614, 320, drag});
            b->Args({mb, 2048, 2048, drag});
        }
    }
    b->ArgNames({"MB", "W", "H", "drag"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FullFrame)->Apply(sizes);
BENCHMARK(BM_FullFrameOneThread)->Apply(sizes);
BENCHMARK(BM_DraggedFrame)->Apply(dragSizes);
BENCHMARK(BM_PlainPolylineLoop)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// One frame of generated map documents (bench/mapgen.py: 1, 10 and 50 MB of
// polylines, circles and texts) painted by the layer stack that
// mapclient-render builds, beside a plain loop of QPainter::drawPolyline
// over the same polyline vertices, already in display pixels, one call per
// line-width pass, in the same run. The dragged frame paints the stack moved
// by (7, 5); before timing it is checked to show the full frame's pixels,
// moved.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "MapRender.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"

namespace {

constexpr int kDragX = 7;
constexpr int kDragY = 5;

struct Frame {
    std::unique_ptr<maprender::MapStack> map;
    QImage image;
    std::vector<std::pair<QColor, std::vector<QPoint>>> polylines;  // the baseline's passes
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
    maprender::Options options;
    options.input = documentOf(mb);
    options.width = width;
    options.height = height;
    auto frame = std::make_unique<Frame>();
    frame->map = maprender::buildMap(options, nullptr);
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
            for (int w = 0; w < o.LineWidth; ++w) {
                frame->polylines.emplace_back(*o.strokeColor, pts);
            }
        }
    }
    slot = std::move(frame);
    return slot.get();
}

void BM_FullFrame(benchmark::State& state) {
    Frame& f = *frameOf(state);
    for (auto _ : state) {
        maprender::paintFrame(*f.map, f.image);
        benchmark::DoNotOptimize(f.image.constBits());
    }
}

void BM_DraggedFrame(benchmark::State& state) {
    Frame& f = *frameOf(state);
    maprender::paintFrame(*f.map, f.image);
    const QImage full = f.image.copy();
    maprender::paintFrame(*f.map, f.image, Point(kDragX, kDragY));
    // Compare above the copyright line, which stays where it is.
    for (int y = 0; y + kDragY < f.image.height() - 24; ++y) {
        for (int x = 0; x + kDragX < f.image.width(); ++x) {
            if (f.image.pixel(x + kDragX, y + kDragY) != full.pixel(x, y)) {
                state.SkipWithError("the dragged frame differs from the full frame");
                return;
            }
        }
    }
    for (auto _ : state) {
        maprender::paintFrame(*f.map, f.image, Point(kDragX, kDragY));
        benchmark::DoNotOptimize(f.image.constBits());
    }
}

void BM_PlainPolylineLoop(benchmark::State& state) {
    Frame& f = *frameOf(state);
    for (auto _ : state) {
        f.image.fill(Qt::white);
        QPainter g(&f.image);
        for (const auto& [colour, pts] : f.polylines) {
            g.setPen(QPen(colour, 0));
            g.drawPolyline(pts.data(), static_cast<int>(pts.size()));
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

BENCHMARK(BM_FullFrame)->Apply(sizes);
BENCHMARK(BM_DraggedFrame)->Apply(sizes);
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

// Painting one frame of a map layer: the layer painter (transform, line
// passes, culling) against a plain loop of QPainter::drawPolyline over the
// same vertices already in display pixels, in the same run. Polylines are
// random walks of 10 to 40 vertices over a local grid of 100 000 x 52 000
// points shown on a 614 x 320 canvas, as a zoomed-out road map is; the
// dragged frame paints the same layer moved by (7, 5).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "render/LayerCanvas.h"
#include "render/LayerManager.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"

namespace {

// The grid has nearly the canvas's proportions (1.923 against 1.919), so a pixel spans about 163
// grid units on both axes.
constexpr int kWidth = 614;
constexpr int kHeight = 320;
constexpr int kGridX = 100000;
constexpr int kGridY = 52000;

class Canvas : public LayerCanvas {
public:
    Dimension getCanvasSize() const override { return {kWidth, kHeight}; }
    // Nothing is painted on request: the benchmarks alone decide when a frame is drawn.
    void repaintMap() override {}
};

// The manager keeps a pointer to the canvas beside it, so a Map stays at one heap address and the
// canvas is declared first, to be destroyed last.
struct Map {
    Canvas canvas;
    LayerManager manager;
    std::vector<std::vector<QPoint>> display;  // the baseline's vertices
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
};

std::unique_ptr<Map> makeMap(int polylines) {
    auto map = std::make_unique<Map>();
    map->manager.setPanelDrawing(&map->canvas);
    LayerDataList& layer = map->manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, 0);
    TranslationCoordinates& t = layer.procList->dataset->TransCoord;
    t.TYPE_TRANSLATION = Translation::TYPE_TRANSLATION_DIAGONAL;
    // Local y runs opposite to latitude: the corner (0, 52000) pairs with 139.0, 35.0 and (100000,
    // 0) with 140.0, 35.52.
    t.LocalAreaCoord = Coordinates(0, kGridY, kGridX, 0);
    t.GlobalAreaCoord = Coordinates(139.0, 35.0, 140.0, 35.52);
    // The view equals the layer's whole area. It is set before the loop below, which converts
    // vertices through layerTrans.
    layer.setViewCoordinates(Coordinates(139.0, 35.0, 140.0, 35.52));

    // Seeding with the count gives the same lines on every run. Reordering the draws below would
    // change the map and make timings incomparable with earlier ones.
    std::mt19937 rng(static_cast<unsigned>(polylines));
    std::uniform_int_distribution<int> start(0, kGridX);
    std::uniform_int_distribution<int> step(-400, 400);
    std::uniform_int_distribution<int> length(10, 40);
    std::uniform_int_distribution<int> width(1, 2);
    SVGNode& group = *layer.drawList->getGroup(0);
    for (int i = 0; i < polylines; ++i) {
        SVGObject& o = group.addObject();
        o.TYPE = SVGObject::POLYLINE_STROKE;
        o.strokeColor = QColor(80, 80, 80);
        o.LineWidth = width(rng);
        Polygon p;
        int x = start(rng);
        // Folding 0..100000 into 0..51999 makes y up to 48000 twice as likely as the rest.
        int y = start(rng) % kGridY;
        const int n = length(rng);
        for (int k = 0; k < n; ++k) {
            p.addPoint(x, y);
            // Steps aren't clamped, so a walk may leave the grid, by up to 39 * 400 = 15600 units.
            // A full step of 400 is about 2.5 pixels.
            x += step(rng);
            y += step(rng);
        }
        // getDisplayPoints converts in place, so it gets a copy; the layer must keep p in local
        // coordinates.
        Polygon shown = p;
        layer.layerTrans.getDisplayPoints(shown);
        std::vector<QPoint> pts;
        for (int k = 0; k < shown.npoints; ++k) {
            pts.emplace_back(shown.xpoints[static_cast<size_t>(k)], shown.ypoints[static_cast<size_t>(k)]);
        }
        // The baseline draws each line width pass too.
        for (int w = 0; w < o.LineWidth; ++w) {
            // A line of width 2 is stored twice at the same place, unshifted.
            map->display.push_back(pts);
        }
        o.points = std::move(p);
    }
    return map;
}

// Builds each size on first use, outside the timed loops. Benchmarks with the same argument share
// the map and its image, so each frame starts by filling it white.
Map& mapOf(int polylines) {
    static std::map<int, std::unique_ptr<Map>> maps;
    auto& slot = maps[polylines];
    if (!slot) {
        slot = makeMap(polylines);
    }
    return *slot;
}

void BM_LayerFrame(benchmark::State& state) {
    Map& map = mapOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        map.image.fill(Qt::white);
        // The painter lives for one iteration, so its setup and end are timed, here and in the
        // other two benchmarks.
        QPainter g(&map.image);
        map.manager.drawLayerData(g);
    }
}

void BM_LayerFrameDragged(benchmark::State& state) {
    Map& map = mapOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        map.image.fill(Qt::white);
        QPainter g(&map.image);
        map.manager.drawShifted(g, Point(7, 5));
    }
}

void BM_PlainPolylineLoop(benchmark::State& state) {
    Map& map = mapOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        map.image.fill(Qt::white);
        QPainter g(&map.image);
        // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
        g.setPen(QPen(QColor(80, 80, 80), 0));
        for (const auto& pts : map.display) {
            g.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        }
    }
}

BENCHMARK(BM_LayerFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerFrameDragged)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPolylineLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before the application is constructed, which is when Qt picks its platform; no display
    // is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

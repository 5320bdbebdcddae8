#pragma once

// Small scenes for the layer tests: a fake canvas and panel, layers whose
// local points are display pixels, and helpers to build objects by hand and
// to read pixels back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "render/DrawingDataList.h"
#include "render/LayerCanvas.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/LayerParentWindow.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"

namespace layertest {

class FakeCanvas : public LayerCanvas {
public:
    FakeCanvas(int w, int h) : size(w, h) {}
    Dimension getCanvasSize() const override { return size; }
    void repaintMap() override { ++repaints; }
    Dimension size;
    int repaints = 0;
};

class FakePanel : public LayerParentWindow {
public:
    DialogControlHandler* getDialogControlHandler() override { return nullptr; }
    void setScale(const std::string& text) override { scales.push_back(text); }
    bool isShowing() const override { return showing; }
    void setVisible(bool visible) override { visibility.push_back(visible); }
    std::vector<std::string> scales;
    std::vector<bool> visibility;
    bool showing = true;
};

// Gives layer a transform under which local point (x, y) is display pixel
// (scale * x, scale * y), over a canvas of w x h pixels whose view is the
// global area (0, 0) to (w, h).
inline void setPixelTransform(LayerDataList& layer, int w, int h, int scale = 1) {
    TranslationCoordinates& t = layer.procList->dataset->TransCoord;
    t.TYPE_TRANSLATION = Translation::TYPE_TRANSLATION_DIAGONAL;
    t.LocalAreaCoord = Coordinates(0, h, w, 0);
    t.GlobalAreaCoord = Coordinates(0, h - h * scale, w * scale, h);
    layer.setViewCoordinates(Coordinates(0, 0, w, h));
}

inline Polygon poly(std::vector<int> xs, std::vector<int> ys) {
    const int n = static_cast<int>(xs.size());
    return Polygon(std::move(xs), std::move(ys), n);
}

inline SVGObject& addObject(LayerDataList& layer, int type) {
    SVGObject& o = layer.drawList->getGroup(0)->addObject();
    o.TYPE = type;
    return o;
}

inline SVGObject& addLine(LayerDataList& layer, int type, Polygon points, QColor colour, int lineWidth = 1) {
    SVGObject& o = addObject(layer, type);
    o.points = std::move(points);
    if (type == SVGObject::POLYLINE_FILL) {
        o.fillColor = colour;
    } else {
        o.strokeColor = colour;
    }
    o.LineWidth = lineWidth;
    return o;
}

inline SVGObject& addText(LayerDataList& layer, std::u16string text, int x, int y, int size, QColor colour) {
    SVGObject& o = addObject(layer, SVGObject::TEXT);
    o.Text = std::move(text);
    o.x = x;
    o.y = y;
    o.setFontSize(size);
    o.strokeColor = colour;
    return o;
}

struct Scene {
    static constexpr int W = 40;
    static constexpr int H = 30;

    explicit Scene(int w = W, int h = H, LayerSettings settings = {}) : canvas(w, h), manager(std::move(settings)) {
        manager.setPanelDrawing(&canvas);
        manager.setParentWindow(&panel);
    }

    // A new map layer (index = its place among the map layers) with the
    // pixel transform.
    LayerDataList& mapLayer(int scale = 1) {
        const mcutil::MutexLock held(manager.mutex());
        LayerDataList& layer = manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, manager.size() - 1);
        setPixelTransform(layer, canvas.size.width, canvas.size.height, scale);
        return layer;
    }

    QImage blank() const {
        QImage image(canvas.size.width, canvas.size.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

    QImage paint(std::optional<Point> shift = std::nullopt) {
        QImage image = blank();
        QPainter g(&image);
        if (shift) {
            manager.drawShifted(g, *shift);
        } else {
            manager.drawLayerData(g);
        }
        g.end();
        return image;
    }

    FakeCanvas canvas;
    FakePanel panel;
    LayerManager manager;
};

// The picture as rows of '.' (white) and '#' (anything else).
inline std::string ascii(const QImage& image, int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out += image.pixel(x, y) == qRgb(255, 255, 255) ? '.' : '#';
        }
        out += '\n';
    }
    return out;
}

// The smallest rectangle holding every pixel that is not white; empty when
// all are white.
inline QRect inkBounds(const QImage& image) {
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                r = r.united(QRect(x, y, 1, 1));
            }
        }
    }
    return r;
}

inline void saveScreenshot(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(LAYERS_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace layertest

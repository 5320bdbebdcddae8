#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QColor>

#include "base/MessageHandler.h"
#include "draw/DrawingCanvas.h"
#include "render/LayerManager.h"
#include "util/Mutex.h"

// A canvas that is never shown: it records the tool code, the drawing
// mode and its repaints.
class FakeDrawingCanvas : public DrawingCanvas {
  public:
    explicit FakeDrawingCanvas(Dimension size = {500, 400}) : size(size) {}
    Dimension getCanvasSize() const override { return size; }
    void repaintMap() override {
        ++repaints;
        if (onRepaint) onRepaint();
    }
    void startUserDrawingMode() override { userDrawing = true; }
    void exitUserDrawingMode() override { userDrawing = false; }
    void setDrawingType(int type) override { drawingType = type; }
    int getDrawingType() const override { return drawingType; }
    QColor getBackground() const override { return background; }
    QColor getForeground() const override { return Qt::black; }

    Dimension size;
    QColor background{Qt::white};
    int drawingType = 3;
    bool userDrawing = false;
    int repaints = 0;
    std::function<void()> onRepaint;
};

// Keeps the error messages; everything else is ignored.
class RecordingHandler : public MessageHandler {
  public:
    std::vector<std::string> errors;
    void alertMessage(const std::string&) override {}
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string& text) override { errors.push_back(text); }
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string&) override {}
    void updateURLManager() override {}
};

class FakeToolsView : public DrawingToolsView {
  public:
    std::vector<bool> saveStates;
    int ordinary = 0;
    void setSaveEnabled(bool enabled) override { saveStates.push_back(enabled); }
    void setButtonOrdinaryStatus() override { ++ordinary; }
};

// A layer stack holding only the user drawing layer, on a fake canvas.
struct DrawingScene {
    FakeDrawingCanvas canvas;
    LayerManager layers;
    RecordingHandler handler;
    FakeToolsView tools;

    explicit DrawingScene(Dimension size = {500, 400}) : canvas(size) {
        layers.setPanelDrawing(&canvas);
    }

    // Each of these takes the layer lock for its one step, as the event
    // thread does; the tests run on one thread.
    LayerDataList& addLayer(int type, int index) {
        const mcutil::MutexLock held(layers.mutex());
        return layers.addLayer(type, index);
    }
    LayerDataList& layer(int i) {
        const mcutil::MutexLock held(layers.mutex());
        return *layers.getLayerDataList(i);
    }
    void addAddress(const std::u16string& address) {
        const mcutil::MutexLock held(layers.mutex());
        layers.MRL->getURLList().push_back(address);
    }
};

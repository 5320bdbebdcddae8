/*
 * Stands in for the main panel in UI tests, giving windows a working layer stack and canvas to run
 * against. Window code calls it through the panel's interfaces; it hands out its own objects,
 * gives fixed answers, ignores some calls and appends others to one list as text. A test sets the
 * public fields, drives the window and then checks that list. The free functions load texts in a
 * fixed language, pump events until a condition holds, save pictures and fill query blocks.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QThread>
#include <QWidget>

#include "base/DialogControlHandler.h"
#include "base/MessageHandler.h"
#include "render/DatasetData.h"
#include "render/LayerManager.h"
#include "render/QueryDataList.h"
#include "resources/ResourceBundle.h"
#include "ui/CanvasHost.h"
#include "ui/MapPanel.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelQuery.h"

// The main panel as its windows see it: a real layer stack and canvas, and
// every request, message and window call written down.
class FakeMapPanel : public MapPanel, public MessageHandler, public DialogControlHandler, public CanvasHost {
public:
    // Declared before canvas, so it is destroyed after it: the canvas is given a pointer to this
    // manager.
    LayerManager manager;
    PanelDrawing canvas;
    QWidget mainWindow;
    QImage toolbar;
    // Recorded calls in the order they came, repeats included. Messages and dialog calls share the
    // list with requests, so a test can check the order across the interfaces.
    std::vector<std::string> calls;
    bool processing = false;
    // Thrown by requestParam when set.
    std::string paramFailure;
    // Called with the block of each query or parameter request.
    std::function<void(const QueryDataList&)> onRequest;

    FakeMapPanel() {
        // The size that the map in GridDocument.h is laid out for, so its local coordinates are
        // pixels of this canvas.
        canvas.resize(400, 300);
        manager.setPanelDrawing(&canvas);
        canvas.setLayerManager(&manager);
        canvas.setParent(this, this);
        toolbar = QImage(812, 44, QImage::Format_RGB32);
        toolbar.fill(Qt::darkGray);
        mainWindow.setGeometry(40, 40, 300, 300);
    }

    // A map layer with the comment and a fresh process list; returns it.
    LayerDataList& addMapLayer(const std::u16string& comment) {
        const mcutil::MutexLock held(manager.mutex());
        // The size is read under the same lock as the insertion, so both work on one state of the
        // stack.
        LayerDataList& layer = manager.addLayer(LayerManager::TYPE_LAYER_VECTOR, manager.size() - 1);
        layer.procList->dataset->Comment = comment;
        return layer;
    }
    // Layer i under the lock.
    LayerDataList& layer(int i) {
        const mcutil::MutexLock held(manager.mutex());
        // The result is dereferenced right away, so i has to name an existing layer. The lock ends
        // on return and does not cover later use of the reference.
        return *manager.getLayerDataList(i);
    }
    // Compares whole entries: "alert" does not match "alert No data", the full text has to be
    // given.
    bool called(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }

    // MapPanel
    LayerManager& getLayerManager() override { return manager; }
    PanelDrawing& getPanelDrawing() override { return canvas; }
    MessageHandler& messageHandler() override { return *this; }
    DialogControlHandler& dialogControl() override { return *this; }
    const QImage& getToolbarImage() const override { return toolbar; }
    QWidget* window() override { return &mainWindow; }
    bool isPalmMode() const override { return true; }
    bool getConnectStatus() const override { return true; }
    bool isProcessing() const override { return processing; }
    void requestQuery(const ProcessList&, const QueryDataList& queryList) override {
        // Recorded before onRequest runs, so the callback already finds its own request in calls.
        // A block titled "Depth" gives "requestQuery Depth".
        calls.push_back("requestQuery " + QString::fromStdU16String(queryList.Guititle).toStdString());
        if (onRequest) onRequest(queryList);
    }
    void requestParam(const ProcessList&, const QueryDataList& paramList) override {
        // Thrown before anything is recorded, so a failed request leaves no entry in calls and
        // does not reach onRequest.
        if (!paramFailure.empty()) throw std::runtime_error(paramFailure);
        calls.push_back("requestParam " + QString::fromStdU16String(paramList.Guititle).toStdString());
        if (onRequest) onRequest(paramList);
    }
    void uploadToBBSServer(const ProcessList&, const QueryDataList&) override { calls.emplace_back("upload"); }
    void openPositionDialog() override { calls.emplace_back("openPositionDialog"); }
    void closePositionDialog() override { calls.emplace_back("closePositionDialog"); }
    // There is no position dialog here: opening one is only recorded, and code under test has to
    // cope with null.
    FramePosition* getPositionDialog() override { return nullptr; }
    void openDialogUserDrawing(QWidget*) override { calls.emplace_back("openDialogUserDrawing"); }
    void closeDialogUserDrawing() override { calls.emplace_back("closeDialogUserDrawing"); }

    // MessageHandler
    void alertMessage(const std::string& text) override { calls.push_back("alert " + text); }
    int confirmMessage(const std::string&) override { return 0; }
    void connectFailure() override {}
    void connectSuccess() override {}
    void debugMessage(const std::string&) override {}
    void errorMessage(const std::string& text) override { calls.push_back("error " + text); }
    void processForward() override {}
    void progressEnd() override {}
    void progressInitializer() override {}
    void progressStart() override {}
    void queryFinished(int) override {}
    void statusMessage(const std::string&) override {}
    void updateURLManager() override {}

    // DialogControlHandler
    void closeDialogMRL() override { calls.emplace_back("closeDialogMRL"); }
    void openDialogMRL() override {}
    void setLayerManager(LayerManager*) override {}
    void updateDialogMRL(LayerManager*) override {}
    void updateDialogParam(LayerManager*) override {}
    void updateDialogQuery(LayerManager*) override {}

    // CanvasHost: the panel hands a query position to its row.
    void connectHyperLink(const XlinkInformation&) override {}
    void zoomViewArea(const Coordinates&) override {}
    void zoomArea(int, int) override {}
    void scrollViewArea(const Point&) override {}
    void showPosition(const UTDoublePoint&) override {}
    void setQueryPosition(PanelPosition* field, const UTDoublePoint& position) override {
        // Unlike the other canvas callbacks here, this one has an effect, so a test can follow a
        // position from the canvas into the field. A null field is ignored.
        if (field != nullptr) field->setCoordinates(position);
    }
    void setPanelCursor(Qt::CursorShape) override {}
    void runCommand(Command) override {}
    void openRequestList(const QString&) override {}
};

// The locale is named outright and not taken from the system, so the language asked for does not
// depend on the machine running the test.
inline std::unique_ptr<ResourceBundle> english() { return ResourceBundle::forLocale(QLocale(QLocale::English)); }
inline std::unique_ptr<ResourceBundle> japanese() { return ResourceBundle::forLocale(QLocale(QLocale::Japanese)); }

// Runs the event loop until done() or the time is up; whether done().
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    // A steady clock, so a change of the system time neither shortens nor extends the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the deadline, so one that came true during the last pass
    // still counts, and one that already holds returns without processing events.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside an event loop, released widgets go only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A short pause keeps the loop from using a whole core and gives worker threads time to
        // run.
        QThread::msleep(2);
    }
    return true;
}

// Saves a picture of the window in the build folder's screenshots.
inline void screenshot(QWidget& w, const QString& name) {
    const QDir dir(QStringLiteral(UI_SCREENSHOT_DIR));
    // Creates the folder itself with any parents it needs; one that already exists is fine.
    dir.mkpath(QStringLiteral("."));
    w.grab().save(dir.filePath(name + QStringLiteral(".png")));
}

// A part of a block, filled as a document would.
inline QueryData& addPart(QueryDataList& block, int type, const std::u16string& name, const std::u16string& title,
                          const std::u16string& value = u"", const std::u16string& defaultValue = u"") {
    QueryData& part = block.addGuiParts(QueryData::TYPE_PROC_QUERY, type);
    part.Name = name;
    part.Guititle = title;
    part.Default = defaultValue;
    // An empty value skips the call, so the part keeps the value state addGuiParts gave it. The
    // default is set beforehand in both cases.
    if (!value.empty()) part.setValueWithMakeRequest(value);
    return part;
}

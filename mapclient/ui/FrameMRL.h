#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "base/ButtonClickHandler.h"
#include "base/ToolTipHandler.h"

class DialogParam;
class DialogQuery;
class LayerDataList;
class LayerManager;
class MapPanel;
class ProcessList;
class QCheckBox;
class QImage;
class QListWidget;
class QPushButton;
class QueryDataList;
class ResourceBundle;

// The dataset properties of a layer's process list, one line each, in a
// white list with a Close button. Modal.
class DialogProperties : public QDialog {
public:
    DialogProperties(QWidget* parent, const ResourceBundle& resources);
    // The caller holds the layer lock.
    void setProcessList(const ProcessList& processList);
    // The lines setProcessList makes.
    static QStringList propertyLines(const ProcessList& processList);
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list;
};

// The 16 query buttons of the request list window: buttons 0 to 7 are the
// left column top to bottom, 8 to 15 the right one.
class QueryViewControl {
public:
    static constexpr int BUTTON_SIZE = 16;
    explicit QueryViewControl(QWidget& parent);
    // The n-th label shows on button n - 1; at most 16 show.
    void addLabel(const QString& label);
    void clear();
    const QStringList& labels() const { return m_labels; }
    QPushButton* button(int i) const { return m_buttons[static_cast<std::size_t>(i)]; }

private:
    std::array<QPushButton*, BUTTON_SIZE> m_buttons{};
    QStringList m_labels;
};

// The request list window: the layers of the current map (reorder, hide,
// remove), the query and parameter lists of the selected layer as buttons
// that open their dialogs or the drawing tools, and the properties of a
// layer. Owns its child dialogs. GUI thread; the refresh entry points may be
// called from any thread and are then carried over to it.
class FrameMRL : public QWidget, public ButtonClickHandler, public ToolTipHandler {
public:
    static constexpr int FRAME_WIDTH = 470;
    static constexpr int FRAME_HEIGHT = 191;

    // panel and resources are borrowed and outlive the window; manager may
    // be none until setLayerManager.
    FrameMRL(MapPanel& panel, const QImage& toolbar, LayerManager* manager, const ResourceBundle& resources);
    ~FrameMRL() override;

    // Up and Down icons from the toolbar strip (14 by 14 at 426, 0 and
    // 440, 0; the disabled ones 12 rows lower).
    void loadButtonImages(const QImage& picture);

    // Refresh of the contents list (and of an open dialog).
    void setLayerManager(LayerManager* layerManager);
    void updateDialogMRL(LayerManager* layerManager);
    // Rebuild the open parameter or query dialog from the new lists.
    void updateDialogParam(LayerManager* layerManager);
    void updateDialogQuery(LayerManager* layerManager);
    // Requests began or ended: Up, Down and Remove follow (disabled while
    // requests run). The panel calls it when its running state changes.
    void processStateChanged();

    void openDialogParam(const QString& title, const QueryDataList& paramList, const ProcessList& processList);
    void openDialogQuery(const QString& title, const QueryDataList& queryList, const ProcessList& processList);
    void openDialogProperties(const ProcessList& processList);
    void openDialogUserDrawing(LayerManager& layerManager, int index);
    void closeDialogParam();
    void closeDialogQuery();
    void closeDialogProperties();
    void closeDialogUserDrawing();

    // The selected layer's process list while a layer holds it, else the
    // one at the selected index; none when there is none. Use it under the
    // layer lock.
    const ProcessList* getActiveProcessList() const;
    void finishUpdating() { m_updating = false; }

    // ButtonClickHandler, ToolTipHandler: nothing (its buttons are plain).
    void OnClicked(QMouseEvent*) override {}
    bool isShowCaption() override { return false; }
    void showButtonCaption(const std::string&, const QPoint&) override {}

    // Placed beside the main window, or at 100, 50 when embedded.
    void showBeside(QWidget* mainWindow, bool embedded);

    // The widgets, for tests and the panel.
    QListWidget* contentsList() const { return m_list; }
    QPushButton* upButton() const { return m_up; }
    QPushButton* downButton() const { return m_down; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }
    QCheckBox* viewBox() const { return m_view; }
    const QueryViewControl& queryButtons() const { return *m_queryControl; }
    DialogParam* dialogParam() const;
    DialogQuery* dialogQuery() const;
    DialogProperties* dialogProperties() const { return m_dialogProperties; }
    int processListIndex() const { return m_processListIndex; }

    // The user's actions, as the widgets trigger them.
    void selectLayer();
    void upLayer();
    void downLayer();
    void removeLayer();
    void viewChanged();
    void queryButtonClicked(const QString& label);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs call on the GUI thread: at once there, else queued.
    void onGuiThread(std::function<void()> call);
    void refreshList();
    void setUpDownButtons();
    void reselect();
    std::string text(const char* key) const;

    MapPanel& m_panel;
    const ResourceBundle& m_resources;
    LayerManager* m_manager;
    int m_processListIndex = -1;
    const ProcessList* m_activeProcessList = nullptr;
    const QueryDataList* m_activeQueryDataList = nullptr;
    int m_queryDataIndex = -1;
    QString m_queryTitle;
    QPointer<DialogParam> m_dialogParam;
    QPointer<DialogQuery> m_dialogQuery;
    QPointer<DialogProperties> m_dialogProperties;
    bool m_updating = false;

    QListWidget* m_list;
    QPushButton* m_up;
    QPushButton* m_down;
    QCheckBox* m_view;
    QPushButton* m_add;
    QPushButton* m_remove;
    std::unique_ptr<QueryViewControl> m_queryControl;
};

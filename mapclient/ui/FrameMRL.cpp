/*
 * Lists the map's layers, lets the user reorder, remove and hide them, and opens the parameter,
 * query and property dialogs. Row numbers are used as the layer manager's indices, so a move or
 * removal has to change both. selectLayer() remembers the row and the layer's process list, from
 * which the query buttons and the renewal of open dialogs work; m_updating keeps row changes made
 * by the code from running it. Updates from other threads are queued to the GUI thread, and layer
 * data is read under the manager's mutex.
 */
#include "ui/FrameMRL.h"

#include <exception>
#include <iostream>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "base/DialogControlHandler.h"
#include "base/MessageHandler.h"
#include "render/DatasetData.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/QueryDataList.h"
#include "resources/ResourceBundle.h"
#include "ui/DialogParam.h"
#include "ui/DialogQuery.h"
#include "ui/FramePanels.h"
#include "ui/MapPanel.h"
#include "ui/PanelDrawing.h"
#include "util/Numbers.h"

namespace {
QString qs(const std::u16string& s) { return QString::fromStdU16String(s); }
QString num(double v) { return QString::fromStdString(mcutil::toDecimalString(v)); }
// The row text by which setUpDownButtons() knows a layer that is not to be moved.
const QString kUserDrawing = QStringLiteral("User Drawing");

// The etched frame of one half of the window.
void etchedFrame(QWidget* parent, QRect r) {
    (new PanelLineNorth(parent))->setGeometry(r.x(), r.y(), r.width(), 4);
    (new PanelLineSouth(parent))->setGeometry(r.x(), r.bottom() - 3, r.width(), 4);
    (new PanelLineWest(parent))->setGeometry(r.x(), r.y(), 4, r.height());
    (new PanelLineEast(parent))->setGeometry(r.right() - 3, r.y(), 4, r.height());
}

QLabel* heading(QWidget* parent, const QString& text, QRect r) {
    auto* label = new QLabel(QStringLiteral(" ") + text, parent);
    // Without this the label would not fill its background with the colour set below.
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, QColor(198, 198, 198));
    label->setPalette(p);
    label->setGeometry(r);
    return label;
}

// The title a query list goes by: its title, else its name.
const std::u16string& titleOf(const QueryDataList& list) { return !list.Guititle.empty() ? list.Guititle : list.Name; }
}  // namespace

DialogProperties::DialogProperties(QWidget* parent, const ResourceBundle& resources) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(resources.getString("Title_Properties")));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    QPalette p = m_list->palette();
    p.setColor(QPalette::Base, Qt::white);
    m_list->setPalette(p);
    column->addWidget(m_list);
    auto* close = new QPushButton(QString::fromStdString(resources.getString("ButtonLabel_Close")), this);
    column->addWidget(close, 0, Qt::AlignHCenter);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(420, 420);
}

// Needs a process list whose dataset is set. Empty text fields get no line, so the length of the
// upper part varies, while the areas and the deviation control are listed in every case.
QStringList DialogProperties::propertyLines(const ProcessList& processList) {
    QStringList lines;
    const DatasetData& d = *processList.dataset;
    const auto add = [&lines](const char* label, const std::u16string& value) {
        if (!value.empty()) lines << QString::fromLatin1(label) + qs(value);
    };
    add("DataSetName : ", d.Name);
    add("Comment : ", d.Comment);
    add("Creation time : ", d.Creationtime);
    add("Accuracy : ", d.Accuracy);
    add("Copyright : ", d.Copyright);
    add("Message : ", d.Message);
    add("Unit : ", d.Unit);
    add("Request : ", d.Request);
    lines << QString();
    // Two lines for each area, left and bottom first, then right and top; the indent shows how
    // deep the area is nested.
    const auto area = [&lines](const QString& indent, const Coordinates& c) {
        lines << indent + "LB : " + num(c.L) + ", " + num(c.B);
        lines << indent + "RT : " + num(c.R) + ", " + num(c.T);
    };
    lines << "DataArea";
    area("  ", d.DataAreaCoord);
    lines << "RequestArea";
    area("  ", d.RequestAreaCoord);
    lines << "Translation" << "  LocalArea";
    area("    ", d.TransCoord.LocalAreaCoord);
    lines << "  GlobalArea";
    area("    ", d.TransCoord.GlobalAreaCoord);
    lines << "Deviation Control";
    const auto deviation = [&lines](const char* label, const DeviationControlData& c) {
        lines << QString::fromLatin1(label) + QString::fromStdString(mcutil::toDecimalString(c.Threshold)) + " <" +
                     qs(c.BehaviorString) + ">";
    };
    deviation("    ZoomIn    : ", d.devControl.ZoomIn);
    deviation("    ZoomOut  : ", d.devControl.ZoomOut);
    deviation("    Centering : ", d.devControl.Decentering);
    return lines;
}

void DialogProperties::setProcessList(const ProcessList& processList) {
    m_list->clear();
    m_list->addItems(propertyLines(processList));
}

QueryViewControl::QueryViewControl(QWidget& parent) {
    for (int i = 0; i < BUTTON_SIZE; ++i) {
        auto* b = new QPushButton(&parent);
        // Columns of eight buttons, 105 apart, with rows 19 apart: button 9 is in the second
        // column and second row, at x 359 and y 47.
        b->setGeometry(254 + (i / 8) * 105, 28 + (i % 8) * 19, 103, 18);
        b->setAutoDefault(false);
        b->hide();
        // The parent widget owns the buttons; the array only points to them.
        m_buttons[static_cast<std::size_t>(i)] = b;
    }
}

void QueryViewControl::addLabel(const QString& label) {
    m_labels << label;
    const int n = static_cast<int>(m_labels.size());
    // A label beyond the last button is kept in m_labels but not shown.
    if (n > BUTTON_SIZE) return;
    m_buttons[static_cast<std::size_t>(n - 1)]->setText(label);
    m_buttons[static_cast<std::size_t>(n - 1)]->show();
}

void QueryViewControl::clear() {
    // The number of labels decides which button addLabel() fills next, so emptying the list makes
    // it start at the first button again.
    m_labels.clear();
    for (QPushButton* b : m_buttons) {
        b->hide();
        b->setText(QString());
    }
}

FrameMRL::FrameMRL(MapPanel& panel, const QImage& toolbar, LayerManager* manager, const ResourceBundle& resources)
    : QWidget(nullptr, Qt::Window), m_panel(panel), m_resources(resources), m_manager(manager) {
    setWindowTitle(QStringLiteral("MRL"));
    setFixedSize(FRAME_WIDTH, FRAME_HEIGHT);
    // Showing the window leaves the keyboard with the window that has it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::lightGray);
    setPalette(p);

    etchedFrame(this, QRect(2, 2, 240, FRAME_HEIGHT - 4));
    etchedFrame(this, QRect(246, 2, 222, FRAME_HEIGHT - 4));
    heading(this, QString::fromStdString(text("Label_ContentsList")), QRect(8, 7, 228, 18));
    heading(this, QString::fromStdString(text("Label_QueryList")), QRect(252, 7, 210, 18));

    m_list = new QListWidget(this);
    // Room for four rows of 20 and 4 for the frame, 84 in all.
    m_list->setGeometry(8, 28, 202, 4 * 20 + 4);
    QPalette lp = m_list->palette();
    lp.setColor(QPalette::Base, Qt::lightGray);
    m_list->setPalette(lp);
    m_up = new QPushButton(this);
    m_up->setGeometry(212, 28, 24, 22);
    m_down = new QPushButton(this);
    // Lines the button up with the lower edge of the list: it starts at y 90 and, being 22 high,
    // ends at 112 like the list.
    m_down->setGeometry(212, 28 + 84 - 22, 24, 22);
    m_up->setEnabled(false);
    m_down->setEnabled(false);

    m_view = new QCheckBox(QString::fromStdString(text("Label_View")), this);
    QFont mono(QStringLiteral("Monospace"), 12);
    mono.setStyleHint(QFont::Monospace);
    m_view->setFont(mono);
    m_view->setGeometry(10, 120, 120, 22);
    m_view->setEnabled(false);
    m_add = new QPushButton(QString::fromStdString(text("Label_Add")), this);
    m_add->setGeometry(10, 150, 108, 24);
    m_remove = new QPushButton(QString::fromStdString(text("Label_Remove")), this);
    m_remove->setGeometry(126, 150, 108, 24);

    m_queryControl = std::make_unique<QueryViewControl>(*this);
    loadButtonImages(toolbar);

    // Sent for row changes by the user and by the code alike, hence the flag.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        if (!m_updating) selectLayer();
    });
    connect(m_list, &QListWidget::itemActivated, this, [this] {
        const int i = m_list->currentRow();
        if (m_manager == nullptr || i < 0) return;
        // The lock is held until the dialog has copied the layer's data into its lines; show()
        // does not wait for the dialog to close, so the lock is soon released.
        const mcutil::MutexLock held(m_manager->mutex());
        const LayerDataList* layer = m_manager->getLayerDataList(i);
        if (layer != nullptr && layer->procList) openDialogProperties(*layer->procList);
    });
    connect(m_up, &QPushButton::clicked, this, [this] { upLayer(); });
    connect(m_down, &QPushButton::clicked, this, [this] { downLayer(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeLayer(); });
    // clicked comes from the user only, so the setChecked() in selectLayer() does not change a
    // layer's visibility.
    connect(m_view, &QCheckBox::clicked, this, [this] { viewChanged(); });
    for (int i = 0; i < QueryViewControl::BUTTON_SIZE; ++i) {
        QPushButton* b = m_queryControl->button(i);
        // The text is read at the time of the click, because the same button carries other labels
        // once another layer is selected.
        connect(b, &QPushButton::clicked, this, [this, b] { queryButtonClicked(b->text()); });
        b->installEventFilter(this);
    }
    // The list and the buttons report their loss of focus to eventFilter(), which puts the
    // remembered row back.
    m_list->installEventFilter(this);
    for (QPushButton* b : {m_up, m_down, m_add, m_remove}) b->installEventFilter(this);
    if (m_manager != nullptr) setLayerManager(m_manager);
}

FrameMRL::~FrameMRL() {
    closeDialogParam();
    closeDialogQuery();
    closeDialogProperties();
}

DialogParam* FrameMRL::dialogParam() const { return m_dialogParam; }
DialogQuery* FrameMRL::dialogQuery() const { return m_dialogQuery; }

std::string FrameMRL::text(const char* key) const { return m_resources.getString(key); }

void FrameMRL::loadButtonImages(const QImage& picture) {
    const QRect upRect(426, 0, 14, 14), downRect(440, 0, 14, 14);
    // The down icon lies right of the up icon in the same strip, so a picture that contains it
    // contains both. Otherwise the buttons stay without icons but still work.
    if (picture.isNull() || !picture.rect().contains(downRect)) {
        std::cout << "failed to load icon image!!!" << std::endl;
        return;
    }
    const auto icon = [&picture](QRect r) {
        QIcon i(QPixmap::fromImage(picture.copy(r)));
        // The disabled look is cut from 12 pixels further down in the picture.
        i.addPixmap(QPixmap::fromImage(picture.copy(r.translated(0, 12))), QIcon::Disabled);
        return i;
    };
    m_up->setIcon(icon(upRect));
    m_down->setIcon(icon(downRect));
    m_up->setIconSize(QSize(14, 14));
    m_down->setIconSize(QSize(14, 14));
}

// Runs the call at once on the window's own thread. From any other thread it is queued and this
// returns before it has run, so whatever the call refers to must live until then; if the window is
// destroyed first, the call is dropped.
void FrameMRL::onGuiThread(std::function<void()> call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void FrameMRL::updateDialogMRL(LayerManager* layerManager) {
    onGuiThread([this, layerManager] { setLayerManager(layerManager); });
}

void FrameMRL::setLayerManager(LayerManager* layerManager) {
    // Lets other threads call this directly: the request comes back here through the event queue,
    // then on the right thread.
    if (QThread::currentThread() != thread()) {
        updateDialogMRL(layerManager);
        return;
    }
    // A refresh asked for during a refresh is ignored, and a null manager leaves the present one
    // in place.
    if (m_updating || layerManager == nullptr) return;
    m_updating = true;
    // A refresh brings the window forward without taking the keyboard from
    // the window the user is typing in.
    if (isVisible()) raise();
    m_manager = layerManager;
    try {
        refreshList();
        // The buttons follow the selected layer's new lists.
        if (m_list->currentRow() >= 0) selectLayer();
        if (m_dialogParam)
            updateDialogParam(layerManager);
        else if (m_dialogQuery)
            updateDialogQuery(layerManager);
    } catch (const std::exception&) {
        // The rows may be half filled at this point, so none are kept.
        m_list->clear();
    }
    // Stands after the catch so that it runs on success and on failure.
    finishUpdating();
    setUpDownButtons();
}

void FrameMRL::refreshList() {
    // The old value is put back at the end, because a call from setLayerManager() must not end the
    // updating state of its caller.
    const bool wasUpdating = m_updating;
    m_updating = true;
    int selected = m_list->currentRow();
    // The selection is kept by row number, not by layer. With no row selected the last one is
    // taken; on the first filling that is -1, and no row is set below.
    if (selected < 0) selected = m_list->count() - 1;
    m_list->clear();
    {
        // The block releases the lock before the selection changes.
        const mcutil::MutexLock held(m_manager->mutex());
        for (int i = 0; i < m_manager->size(); ++i) {
            const LayerDataList* layer = m_manager->getLayerDataList(i);
            if (layer == nullptr || !layer->procList || !layer->procList->dataset) continue;
            m_list->addItem(qs(layer->procList->dataset->Comment));
        }
    }
    // The signal this sends is ignored because m_updating is set, so callers run selectLayer()
    // themselves where they need it.
    if (selected >= 0 && selected < m_list->count()) m_list->setCurrentRow(selected);
    m_updating = wasUpdating;
}

void FrameMRL::processStateChanged() {
    onGuiThread([this] { setUpDownButtons(); });
}

void FrameMRL::setUpDownButtons() {
    const int n = m_list->count();
    const int i = m_list->currentRow();
    // Layer indices must not move under running requests.
    const bool busy = m_panel.isProcessing();
    m_remove->setEnabled(!busy);
    // The test for i < 0 has to come before item(i), which is null for a row that does not exist.
    if (busy || n == 0 || i < 0 || m_list->item(i)->text() == kUserDrawing) {
        m_up->setEnabled(false);
        m_down->setEnabled(false);
    } else if (i == 1) {
        m_up->setEnabled(false);
        // Row 1 doesn't move above row 0, and moves down only if there is a row 2. With four rows,
        // row 1 can go down, row 2 both ways and row 3 up.
        m_down->setEnabled(n > 2);
    } else if (i == n - 1) {
        m_up->setEnabled(true);
        m_down->setEnabled(false);
    } else {
        m_up->setEnabled(true);
        m_down->setEnabled(true);
    }
}

void FrameMRL::selectLayer() {
    const int i = m_list->currentRow();
    // Remembered before the buttons change: a button that is disabled while
    // it has the focus hands it on, and losing the focus selects the
    // remembered row again.
    if (i >= 0 && m_manager != nullptr) m_processListIndex = i;
    setUpDownButtons();
    // Stays off on each early return below, and comes on only when the row is known to match its
    // layer.
    m_view->setEnabled(false);
    if (i < 0 || m_manager == nullptr) return;
    try {
        // refreshList() locks the same mutex again further down, so it has to allow a second lock
        // by the thread that holds it.
        const mcutil::MutexLock held(m_manager->mutex());
        LayerDataList* layer = m_manager->getLayerDataList(i);
        if (layer == nullptr) {
            refreshList();
            return;
        }
        // The manager may have changed since the rows were made. If the row's text is no longer
        // the layer's comment, the old query buttons stay and the View box remains off.
        if (!layer->procList || !layer->procList->dataset ||
            qs(layer->procList->dataset->Comment) != m_list->item(i)->text())
            return;
        m_queryControl->clear();
        m_view->setEnabled(true);
        // A layer that has no drawing layer yet counts as visible.
        m_view->setChecked(layer->drawingLayer == nullptr || layer->drawingLayer->isVisible());
        ProcessList& list = *layer->procList;
        if (QueryDataList* param = list.getParamDataList(0)) {
            // The default title is written into the layer's own data, not only onto the button, so
            // later readers of the list find the same title.
            if (param->Guititle.empty()) param->Guititle = QString::fromStdString(text("ProgramString_ViewSetting")).toStdU16String();
            m_queryControl->addLabel(qs(param->Guititle));
        }
        // The queries follow the parameter button, in list order; one with neither title nor name
        // gets no button.
        for (const auto& query : list.queryList)
            if (!titleOf(*query).empty()) m_queryControl->addLabel(qs(titleOf(*query)));
        // A plain pointer that doesn't keep the list alive; getActiveProcessList() checks it
        // against the layers before handing it out.
        m_activeProcessList = &list;
    } catch (const std::exception&) {
        refreshList();
    }
}

void FrameMRL::reselect() {
    if (m_processListIndex >= 0 && m_processListIndex < m_list->count() && m_list->currentRow() != m_processListIndex) {
        // Only the highlight moves back. With the flag clear, selectLayer() would run and rebuild
        // the query buttons.
        m_updating = true;
        m_list->setCurrentRow(m_processListIndex);
        m_updating = false;
    }
}

void FrameMRL::upLayer() {
    const int i = m_list->currentRow();
    // Processing may have begun since the buttons were last set, so it is tested again; the same
    // holds for moving down and removing.
    if (m_manager == nullptr || i < 1 || m_panel.isProcessing()) return;
    m_manager->upLayer(i);
    // The selection goes along with the layer: after row 2 moves up, row 1 is selected.
    // refreshList() then keeps that row number and writes the texts in the manager's new order.
    m_list->setCurrentRow(i - 1);
    refreshList();
    selectLayer();
}

void FrameMRL::downLayer() {
    const int i = m_list->currentRow();
    if (m_manager == nullptr || i < 1 || i + 1 >= m_list->count() || m_panel.isProcessing()) return;
    m_manager->downLayer(i);
    // Keeps selectLayer() from running while the rows still show the old order; it runs once,
    // after the refresh.
    m_updating = true;
    m_list->setCurrentRow(i + 1);
    m_updating = false;
    refreshList();
    selectLayer();
}

void FrameMRL::removeLayer() {
    const int i = m_list->currentRow();
    if (m_manager == nullptr || i < 1 || m_panel.isProcessing()) return;
    // Used only to compare addresses, and stays null if the manager has no such layer.
    const ProcessList* removed = nullptr;
    {
        const mcutil::MutexLock held(m_manager->mutex());
        if (const LayerDataList* layer = m_manager->getLayerDataList(i)) removed = layer->procList.get();
    }
    // The dialogs of the removed layer go with it.
    if (m_dialogParam && &m_dialogParam->processList() == removed) closeDialogParam();
    if (m_dialogQuery && &m_dialogQuery->processList() == removed) closeDialogQuery();
    closeDialogProperties();
    // The remembered pointers lead into the layer's data, so they are dropped before the manager
    // removes the layer.
    if (m_activeProcessList == removed) {
        m_activeProcessList = nullptr;
        m_activeQueryDataList = nullptr;
        m_queryControl->clear();
    }
    m_updating = true;
    // takeItem() hands the item to the caller, who has to delete it.
    delete m_list->takeItem(i);
    // The row above always exists, since i is at least 1: removing row 3 selects row 2.
    m_list->setCurrentRow(i - 1);
    m_updating = false;
    // Comes after the dialogs are closed and the pointers cleared, as the layer's lists may end
    // with this call.
    m_manager->removeLayer(i);
    m_processListIndex = i - 1;
    selectLayer();
}

void FrameMRL::viewChanged() {
    const int i = m_list->currentRow();
    if (m_manager == nullptr || i < 0) return;
    {
        const mcutil::MutexLock held(m_manager->mutex());
        LayerDataList* layer = m_manager->getLayerDataList(i);
        // Without a drawing layer there is nothing to switch, and no repaint follows.
        if (layer == nullptr || layer->drawingLayer == nullptr) return;
        layer->drawingLayer->setVisible(m_view->isChecked());
    }
    // The lock has been released by now, so the repaint does not run under it.
    QWidget& canvas = m_panel.getPanelDrawing();
    canvas.hide();
    canvas.show();
    m_manager->repaintMap();
}

// The lock taken here ends with the call. A caller that reads through the pointer has to hold the
// manager's mutex itself, as queryButtonClicked() does.
const ProcessList* FrameMRL::getActiveProcessList() const {
    if (m_manager == nullptr) return nullptr;
    const mcutil::MutexLock held(m_manager->mutex());
    // The remembered list counts only while a layer still holds it.
    for (int i = 0; i < m_manager->size(); ++i)
        if (m_activeProcessList != nullptr && m_manager->getLayerDataList(i)->procList.get() == m_activeProcessList)
            return m_activeProcessList;
    // The remembered list is gone or was never set, so the layer of the selected row takes its
    // place.
    const LayerDataList* layer = m_manager->getLayerDataList(m_list->currentRow());
    return layer != nullptr ? layer->procList.get() : nullptr;
}

// Buttons are told apart by label alone: first the drawing tool, then the parameter list, then the
// queries in order. If two share a label, the first match is opened.
void FrameMRL::queryButtonClicked(const QString& label) {
    if (m_manager == nullptr) return;
    try {
        // Held to the end, because the dialogs are made from lists that belong to the layer;
        // getActiveProcessList() locks again on the same thread.
        const mcutil::MutexLock held(m_manager->mutex());
        const ProcessList* active = getActiveProcessList();
        if (active == nullptr) return;
        const QString drawTool = QString::fromStdString(text("ProgramString_Drawtool"));
        if (label == drawTool) {
            openDialogUserDrawing(*m_manager, m_processListIndex);
            return;
        }
        if (const QueryDataList* param = active->getParamDataList(0)) {
            const QString title = param->Guititle.empty() ? QString::fromStdString(text("ProgramString_ViewSetting"))
                                                          : qs(param->Guititle);
            if (label == title) {
                openDialogParam(title, *param, *active);
                // The click may have moved the focus or the row, so the remembered layer is
                // highlighted again.
                reselect();
                return;
            }
        }
        for (int q = 0; q < active->getQueryListSize(); ++q) {
            const QueryDataList& list = *active->getQueryDataList(q);
            const QString title = qs(titleOf(list));
            if (title == drawTool || title != label) continue;
            m_activeQueryDataList = &list;
            openDialogQuery(title, list, *active);
            m_queryDataIndex = q;
            m_queryTitle = title;
            reselect();
            return;
        }
    } catch (const std::exception&) {
        refreshList();
    }
}

void FrameMRL::openDialogParam(const QString& title, const QueryDataList& paramList, const ProcessList& processList) {
    // One parameter dialog at a time: while it is open, another click on its button opens nothing.
    // The query and property dialogs follow the same rule.
    if (m_dialogParam || m_manager == nullptr) return;
    m_dialogParam = new DialogParam(*this, m_panel, m_resources, title, paramList, processList, *m_manager);
    m_dialogParam->setVisible(true);
}

void FrameMRL::openDialogQuery(const QString& title, const QueryDataList& queryList, const ProcessList& processList) {
    if (m_dialogQuery || m_manager == nullptr) return;
    m_dialogQuery = new DialogQuery(*this, m_panel, m_resources, title, queryList, processList, *m_manager);
    m_dialogQuery->setVisible(true);
}

void FrameMRL::openDialogProperties(const ProcessList& processList) {
    if (m_dialogProperties) return;
    m_dialogProperties = new DialogProperties(this, m_resources);
    m_dialogProperties->setAttribute(Qt::WA_DeleteOnClose);
    // The texts are copied now, so the open dialog does not follow later changes of the layer.
    m_dialogProperties->setProcessList(processList);
    const QRect w = frameGeometry();
    // Centres the dialog on the window: at 420 by 420 its corner lies 210 left of and above the
    // centre.
    m_dialogProperties->move(w.center() - QPoint(m_dialogProperties->width() / 2, m_dialogProperties->height() / 2));
    m_dialogProperties->show();
}

void FrameMRL::openDialogUserDrawing(LayerManager& layerManager, int) {
    // Drawing needs the coordinates of a loaded map. With fewer than two layers the user is told
    // that they are unknown and asked to load a base picture.
    if (layerManager.size() < 2) {
        m_panel.messageHandler().errorMessage(
            "描画範囲となる地図座標が不明です。　下絵をロードしてください。");
        return;
    }
    m_panel.openDialogUserDrawing(this);
}

// Each close hides the dialog and releases it once its own handlers have
// returned (a dialog's Close button runs this from inside the dialog).
void FrameMRL::closeDialogParam() {
    if (DialogParam* d = m_dialogParam) {
        // Emptied before hide(), so any handler that hiding sets off already finds no dialog.
        m_dialogParam = nullptr;
        d->hide();
        d->deleteLater();
    }
}

void FrameMRL::closeDialogQuery() {
    if (DialogQuery* d = m_dialogQuery) {
        m_dialogQuery = nullptr;
        d->hide();
        d->deleteLater();
    }
}

void FrameMRL::closeDialogProperties() {
    if (DialogProperties* d = m_dialogProperties) {
        m_dialogProperties = nullptr;
        d->hide();
        d->deleteLater();
    }
}

void FrameMRL::closeDialogUserDrawing() { m_panel.closeDialogUserDrawing(); }

void FrameMRL::updateDialogParam(LayerManager* layerManager) {
    onGuiThread([this, layerManager] {
        if (!m_dialogParam || layerManager == nullptr) return;
        // The dialog is replaced, not refilled: its position is noted, the old one is closed, and
        // a new one is made from the current lists at the same place.
        const QPoint at = m_dialogParam->pos();
        closeDialogParam();
        m_manager = layerManager;
        const mcutil::MutexLock held(m_manager->mutex());
        // The layer is found by the remembered row. If it or its parameter list is gone, the
        // dialog stays closed.
        const LayerDataList* layer = m_manager->getLayerDataList(m_processListIndex);
        if (layer == nullptr || !layer->procList) return;
        m_activeProcessList = layer->procList.get();
        const QueryDataList* param = m_activeProcessList->getParamDataList(0);
        // A parameter list without any parts would give an empty dialog, so none is opened.
        if (param == nullptr || param->getGuiParts(0) == nullptr) return;
        m_dialogParam = new DialogParam(*this, m_panel, m_resources, qs(!param->Name.empty() ? param->Name : param->Guititle),
                                        *param, *m_activeProcessList, *m_manager);
        m_dialogParam->setVisible(at);
    });
}

void FrameMRL::updateDialogQuery(LayerManager* layerManager) {
    onGuiThread([this, layerManager] {
        if (!m_dialogQuery || layerManager == nullptr) return;
        const QPoint at = m_dialogQuery->pos();
        m_manager = layerManager;
        // The title is the key for finding the query again and has to be read before
        // closeDialogQuery() empties the pointer.
        const QString title = m_dialogQuery->windowTitle().trimmed();
        closeDialogQuery();
        const mcutil::MutexLock held(m_manager->mutex());
        const LayerDataList* layer = m_manager->getLayerDataList(m_processListIndex);
        if (layer == nullptr || !layer->procList) return;
        m_activeProcessList = layer->procList.get();
        // Found again by the rule its button goes by: title, else name.
        for (const auto& list : m_activeProcessList->queryList) {
            // The first list with this title is taken; if none has it any more, the dialog stays
            // closed.
            if (qs(titleOf(*list)) != title) continue;
            m_activeQueryDataList = list.get();
            m_dialogQuery = new DialogQuery(*this, m_panel, m_resources, title, *list, *m_activeProcessList, *m_manager);
            m_dialogQuery->setVisible(at);
            return;
        }
    });
}

void FrameMRL::showBeside(QWidget* mainWindow, bool embedded) {
    if (embedded || mainWindow == nullptr) {
        move(100, 50);
    } else {
        const QRect m = mainWindow->frameGeometry();
        const int screenWidth = screen() != nullptr ? screen()->geometry().width() : 1024;
        // Leaves a gap of 16: beside a main window at x 0 that is 800 wide, this one starts at x
        // 816, provided its own width still fits the screen from there. Otherwise it is centred
        // over the main window.
        if (m.x() + 16 + m.width() + width() <= screenWidth)
            move(m.x() + 16 + m.width(), m.y());
        else
            move(m.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void FrameMRL::closeEvent(QCloseEvent* event) {
    // The window doesn't close by itself; the request goes to the panel's dialog control, which
    // handles the closing.
    event->ignore();
    m_panel.dialogControl().closeDialogMRL();
}

bool FrameMRL::eventFilter(QObject* watched, QEvent* event) {
    // The selection follows the layer being worked on.
    if (event->type() == QEvent::FocusOut) reselect();
    // The event is only watched: it goes on to the button or list, whose own focus handling still
    // runs.
    return QWidget::eventFilter(watched, event);
}

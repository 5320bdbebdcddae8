#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "base/RequestHandler.h"
#include "ui/PanelQuery.h"

class FrameMRL;
class LayerManager;
class MapPanel;
class ProcessList;
class QPushButton;
class QScrollArea;
class QueryData;
class QueryDataList;
class ResourceBundle;

// What the query and the parameter dialog share: one row per GUI part of a
// block in an etched, scrolling frame, a centred button row, the height by
// the count of rows, the placement over the request list window and the
// check of the inputs. Modeless, owned by the request list window, GUI
// thread only. The block and its process list are borrowed from a layer and
// checked for still being installed before each use.
class QueryDialogBase : public QDialog, public RequestHandler {
public:
    static constexpr int DIALOG_WIDTH = 376;

    ~QueryDialogBase() override;

    // The count of rows that show: button parts with a name and a title,
    // every other part but hidden ones.
    static int countVisibleRows(const QueryDataList& block);
    // 28 + 4 + 24 per row, or 34 + 4 + 27 for a single row.
    static int dialogHeight(int rows);

    // Shown centred over the request list window (placement below), or
    // hidden.
    void setVisible(bool visible) override;
    // Shown with its top left corner at that screen point.
    void setVisible(QPoint point);

    QueryControl& queryControl() { return *m_control; }
    const ProcessList& processList() const { return m_processList; }
    const QueryDataList& block() const { return m_block; }
    QPushButton* requestButton() const { return m_request; }
    QPushButton* closeButton() const { return m_close; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    QueryDialogBase(FrameMRL& frame, MapPanel& panel, const ResourceBundle& resources, const QString& title,
                    const QueryDataList& block, const ProcessList& processList, LayerManager& manager);
    // Makes the rows (the caller holds the layer lock) and sizes the
    // dialog; paramHandler is none for a query dialog.
    void build(ParamHandler* paramHandler);
    // Checks every part but those whose kinds are skipped: an invalid part's
    // field is selected, the first one focused; valid fields lose their
    // selection. True when all are valid.
    bool checkInputs(const std::vector<int>& skippedKinds);
    void showError(const std::string& text);
    std::string text(const char* key) const;
    QPushButton* addButton(const QString& label);
    void changeEvent(QEvent* event) override;
    // Esc closes the dialog as its window's close box does.
    void reject() override;

    FrameMRL& m_frame;
    MapPanel& m_panel;
    const ResourceBundle& m_resources;
    const QueryDataList& m_block;
    const ProcessList& m_processList;
    LayerManager& m_manager;
    QWidget* m_rows = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_buttonRow = nullptr;
    QPushButton* m_request = nullptr;
    QPushButton* m_close = nullptr;
    std::unique_ptr<QueryControl> m_control;
};

// The query dialog: the Request button, or a button row, asks the main
// panel for a query request with the block once every part is valid.
class DialogQuery : public QueryDialogBase {
public:
    DialogQuery(FrameMRL& frame, MapPanel& panel, const ResourceBundle& resources, const QString& title,
                const QueryDataList& queryList, const ProcessList& processList, LayerManager& manager);

    // RequestHandler: `queryData` is the pressed button part, or none for
    // the Request button.
    void sendRequest(QueryData* queryData) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

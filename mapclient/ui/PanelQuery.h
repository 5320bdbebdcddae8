#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "trans/UTDoublePoint.h"

class FunctionHandler;
class LayerDataList;
class LayerManager;
class ParamHandler;
class ProcessList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QueryControl;
class QueryData;
class QueryDataList;
class RequestHandler;

// One row of a query or parameter dialog: shows one GUI part of the block
// and writes what the user enters straight into the part. The part lives in
// a layer's process list, which request threads replace; every read and
// write of it takes the layer lock and first checks, through the row's
// QueryControl, that the block is still installed. GUI thread only.
class PanelQuery : public QWidget {
public:
    static constexpr int ROW_WIDTH = 298;
    static constexpr int ROW_HEIGHT = 26;

    ~PanelQuery() override;

    // The part shown; valid while the control says the block is installed.
    QueryData& queryData() const { return m_queryData; }
    const int TYPE;
    // 0 when the row reports its changes to a parameter dialog, else 1.
    const int TYPE_PROC;
    // The part's value, default and title when the row was made.
    const std::u16string Value;
    const std::u16string Default;
    const std::u16string Guititle;

    virtual void toDefault() {}
    // The row's text field, for the validity check; none for rows without.
    virtual QLineEdit* textField() const { return nullptr; }

protected:
    PanelQuery(QueryData& part, QueryControl& control);
    // What the row shows at first: Value, else Default, else nothing.
    std::u16string shownValue() const;
    // value := text on the part (when its block is still installed), then,
    // in a parameter dialog, the change is reported.
    void setValue(const std::u16string& text, bool report = true);
    // Re-reads the part's Default; empty when the block is gone.
    std::u16string currentDefault() const;
    QLabel* titleLabel();
    void paintEvent(QPaintEvent* event) override;

    QueryData& m_queryData;
    QueryControl& m_control;
};

// Title and a text field: text (2) and password (11) parts, which take the
// text as typed, and int (5), double (6) and drawing-tools (4) parts. Int
// and double take the trimmed text; drawing-tools fields change nothing.
class PanelText : public PanelQuery {
public:
    PanelText(QueryData& part, QueryControl& control);
    void toDefault() override;
    QLineEdit* textField() const override { return m_field; }

protected:
    QLineEdit* m_field;
};

// Title and a text field with the button "POS.", which takes the field's
// value from the next click on the map.
class PanelPosition : public PanelText {
public:
    PanelPosition(QueryData& part, QueryControl& control, FunctionHandler* canvas);
    // The clicked position in map coordinates: "x,y" in the field and as
    // the value; the button is enabled again.
    void setCoordinates(const UTDoublePoint& pair);
    // The map no longer waits for this row's click: the button is enabled.
    void endPositionRead();
    QPushButton* positionButton() const { return m_button; }

private:
    QPushButton* m_button;
    FunctionHandler* m_canvas;
};

// Title and a value label: null (0) parts, which take Default on
// toDefault, and print (9) parts, which never change.
class PanelNull : public PanelQuery {
public:
    PanelNull(QueryData& part, QueryControl& control);
    void toDefault() override;
    QLabel* valueLabel() const { return m_value; }

private:
    QLabel* m_value;
};

class PanelChoice : public PanelQuery {
public:
    PanelChoice(QueryData& part, QueryControl& control);
    void toDefault() override;
    QComboBox* choice() const { return m_choice; }

private:
    QComboBox* m_choice;
};

class PanelButton : public PanelQuery {
public:
    PanelButton(QueryData& part, QueryControl& control, RequestHandler* handler);
    void toDefault() override;
    QPushButton* button() const { return m_button; }

private:
    QPushButton* m_button;
};

class PanelBoolean : public PanelQuery {
public:
    PanelBoolean(QueryData& part, QueryControl& control);
    void toDefault() override;
    QCheckBox* checkBox() const { return m_box; }

private:
    void boxChanged();
    QCheckBox* m_box;
};

// The rows of one dialog, made from the parts of its block, in a single
// column of `panel`. The dialog is the request handler of button rows and,
// for a parameter dialog, the handler of changes; the canvas takes POS.
// clicks. All borrowed: manager, process list and block are checked for
// still being installed before each use (attached()). GUI thread only.
class QueryControl {
public:
    QueryControl(QWidget& panel, LayerManager& manager, const ProcessList& processList,
                 const QueryDataList& block, RequestHandler* requestHandler, FunctionHandler* canvas,
                 ParamHandler* paramHandler);
    ~QueryControl();

    // Adds the row of part's kind; none for hidden and object parts and for
    // button parts without a name. The caller holds the layer lock.
    PanelQuery* add(QueryData& part);
    // The part of a row, none for a row it does not hold.
    QueryData* getQueryData(const PanelQuery* row) const;
    void toDefault();
    void removeAllElements();
    const std::vector<PanelQuery*>& rows() const { return m_rows; }
    // The row showing part, none when there is none.
    PanelQuery* rowOf(const QueryData* part) const;

    // Whether the block is still in the process list of a layer of the
    // manager and, when a part is given, still holds that part. Takes the
    // layer lock; hold it across this and the use.
    bool attached(const QueryData* part = nullptr) const;
    // The layer whose process list holds the block; none when it is gone.
    // The caller holds the layer lock and uses the layer under it.
    LayerDataList* layer() const;
    LayerManager& manager() const { return m_manager; }
    const ProcessList& processList() const { return m_processList; }
    const QueryDataList& block() const { return m_block; }
    ParamHandler* paramHandler() const { return m_paramHandler; }

private:
    QWidget& m_panel;
    LayerManager& m_manager;
    const ProcessList& m_processList;
    const QueryDataList& m_block;
    RequestHandler* m_requestHandler;
    FunctionHandler* m_canvas;
    ParamHandler* m_paramHandler;
    std::vector<PanelQuery*> m_rows;
};

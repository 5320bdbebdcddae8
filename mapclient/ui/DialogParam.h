#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/ParamHandler.h"
#include "ui/DialogQuery.h"

class QPushButton;

// The parameter dialog of a layer: its rows report each change to the
// layer's parameter values; Request asks the main panel for a parameter
// request when a value differs from the one last applied to the layer, or
// after Default; Close applies the block to the layer.
class DialogParam : public QueryDialogBase, public ParamHandler {
public:
    DialogParam(FrameMRL& frame, MapPanel& panel, const ResourceBundle& resources, const QString& title,
                const QueryDataList& paramList, const ProcessList& processList, LayerManager& manager);

    // RequestHandler: `queryData` is the pressed button part, or none for
    // the Request button.
    void sendRequest(QueryData* queryData) override;
    // ParamHandler: the part's name and value go to the layer.
    void paramValueChanged(QueryData* queryData) override;
    // The Default button: every row to its default; the next Request sends.
    void resetToDefalt();
    bool isDefaultButtonClicked() const { return m_defaultButtonClicked; }
    QPushButton* defaultButton() const { return m_default; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Sends the block; false when nothing was sent.
    bool sendParam(QueryData* pressed);
    // The Close button: the window closes, then the block is applied.
    void closeAndApply();
    // Remembers the values now in the block as the ones the layer has.
    void rememberApplied();

    QPushButton* m_default = nullptr;
    bool m_defaultButtonClicked = false;
    std::vector<std::pair<const QueryData*, std::u16string>> m_applied;
};

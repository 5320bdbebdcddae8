/*
 * Lets the user edit a layer's parameter block and passes the result to the map panel or to the
 * layer. A row edit reaches paramValueChanged(), which records it in the layer at once, while
 * Request goes through sendRequest() to sendParam(), which validates, compares and then calls
 * requestParam(). m_applied and m_defaultButtonClicked together decide whether there is anything
 * to send. The parts and the layer are used under the manager's mutex.
 */
#include "ui/DialogParam.h"

#include <exception>

#include <QCloseEvent>
#include <QPushButton>

#include "render/LayerManager.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "resources/ResourceBundle.h"
#include "ui/FrameMRL.h"
#include "ui/MapPanel.h"

namespace {
// A change of case alone is no change: "ON" against "on" gives false, "500" against "850" gives
// true.
bool differsIgnoringCase(const std::u16string& a, const std::u16string& b) {
    return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive) != 0;
}
}  // namespace

DialogParam::DialogParam(FrameMRL& frame, MapPanel& panel, const ResourceBundle& resources, const QString& title,
                         const QueryDataList& paramList, const ProcessList& processList, LayerManager& manager)
    : QueryDialogBase(frame, panel, resources, title, paramList, processList, manager) {
    // The buttons go in before build(), which closes the button row with a stretch.
    m_default = addButton(QString::fromStdString(text("ButtonLabel_Default")));
    m_request = addButton(QString::fromStdString(text("ButtonLabel_Request")));
    m_close = addButton(QString::fromStdString(text("ButtonLabel_Close")));
    {
        const mcutil::MutexLock held(manager.mutex());
        // Parts take their own value again, or the one the layer keeps for
        // their name, before the rows show them.
        QueryControl probe(*m_rows, manager, processList, paramList, nullptr, nullptr, nullptr);
        if (LayerDataList* layer = probe.layer()) {
            for (const auto& part : paramList.GuiPartsList) {
                if (part->Name.empty()) continue;
                // A part's own non-empty value wins over the layer's. With "500" kept in the
                // layer, an empty part takes "500", while a part holding "850" keeps it.
                if (!part->Value.empty()) {
                    const std::u16string value = part->Value;
                    part->setValueWithMakeRequest(value);
                } else if (auto it = layer->paramValue.find(part->Name);
                           it != layer->paramValue.end() && !it->second.empty()) {
                    part->setValueWithMakeRequest(it->second);
                }
            }
        }
        build(this);
        // Taken after the values are restored, so an untouched dialog has nothing to send.
        rememberApplied();
    }
    connect(m_default, &QPushButton::clicked, this, [this] { resetToDefalt(); });
    connect(m_request, &QPushButton::clicked, this, [this] { sendRequest(nullptr); });
    connect(m_close, &QPushButton::clicked, this, [this] { closeAndApply(); });
}

void DialogParam::rememberApplied() {
    m_applied.clear();
    for (const auto& part : m_block.GuiPartsList) m_applied.emplace_back(part.get(), part->Value);
}

void DialogParam::sendRequest(QueryData* queryData) {
    // The flag survives a refused or failed request, so pressing Request again after Default still
    // sends.
    if (sendParam(queryData)) m_defaultButtonClicked = false;
}

bool DialogParam::sendParam(QueryData* pressed) {
    if (!checkInputs({QueryData::TYPE_PRINT, QueryData::TYPE_BOOLEAN, QueryData::TYPE_CHOICE,
                      QueryData::TYPE_DRAWINGTOOLS, QueryData::TYPE_HIDDEN, QueryData::TYPE_OBJECT})) {
        showError(text("Message_InvalidValue"));
        return false;
    }
    try {
        const mcutil::MutexLock held(m_manager.mutex());
        if (!m_control->attached()) return false;
        // Changed means: not the value the layer was last given, which the
        // part's default need not be.
        bool changed = m_defaultButtonClicked;
        for (const auto& [part, applied] : m_applied) {
            if (changed) break;
            // A button's value is set to "true" by the sending itself, so it doesn't count as an
            // edit.
            if (part->TYPE == QueryData::TYPE_BUTTON) continue;
            changed = differsIgnoringCase(part->Value, applied);
        }
        if (!changed) return false;
        if (pressed != nullptr && pressed->TYPE == QueryData::TYPE_BUTTON && m_control->attached(pressed)) {
            pressed->setValueWithMakeRequest(std::u16string_view(u"true"));
            pressed->Default = u"false";
        }
        // The new baseline is taken once requestParam() has returned. If it throws, m_applied
        // keeps the old values and the next Request still sees the difference.
        m_panel.requestParam(m_processList, m_block);
        rememberApplied();
        return true;
    } catch (const std::exception& e) {
        showError(e.what());
        return false;
    }
}

void DialogParam::paramValueChanged(QueryData* queryData) {
    m_defaultButtonClicked = false;
    const mcutil::MutexLock held(m_manager.mutex());
    if (queryData == nullptr || !m_control->attached(queryData)) return;
    if (LayerDataList* layer = m_control->layer()) layer->paramValueChanged(queryData->Name, queryData->Value);
}

void DialogParam::resetToDefalt() {
    // The order matters: paramValueChanged() clears the flag, so it is set after the rows have
    // been reset.
    m_control->toDefault();
    m_defaultButtonClicked = true;
}

void DialogParam::closeAndApply() {
    // The frame releases this dialog (later); what is applied is taken first.
    LayerManager& manager = m_manager;
    const ProcessList* processList = &m_processList;
    m_frame.closeDialogParam();
    const mcutil::MutexLock held(manager.mutex());
    for (int i = 0; i < manager.size(); ++i) {
        LayerDataList* layer = manager.getLayerDataList(i);
        // The layer is found by the address of its process list, not by content. If no layer holds
        // that list now, nothing is applied.
        if (layer != nullptr && layer->procList.get() == processList) {
            layer->setParamValue(*layer->procList);
            break;
        }
    }
}

void DialogParam::closeEvent(QCloseEvent* event) {
    // Ignoring the event leaves the closing to the frame. Unlike the Close button, this path
    // doesn't apply the block.
    event->ignore();
    m_frame.closeDialogParam();
}

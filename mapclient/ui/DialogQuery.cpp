/*
 * Provides the frame shared by the query and parameter dialogs, and the query dialog itself. A
 * derived constructor adds its buttons and then calls build() under the manager's mutex; build()
 * creates the QueryControl that turns the block's parts into rows. Until then m_control is null,
 * so checkInputs() and the sending need build() to have run. A request first passes checkInputs(),
 * then the panel receives the process list and the block while the mutex is held.
 */
#include "ui/DialogQuery.h"

#include <algorithm>
#include <exception>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/MessageHandler.h"
#include "render/LayerManager.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "resources/ResourceBundle.h"
#include "ui/FrameMRL.h"
#include "ui/MapPanel.h"
#include "ui/PanelDrawing.h"

namespace {
constexpr int BUTTON_ROW_HEIGHT = 26;

// Tells which kinds are edited in a text field, and so can have their text selected when a check
// fails.
bool hasField(int kind) {
    return kind == QueryData::TYPE_TEXT || kind == QueryData::TYPE_INT || kind == QueryData::TYPE_DOUBLE ||
           kind == QueryData::TYPE_POSITION || kind == QueryData::TYPE_PASSWORD;
}
}  // namespace

QueryDialogBase::QueryDialogBase(FrameMRL& frame, MapPanel& panel, const ResourceBundle& resources,
                                 const QString& title, const QueryDataList& block, const ProcessList& processList,
                                 LayerManager& manager)
    : QDialog(&frame),
      m_frame(frame),
      m_panel(panel),
      m_resources(resources),
      m_block(block),
      m_processList(processList),
      m_manager(manager) {
    setWindowTitle(title);
    setModal(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::lightGray);
    setPalette(p);
    QFont f = font();
    f.setPointSize(12);
    setFont(f);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 2);
    column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget(m_scroll);
    m_rows->setAutoFillBackground(true);
    m_rows->setPalette(p);
    m_scroll->setWidget(m_rows);
    column->addWidget(m_scroll, 1);
    m_buttonRow = new QWidget(this);
    m_buttonRow->setFixedHeight(BUTTON_ROW_HEIGHT);
    auto* buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 2, 0, 0);
    // This leading stretch and the one build() adds at the end keep the buttons centred between
    // them.
    buttons->addStretch(1);
    column->addWidget(m_buttonRow);
}

QueryDialogBase::~QueryDialogBase() = default;

QPushButton* QueryDialogBase::addButton(const QString& label) {
    auto* button = new QPushButton(label, m_buttonRow);
    button->setFixedHeight(22);
    button->setAutoDefault(false);
    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    // Inserting at count() appends, so the buttons stand in the order of the calls. A button added
    // after build() would land behind the closing stretch.
    row->insertWidget(row->count(), button);
    return button;
}

// Counts the parts that take up height. Hidden parts don't count, and a button does only with both
// a name and a title: a text part, a hidden part and an untitled button make 1.
int QueryDialogBase::countVisibleRows(const QueryDataList& block) {
    int n = 0;
    for (const auto& part : block.GuiPartsList) {
        if (part->TYPE == QueryData::TYPE_BUTTON) {
            if (!part->Name.empty() && !part->Guititle.empty()) ++n;
        } else if (part->TYPE != QueryData::TYPE_HIDDEN) {
            ++n;
        }
    }
    return n;
}

// One row gives 65 pixels; otherwise it is 32 plus 24 for each row, so 3 rows give 104.
int QueryDialogBase::dialogHeight(int rows) { return rows == 1 ? 34 + 4 + 27 : 28 + 4 + 24 * rows; }

// Creates the rows and fixes the dialog's size. Requests from the rows come back to this dialog; a
// null paramHandler means that edits are not reported.
void QueryDialogBase::build(ParamHandler* paramHandler) {
    m_control = std::make_unique<QueryControl>(*m_rows, m_manager, m_processList, m_block, this,
                                               &m_panel.getPanelDrawing(), paramHandler);
    for (const auto& part : m_block.GuiPartsList) m_control->add(*part);
    static_cast<QHBoxLayout*>(m_buttonRow->layout())->addStretch(1);
    const int rows = countVisibleRows(m_block);
    int height = dialogHeight(rows);
    // A block taller than the screen scrolls inside a dialog that fits.
    m_rows->setMinimumHeight(static_cast<int>(m_control->rows().size()) * 22);
    // Leaves 40 pixels of the available height free. With 24 rows the height would be 608, which a
    // screen with 600 available cuts to 560.
    if (const QScreen* s = m_frame.screen()) height = std::min(height, s->availableGeometry().height() - 40);
    setFixedSize(DIALOG_WIDTH, height);
}

void QueryDialogBase::setVisible(bool visible) {
    // The position is worked out only on the change from hidden to shown, so showing a visible
    // dialog again doesn't move it.
    if (visible && !isVisible()) {
        const QRect w = m_frame.frameGeometry();
        int y = w.top() + (w.height() - height()) / 2;
        // A dialog taller than the frame, or a frame near the top edge, can give a y of zero or
        // less, which would push the title bar off the screen.
        if (y <= 0) y = 20;
        int x = w.left() + (w.width() - width()) / 2;
        const int screenWidth = m_frame.screen() != nullptr ? m_frame.screen()->geometry().width() : 1024;
        // Keeps 20 pixels free at the right: on a screen 1024 wide, a dialog 300 wide starts at x
        // = 704 at most.
        if (x + width() > screenWidth - 20) x = screenWidth - width() - 20;
        move(x, y);
    }
    QDialog::setVisible(visible);
}

// Shows the dialog at the caller's point. It calls the QDialog version directly, so the centring
// of the other overload doesn't override that point.
void QueryDialogBase::setVisible(QPoint point) {
    move(point);
    QDialog::setVisible(true);
}

// Checks each part whose kind isn't in the list and doesn't stop at the first fault. Each invalid
// text field gets its text selected, and valid ones lose their selection.
bool QueryDialogBase::checkInputs(const std::vector<int>& skippedKinds) {
    const mcutil::MutexLock held(m_manager.mutex());
    if (!m_control->attached()) return false;
    bool valid = true;
    for (const auto& part : m_block.GuiPartsList) {
        if (std::find(skippedKinds.begin(), skippedKinds.end(), part->TYPE) != skippedKinds.end()) continue;
        const PanelQuery* row = m_control->rowOf(part.get());
        QLineEdit* field = row != nullptr && hasField(part->TYPE) ? row->textField() : nullptr;
        if (!part->checkValueValid()) {
            if (field != nullptr) {
                field->selectAll();
                // valid is still true only at the first fault, so the focus goes to the first
                // invalid part if it has a field, and later ones don't take it.
                if (valid) field->setFocus();
            }
            valid = false;
        } else if (field != nullptr) {
            field->deselect();
        }
    }
    return valid;
}

std::string QueryDialogBase::text(const char* key) const { return m_resources.getString(key); }

void QueryDialogBase::showError(const std::string& text) {
    // An exception may carry an empty text; the fallback keeps the message from being blank.
    m_panel.messageHandler().errorMessage(text.empty() ? std::string("Error!!") : text);
}

void QueryDialogBase::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) update();
}

DialogQuery::DialogQuery(FrameMRL& frame, MapPanel& panel, const ResourceBundle& resources, const QString& title,
                         const QueryDataList& queryList, const ProcessList& processList, LayerManager& manager)
    : QueryDialogBase(frame, panel, resources, title, queryList, processList, manager) {
    m_request = addButton(QStringLiteral("リクエスト"));
    m_close = addButton(QStringLiteral("閉じる"));
    {
        const mcutil::MutexLock held(manager.mutex());
        // No parameter handler is passed: edits stay in the block until a request sends them.
        build(nullptr);
    }
    connect(m_request, &QPushButton::clicked, this, [this] { sendRequest(nullptr); });
    connect(m_close, &QPushButton::clicked, this, [this] { m_frame.closeDialogQuery(); });
}

// Sends the query on each press, without comparing against earlier values as the parameter dialog
// does. queryData is the pressed button part, or null for the Request button.
void DialogQuery::sendRequest(QueryData* queryData) {
    // The empty list means that no kind is exempt from the check.
    if (!checkInputs({})) {
        showError(text("Message_InvalidValue"));
        return;
    }
    try {
        const mcutil::MutexLock held(m_manager.mutex());
        // checkInputs() has released the mutex in between, so the attachment is tested again under
        // this lock before the parts are used.
        if (!m_control->attached(queryData)) return;
        // The pressed button is marked only now that the query goes out, so
        // a refused query leaves it as it was.
        if (queryData != nullptr && queryData->TYPE == QueryData::TYPE_BUTTON) {
            queryData->setValueWithMakeRequest(std::u16string_view(u"true"));
            queryData->Default = u"false";
        }
        m_panel.requestQuery(m_processList, m_block);
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

// Escape arrives here. QDialog would simply hide the window, whereas close() raises a close event,
// so the frame gets to do the closing as it does for the title bar's button.
void QueryDialogBase::reject() { close(); }

void DialogQuery::closeEvent(QCloseEvent* event) {
    // The event is refused because the frame does the closing; accepting it would let Qt hide the
    // window by itself.
    event->ignore();
    m_frame.closeDialogQuery();
}

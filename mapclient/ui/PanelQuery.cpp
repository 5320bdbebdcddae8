/*
 * Builds the editable rows of a query or parameter dialog and keeps them in step with the query
 * parts they show. QueryControl::add picks a row class by part type, and user edits then travel
 * from the Qt signal through PanelQuery::setValue into the part and, when there is a parameter
 * handler, on to it. Parts can vanish between events, so that path takes the layer lock and asks
 * attached() before touching one. The lock is taken again inside attached() and layer(), so the
 * code depends on a mutex the same thread may re-enter.
 */
#include "ui/PanelQuery.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/FunctionHandler.h"
#include "base/ParamHandler.h"
#include "base/RequestHandler.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "util/Numbers.h"

namespace {
QString qs(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string us(const QString& s) { return s.toStdU16String(); }
// Only the whole word counts, in any case: "TRUE" reads as true, while "1", " true" and an empty
// text read as false.
bool readsTrue(const std::u16string& s) { return qs(s).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }
constexpr int TITLE_WIDTH = 120;
}  // namespace

// Copies the part's fields without taking the layer lock, relying on the caller of
// QueryControl::add to hold it. The copies stay usable after the part is gone.
PanelQuery::PanelQuery(QueryData& part, QueryControl& control)
    : TYPE(part.TYPE),
      TYPE_PROC(control.paramHandler() != nullptr ? 0 : 1),
      Value(part.Value),
      Default(part.Default),
      Guititle(part.Guititle),
      m_queryData(part),
      m_control(control) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::lightGray);
    setPalette(p);
    setMinimumSize(ROW_WIDTH, 22);
    resize(ROW_WIDTH, ROW_HEIGHT);
    auto* row = new QHBoxLayout(this);
    // The top margin of 2 keeps the row's widgets clear of the two separator lines that paintEvent
    // draws at y 0 and 1.
    row->setContentsMargins(4, 2, 4, 0);
    row->setSpacing(4);
}

PanelQuery::~PanelQuery() = default;

std::u16string PanelQuery::shownValue() const { return !Value.empty() ? Value : Default; }

// A detached part ends the call before both the write and the report. The report comes after the
// inner scope so that this method no longer holds the layer lock while the handler runs.
void PanelQuery::setValue(const std::u16string& text, bool report) {
    {
        const mcutil::MutexLock held(m_control.manager().mutex());
        if (!m_control.attached(&m_queryData)) return;
        m_queryData.setValueWithMakeRequest(text);
    }
    if (report && m_control.paramHandler() != nullptr) m_control.paramHandler()->paramValueChanged(&m_queryData);
}

// Returns a copy, so the text can be used after the lock is released. An empty result may also
// mean an empty default, which is why callers that touch the part check attached() again.
std::u16string PanelQuery::currentDefault() const {
    const mcutil::MutexLock held(m_control.manager().mutex());
    return m_control.attached(&m_queryData) ? m_queryData.Default : std::u16string();
}

QLabel* PanelQuery::titleLabel() {
    auto* label = new QLabel(qs(Guititle), this);
    // The fixed width lines up the fields of all titled rows. At ROW_WIDTH 298, the margins (8),
    // title (120) and one gap (4) leave 166 pixels for the field.
    label->setFixedWidth(TITLE_WIDTH);
    layout()->addWidget(label);
    return label;
}

void PanelQuery::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter g(this);
    g.setPen(Qt::gray);
    g.drawLine(0, 0, width() - 1, 0);
    g.setPen(Qt::white);
    g.drawLine(0, 1, width() - 1, 1);
}

PanelText::PanelText(QueryData& part, QueryControl& control) : PanelQuery(part, control) {
    titleLabel();
    m_field = new QLineEdit(qs(shownValue()), this);
    layout()->addWidget(m_field);
    if (TYPE == QueryData::TYPE_PASSWORD) m_field->setEchoMode(QLineEdit::Password);
    // Leaves before the connection below, so typing in a drawing-tools field never reaches the
    // part.
    if (TYPE == QueryData::TYPE_DRAWINGTOOLS) return;
    // Position rows are trimmed too, as PanelPosition builds on this class. Typing " 12 " into an
    // int field stores "12", while the field keeps its blanks.
    const bool trimmed = TYPE != QueryData::TYPE_TEXT && TYPE != QueryData::TYPE_PASSWORD;
    QObject::connect(m_field, &QLineEdit::textEdited, this, [this, trimmed](const QString& text) {
        setValue(us(trimmed ? text.trimmed() : text));
    });
}

void PanelText::toDefault() {
    if (TYPE == QueryData::TYPE_DRAWINGTOOLS) {
        const mcutil::MutexLock held(m_control.manager().mutex());
        if (m_control.attached(&m_queryData)) m_queryData.hasParamRequest = false;
        return;
    }
    m_field->setText(qs(Default));
    // setText does not emit textEdited, so the part has to be written explicitly. The parameter
    // handler is not told.
    setValue(Default, false);
}

PanelPosition::PanelPosition(QueryData& part, QueryControl& control, FunctionHandler* canvas)
    : PanelText(part, control), m_canvas(canvas) {
    m_button = new QPushButton(QStringLiteral("POS."), this);
    m_button->setFixedWidth(48);
    layout()->addWidget(m_button);
    QObject::connect(m_button, &QPushButton::clicked, this, [this] {
        // Disabled while the map waits for a click, so a second read cannot be started from this
        // row; setCoordinates or endPositionRead enables it again.
        m_button->setEnabled(false);
        if (m_canvas != nullptr) m_canvas->startSetQueryPosition(this);
    });
}

void PanelPosition::setCoordinates(const UTDoublePoint& pair) {
    const QString text = QString::fromStdString(mcutil::toDecimalString(pair.x) + "," + mcutil::toDecimalString(pair.y));
    m_field->setText(text);
    // Unlike a reset to the default, a position taken from the map is reported to the parameter
    // handler.
    setValue(us(text));
    m_button->setEnabled(true);
}

void PanelPosition::endPositionRead() { m_button->setEnabled(true); }

PanelNull::PanelNull(QueryData& part, QueryControl& control) : PanelQuery(part, control) {
    titleLabel();
    m_value = new QLabel(qs(shownValue()), this);
    layout()->addWidget(m_value);
}

void PanelNull::toDefault() {
    if (TYPE != QueryData::TYPE_NULL) return;
    m_value->setText(qs(Default));
    setValue(Default, false);
}

PanelChoice::PanelChoice(QueryData& part, QueryControl& control) : PanelQuery(part, control) {
    titleLabel();
    m_choice = new QComboBox(this);
    layout()->addWidget(m_choice);
    for (int i = 0; i < part.getItemsCount(); ++i) {
        const ItemSet* item = part.getItem(i);
        // The item's own text stands in when its title is missing or empty.
        const std::u16string label = item->Guititle && !item->Guititle->empty() ? *item->Guititle : item->Item.value_or(u"");
        // Items with neither text are skipped, so combo indexes can differ from item indexes: if
        // the second of three items is skipped, the third sits at index 1. Lookups therefore go by
        // text, not by index.
        if (!label.empty()) m_choice->addItem(qs(label));
    }
    const std::u16string& start = !Value.empty() ? Value : Default;
    if (auto title = part.getGuititleValue(start)) {
        // MatchFixedString compares the whole text without regard to case; when nothing matches,
        // the current selection stays.
        const int index = m_choice->findText(qs(*title), Qt::MatchFixedString);
        if (index >= 0) m_choice->setCurrentIndex(index);
    }
    // activated fires only on a user's choice, so the setCurrentIndex calls here and in toDefault
    // write nothing to the part.
    QObject::connect(m_choice, &QComboBox::activated, this, [this](int index) {
        std::optional<std::u16string> value;
        {
            const mcutil::MutexLock held(m_control.manager().mutex());
            if (!m_control.attached(&m_queryData)) return;
            value = m_queryData.getItemValue(us(m_choice->itemText(index)));
        }
        // Runs after the lookup's lock is released; setValue locks and checks again. A label
        // without an item value leaves the part unchanged.
        if (value) setValue(*value);
    });
}

void PanelChoice::toDefault() {
    const std::u16string defaultValue = currentDefault();
    std::optional<std::u16string> title;
    {
        const mcutil::MutexLock held(m_control.manager().mutex());
        // The lock was released after currentDefault, so the block may have been replaced since
        // then.
        if (!m_control.attached(&m_queryData)) return;
        if (!defaultValue.empty()) title = m_queryData.getGuititleValue(defaultValue);
    }
    if (title) {
        const int index = m_choice->findText(qs(*title), Qt::MatchFixedString);
        if (index >= 0) m_choice->setCurrentIndex(index);
    }
    setValue(defaultValue, false);
}

PanelButton::PanelButton(QueryData& part, QueryControl& control, RequestHandler* handler) : PanelQuery(part, control) {
    m_button = new QPushButton(qs(Guititle), this);
    layout()->addWidget(m_button);
    // Written directly rather than through setValue, so creating the row sends no change report;
    // the lock is the one held by the caller of add.
    part.setValueWithMakeRequest(std::u16string_view(u"false"));
    QObject::connect(m_button, &QPushButton::clicked, this, [this, handler] {
        if (handler != nullptr) handler->sendRequest(&m_queryData);
    });
}

// For a button, the default governs whether it can be pressed, not its value: "True" enables it,
// any other non-empty text disables it, and an empty default leaves it as it is.
void PanelButton::toDefault() {
    const std::u16string defaultValue = currentDefault();
    setValue(u"true", false);
    if (!defaultValue.empty()) m_button->setEnabled(readsTrue(defaultValue));
}

PanelBoolean::PanelBoolean(QueryData& part, QueryControl& control) : PanelQuery(part, control) {
    m_box = new QCheckBox(qs(Guititle), this);
    layout()->addWidget(m_box);
    m_box->setChecked(readsTrue(shownValue()));
    // clicked, unlike toggled, is not emitted by setChecked, so filling the box from code does not
    // write to the part.
    QObject::connect(m_box, &QCheckBox::clicked, this, [this] { boxChanged(); });
}

void PanelBoolean::boxChanged() { setValue(m_box->isChecked() ? u"true" : u"false"); }

void PanelBoolean::toDefault() {
    const std::u16string defaultValue = currentDefault();
    {
        const mcutil::MutexLock held(m_control.manager().mutex());
        if (!m_control.attached(&m_queryData)) return;
        m_queryData.hasParamRequest = false;
    }
    setValue(defaultValue, false);
    m_box->setChecked(readsTrue(defaultValue));
    // Writes the box state as the final value and reports it, unlike the other rows' resets. A
    // default of "TRUE" ends up as "true", an empty one as "false".
    boxChanged();
}

QueryControl::QueryControl(QWidget& panel, LayerManager& manager, const ProcessList& processList,
                           const QueryDataList& block, RequestHandler* requestHandler, FunctionHandler* canvas,
                           ParamHandler* paramHandler)
    : m_panel(panel),
      m_manager(manager),
      m_processList(processList),
      m_block(block),
      m_requestHandler(requestHandler),
      m_canvas(canvas),
      m_paramHandler(paramHandler) {
    // add() puts its rows into the panel's layout, so one must exist; a layout the panel already
    // has is kept.
    if (m_panel.layout() == nullptr) {
        auto* column = new QVBoxLayout(&m_panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
}

// Rows hold a reference to this control, so they go first. The panel must still exist here: as
// parent it would delete the rows itself, leaving m_rows with dead pointers.
QueryControl::~QueryControl() { removeAllElements(); }

PanelQuery* QueryControl::add(QueryData& part) {
    PanelQuery* row = nullptr;
    switch (part.TYPE) {
    case QueryData::TYPE_NULL:
    case QueryData::TYPE_PRINT:
        row = new PanelNull(part, *this);
        break;
    case QueryData::TYPE_CHOICE:
        row = new PanelChoice(part, *this);
        break;
    case QueryData::TYPE_TEXT:
    case QueryData::TYPE_PASSWORD:
    case QueryData::TYPE_INT:
    case QueryData::TYPE_DOUBLE:
    case QueryData::TYPE_DRAWINGTOOLS:
        row = new PanelText(part, *this);
        break;
    case QueryData::TYPE_BUTTON:
        if (part.Name.empty()) return nullptr;
        row = new PanelButton(part, *this, m_requestHandler);
        break;
    case QueryData::TYPE_BOOLEAN:
        row = new PanelBoolean(part, *this);
        break;
    case QueryData::TYPE_POSITION:
        row = new PanelPosition(part, *this, m_canvas);
        break;
    default:
        return nullptr;
    }
    // The panel becomes the row's Qt parent, while m_rows keeps a plain pointer used for lookup
    // and removal.
    row->setParent(&m_panel);
    m_panel.layout()->addWidget(row);
    m_rows.push_back(row);
    return row;
}

// Looks for the pointer before using it, so a row already removed gives null without being
// dereferenced. Only the part's address is formed, so no lock is needed.
QueryData* QueryControl::getQueryData(const PanelQuery* row) const {
    return std::find(m_rows.begin(), m_rows.end(), row) != m_rows.end() ? &row->queryData() : nullptr;
}

PanelQuery* QueryControl::rowOf(const QueryData* part) const {
    for (PanelQuery* row : m_rows)
        if (&row->queryData() == part) return row;
    return nullptr;
}

void QueryControl::toDefault() {
    // Boolean rows report from inside this loop, so a parameter handler must not add or remove
    // rows in response.
    for (PanelQuery* row : m_rows) row->toDefault();
}

void QueryControl::removeAllElements() {
    for (PanelQuery* row : m_rows) delete row;
    m_rows.clear();
}

LayerDataList* QueryControl::layer() const {
    const mcutil::MutexLock held(m_manager.mutex());
    for (int i = 0; i < m_manager.size(); ++i) {
        LayerDataList* layer = m_manager.getLayerDataList(i);
        // Compares addresses only, which works even if the process list has already been
        // destroyed.
        if (layer != nullptr && layer->procList.get() == &m_processList) return layer;
    }
    return nullptr;
}

bool QueryControl::attached(const QueryData* part) const {
    const mcutil::MutexLock held(m_manager.mutex());
    // Must come before the loops: m_processList may only be read once a layer is known to hold it.
    // Block and part are then matched by address as well.
    if (layer() != nullptr) {
        for (const auto* blocks : {&m_processList.paramList, &m_processList.queryList})
            for (const auto& block : *blocks)
                if (block.get() == &m_block)
                    return part == nullptr || std::any_of(block->GuiPartsList.begin(), block->GuiPartsList.end(),
                                                          [part](const auto& p) { return p.get() == part; });
    }
    return false;
}

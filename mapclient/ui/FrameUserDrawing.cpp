/*
 * Turns the buttons, swatches and dialogs of the drawing-tools window into settings of the drawing
 * manager and tools at work on the canvas. Most tool buttons go through startTool, which hands the
 * shared functions object to the canvas and locks the bar until setButtonOrdinaryStatus frees it.
 * Pen choices are written straight into the manager's fields, and showPen copies them back to the
 * swatches. The canvas borrows the functions object owned here, so both closing and destruction
 * end user drawing in the canvas.
 */
#include "ui/FrameUserDrawing.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "draw/DrawingManager.h"
#include "render/MapFont.h"
#include "resources/ResourceBundle.h"
#include "ui/DrawingDialogs.h"
#include "ui/FrameCurveControl.h"
#include "ui/MapPanel.h"
#include "ui/PanelDrawing.h"

namespace {

// One tool button: its left edge in the bar, the left edge of its picture in the toolbar strip,
// and the resource key behind its tool tip and status text. The key itself is also the button's
// object name.
struct ButtonSpec {
    int x;
    int pictureX;
    const char* caption;
};

// In ButtonIndex order.
constexpr std::array<ButtonSpec, FrameUserDrawing::BUTTON_COUNT> kButtons = {{
    {6, 154, "Tips_ButtonCancel"},
    {31, 482, "Tips_ButtonLine"},
    {56, 504, "Tips_ButtonPolygon"},
    {81, 526, "Tips_ButtonSquare"},
    {106, 548, "Tips_ButtonCircle"},
    {131, 570, "Tips_ButtonArc"},
    {156, 592, "Tips_ButtonText"},
    {181, 614, "Tips_ButtonHyperLink"},
    {213, 636, "Tips_ButtonEdit"},
    {238, 658, "Tips_ButtonDeleteObject"},
    {263, 680, "Tips_ButtonSaveDrawing"},
    {288, 767, "Tisp_ButtonPreview"},
}};

// A grey band over the full 319 pixels of the window. Without autoFillBackground a child widget
// would not paint the Window colour of its palette.
QWidget* bar(QWidget* parent, int y, int height) {
    auto* w = new QWidget(parent);
    w->setGeometry(0, y, 319, height);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, drawingui::BAR_GREY);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    return w;
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    l->setAlignment(align);
    return l;
}

}  // namespace

// Members are built in the order the header declares them: the canvas reference, then the manager
// that takes it, then the functions object that borrows both. The manager receives this window
// before its buttons exist, so it can keep the pointer at that point but has no buttons to switch
// yet.
FrameUserDrawing::FrameUserDrawing(MapPanel& panel, QWidget* openedFrom, bool palmMode,
                                   std::shared_ptr<const ResourceBundle> resources,
                                   QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_panel(panel),
      m_openedFrom(openedFrom),
      m_canvas(panel.getPanelDrawing()),
      m_palmMode(palmMode),
      m_resources(std::move(resources)),
      drawingManager(std::make_unique<DrawingManager>(this, &panel.messageHandler(), m_canvas,
                                                      panel.getLayerManager(), palmMode)),
      m_functions(*drawingManager, m_canvas, this,
                  [this](const char* title, const char* labelKey, const QString& preset) {
                      return DialogEditText::ask(this, *m_resources, title, labelKey, preset);
                  }),
      m_askPdbFile([](QWidget* owner) {
          return QFileDialog::getSaveFileName(owner, QStringLiteral("Save PDB File"));
      }) {
    const ResourceBundle& res = *m_resources;
    setWindowTitle(drawingui::text(res, "Title_DialogUserDrawing"));
    drawingui::makeGreyWindow(*this, 319, 128);
    drawingManager->LineColor = QColor(Qt::black);
    drawingManager->FillColor.reset();

    QWidget* tools = bar(this, 0, 34);
    const QImage& strip = panel.getToolbarImage();
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        auto* b = new QToolButton(tools);
        b->setGeometry(kButtons[i].x, 4, 24, 24);
        b->setAutoRaise(true);
        b->setIconSize(QSize(24, 24));
        // The line button, for example, takes columns 482 to 505 of the strip's top 24 rows. With
        // a null strip the buttons have no icon but keep their tool tips and clicks.
        if (!strip.isNull())
            b->setIcon(QIcon(QPixmap::fromImage(strip.copy(kButtons[i].pictureX, 0, 24, 24))));
        b->setToolTip(drawingui::text(res, kButtons[i].caption));
        b->setObjectName(QString::fromLatin1(kButtons[i].caption));
        // Enter and Leave go to the button under the pointer and not to this window, so the status
        // line depends on this filter.
        b->installEventFilter(this);
        m_buttons[i] = b;
    }
    // Passing this window as the context object ends the connections together with it.
    const auto on = [this](ButtonIndex i, auto slot) {
        connect(button(i), &QToolButton::clicked, this, slot);
    };
    on(BT_CANCEL, [this] { cancel(); });
    on(BT_LINE, [this] { startTool(BT_LINE, DrawingManager::TYPE_DRAWING_LINE); });
    on(BT_POLYGON, [this] { startTool(BT_POLYGON, DrawingManager::TYPE_DRAWING_POLYGON); });
    on(BT_RECT, [this] { startTool(BT_RECT, DrawingManager::TYPE_DRAWING_RECT); });
    on(BT_CIRCLE, [this] { startTool(BT_CIRCLE, DrawingManager::TYPE_DRAWING_CIRCLE); });
    on(BT_CURVE, [this] {
        startTool(BT_CURVE, DrawingManager::TYPE_DRAWING_CURVE);
        startDrawingCurve();
    });
    on(BT_TEXT, [this] {
        // The text tool needs no button state: its one click finishes it.
        m_functions.canceled();
        m_canvas.setDrawFunctions(&m_functions);
        m_canvas.setDrawingType(DrawingManager::TYPE_DRAWING_TEXT);
    });
    on(BT_HYPERLINK, [this] { startTool(BT_HYPERLINK, DrawingManager::TYPE_DRAWING_HYPERLINK); });
    on(BT_SAVE, [this] { save(); });
    button(BT_EDIT)->setEnabled(false);
    button(BT_DELETE)->setEnabled(false);
    // setButtonOrdinaryStatus applies the same palm-mode rule to these five buttons. The two
    // places have to agree, or a button disabled here would come back when the first tool ends.
    if (m_palmMode) {
        for (ButtonIndex i : {BT_CIRCLE, BT_CURVE, BT_HYPERLINK, BT_PREVIEW, BT_SAVE})
            button(i)->setEnabled(false);
    } else {
        button(BT_SAVE)->setEnabled(!drawingManager->drawingList.empty());
    }

    QWidget* pen = new QWidget(this);
    pen->setGeometry(0, 34, 319, 76);
    label(pen, drawingui::text(res, "Label_LineWidth"), 8, 6, 64, 16);
    chcLineWidth = new QComboBox(pen);
    chcLineWidth->setGeometry(78, 4, 46, 21);
    for (int w = 1; w <= 10; ++w) chcLineWidth->addItem(QString::number(w));
    // Connected after the ten widths are in: the first item added to an empty combo box becomes
    // current and would already write the manager's LineWidth.
    connect(chcLineWidth, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        bool ok = false;
        const int width = text.trimmed().toInt(&ok);
        // A text that is not a whole number counts as width 1.
        drawingManager->LineWidth = ok ? width : 1;
    });
    label(pen, drawingui::text(res, "Label_LineColor"), 8, 30, 66, 14);
    panelLineColor = new SwatchPanel(pen);
    panelLineColor->setGeometry(78, 26, 24, 22);
    panelLineColor->setColor(QColor(Qt::black));
    panelLineColor->clicked = [this] { chooseLineColor(); };
    label(pen, drawingui::text(res, "Label_FillColor"), 108, 30, 76, 16,
          Qt::AlignRight | Qt::AlignVCenter);
    panelFillColor = new SwatchPanel(pen);
    panelFillColor->setGeometry(188, 26, 24, 22);
    panelFillColor->clicked = [this] { chooseFillColor(); };
    label(pen, drawingui::text(res, "Label_FontStyle"), 8, 54, 60, 16);
    panelFont = new SwatchPanel(pen);
    panelFont->setGeometry(78, 50, 58, 22);
    panelFont->setText(drawingui::text(res, "Label_SampleText"));
    panelFont->clicked = [this] { chooseFont(); };
    // Needs all three swatches, as it walks through them.
    showPen();

    // The bands fill the window's 128 pixels: 34 for the tools, 76 for the pen and 18 for this
    // status line, which therefore starts at 110.
    m_status = label(bar(this, 110, 18), QString(), 4, 0, 311, 18);
    drawingui::fitTexts(*this);
}

// The curve window goes first because it was given references to the manager and its curve
// control. Resetting the manager by hand fixes its place in the order: left to member destruction,
// it would go after m_functions, which is declared later.
FrameUserDrawing::~FrameUserDrawing() {
    if (m_curveWindow) m_curveWindow->discard();
    // The canvas keeps no pointer to the tools, and the manager's end takes
    // the canvas out of user-drawing mode.
    m_canvas.endUserDrawing();
    drawingManager->endUserDrawing();
    drawingManager.reset();
}

// In palm mode the request is ignored, so Save stays disabled whatever the drawing holds.
void FrameUserDrawing::setSaveEnabled(bool enabled) {
    if (!m_palmMode) button(BT_SAVE)->setEnabled(enabled);
}

// Frees the bar that startTool locked. Save depends on the list and not on how the tool ended: a
// tool cancelled over an empty drawing leaves it disabled.
void FrameUserDrawing::setButtonOrdinaryStatus() {
    for (ButtonIndex i : {BT_LINE, BT_POLYGON, BT_RECT, BT_TEXT}) button(i)->setEnabled(true);
    for (ButtonIndex i : {BT_CIRCLE, BT_CURVE, BT_HYPERLINK}) button(i)->setEnabled(!m_palmMode);
    // A tool disabled Save and Preview; the end of any tool, a cancelled
    // one too, gives them back.
    button(BT_PREVIEW)->setEnabled(!m_palmMode);
    button(BT_SAVE)->setEnabled(!m_palmMode && !drawingManager->drawingList.empty());
    button(BT_CANCEL)->setEnabled(true);
}

// The functions object is told to cancel first, so an earlier tool does not run on into the new
// one, and it is in the canvas before the canvas starts the tool. The buttons are set last, which
// overrides whatever the calls before did to them. For BT_LINE the loop leaves button 1 enabled
// and disables the other eleven; Cancel is then enabled again as the way out.
void FrameUserDrawing::startTool(ButtonIndex pressed, int tool) {
    m_functions.canceled();
    m_canvas.setDrawFunctions(&m_functions);
    m_canvas.startUserDrawing(tool);
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setEnabled(static_cast<int>(i) == pressed);
    button(BT_CANCEL)->setEnabled(true);
}

// There is one curve window at a time; while it is open a further call changes nothing. It stands
// directly below this window: QRect::bottom is the last row inside the frame, hence the added 1.
void FrameUserDrawing::startDrawingCurve() {
    if (m_curveWindow) return;
    const QRect frame = frameGeometry();
    m_curveWindow = new FrameCurveControl(
        drawingManager->curveControl, QPoint(frame.left(), frame.bottom() + 1), *drawingManager,
        *m_resources,
        [this] {
            // deleteLater and not delete, since this callback may be running inside a call of the
            // curve window itself. Clearing the pointer at once lets the next curve open a new
            // window while the old one still waits for its deletion.
            if (m_curveWindow) m_curveWindow->deleteLater();
            m_curveWindow = nullptr;
        },
        this);
    m_curveWindow->show();
}

// The repaint comes last, after the functions object, the curve window and the manager have each
// been told to end.
void FrameUserDrawing::cancel() {
    m_functions.canceled();
    // A curve under way is dropped with its window.
    if (m_curveWindow) m_curveWindow->discard();
    drawingManager->endUserDrawing();
    m_canvas.repaintMap();
}

// The three swatches share the line colour as text colour, black when there is none, and the
// current text font. Called after each change of the pen so that they don't drift from the
// manager.
void FrameUserDrawing::showPen() {
    const QColor text = drawingManager->LineColor.value_or(QColor(Qt::black));
    for (SwatchPanel* p : {panelLineColor, panelFillColor, panelFont}) {
        p->setTextColor(text);
        p->setTextFont(drawingManager->TextFont);
    }
}

// The dialog's answer is stored as it comes, none included; the swatch then shows black, as
// showPen does for the text.
void FrameUserDrawing::chooseLineColor() {
    const std::optional<QColor> c =
        DialogColorProperty::choose(this, *m_resources, drawingManager->LineColor.value_or(Qt::black), false);
    drawingManager->LineColor = c;
    panelLineColor->setColor(c.value_or(QColor(Qt::black)));
    showPen();
}

// The current fill goes to the dialog without a substitute, because having no fill is a valid
// state and the one the constructor sets.
void FrameUserDrawing::chooseFillColor() {
    const std::optional<QColor> c =
        DialogColorProperty::choose(this, *m_resources, drawingManager->FillColor, true);
    drawingManager->FillColor = c;
    panelFillColor->setColor(c);  // none shows the window's grey
    showPen();
}

// The dialog works with the manager itself, and its callback leads to setTextFont, which reads the
// font back from the manager's fields.
void FrameUserDrawing::chooseFont() {
    DialogFontProperty dialog(this, *m_resources, *drawingManager, [this] { setTextFont(); });
    dialog.exec();
}

// TYPE_FONT, TextSize, TextBold and TextItalic have to be set before the call. Mincho becomes the
// Serif family, every other type Dialog. The line swatch is refreshed too, so a LineColor changed
// together with the font shows at once.
void FrameUserDrawing::setTextFont() {
    DrawingManager& m = *drawingManager;
    QFont font = createMapFont(m.TYPE_FONT == DrawingManager::TYPE_FONT_MINCHO ? u"Serif" : u"Dialog",
                               m.TextSize);
    font.setBold(m.TextBold);
    font.setItalic(m.TextItalic);
    m.TextFont = font;
    panelLineColor->setColor(m.LineColor.value_or(QColor(Qt::black)));
    showPen();
}

void FrameUserDrawing::save() {
    DialogChooseData dialog(this, *m_resources, m_palmMode);
    dialog.exec();
    // Only 0 goes on to the export; any other result leaves without saving.
    if (dialog.ModalResult != 0) return;
    switch (dialog.ExportType) {
        case DialogChooseData::BBS_SERV:
            // The server takes the Type1 package whatever format is shown.
            drawingManager->uploadUserDrawingToBBSServer(
                [this] {
                    return DialogEditText::ask(this, *m_resources, "Title_DialogUpload", "Label_Upload");
                },
                [this](ProcessList& processList, QueryDataList& queryList) {
                    m_panel.uploadToBBSServer(processList, queryList);
                });
            break;
        case DialogChooseData::LOCAL_ASCII:
            if (dialog.FormatType == DialogChooseData::TYPE2)
                drawingManager->saveUserDrawingType2();
            else
                drawingManager->saveUserDrawingType1();
            break;
        default:
            exportPdb();
            break;
    }
}

// The empty path of a cancelled dialog ends the export without a message. A chosen "route" is
// saved as "route.PDB", while "route.PDB" stays as it is; the comparison respects case.
void FrameUserDrawing::exportPdb() {
    const QString path = m_askPdbFile(m_openedFrom != nullptr ? m_openedFrom : this);
    if (path.isEmpty()) return;
    const QFileInfo chosen(path);
    QString name = chosen.fileName().trimmed();
    if (name.isEmpty()) return;
    if (!name.endsWith(QStringLiteral(".PDB"))) name += QStringLiteral(".PDB");
    // A failed write keeps the window and the drawing; the manager has
    // shown the message.
    if (drawingManager->savePDBFormat(chosen.absolutePath(), name)) close();
}

// The panel is told last, because that call gives the window up for deletion; the curve window and
// the canvas are finished by then.
void FrameUserDrawing::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_curveWindow) m_curveWindow->discard();
    m_canvas.endUserDrawing();
    m_panel.closeDialogUserDrawing();
}

// Places the window on its first show only, so a later show keeps the spot the user moved it to.
// QRect::right is the last column inside: a map window at 100 with a frame 235 wide ends at 334,
// and the tools start at 335. Without an opener the placing is left to the window system.
void FrameUserDrawing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_placed || m_openedFrom == nullptr) return;
    m_placed = true;
    const QRect from = m_openedFrom->frameGeometry();
    if (m_openedFrom == m_panel.window())
        move(from.right() + 1, from.top());  // beside the map window
    else
        move(from.left(), from.bottom() + 1);  // below the request list window
}

// Finds the button by its address and shows its caption on Enter, an empty line on Leave. The
// result of the base class is passed on, so the button still gets the event and keeps its raised
// look and tool tip.
bool FrameUserDrawing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            if (m_buttons[i] != watched) continue;
            m_status->setText(event->type() == QEvent::Enter
                                  ? drawingui::text(*m_resources, kButtons[i].caption)
                                  : QString());
        }
    }
    return QWidget::eventFilter(watched, event);
}

/*
 * Builds the small modal dialogs of the drawing tool: text entry, colour, font and export choice.
 * Their constructors put child widgets at fixed pixel positions, then set the grey window and its
 * size, shrink texts that do not fit and centre the window, in that order, since the last two
 * steps measure finished geometry. User input is kept in members that callers read once the dialog
 * has closed; the font dialog instead writes into the drawing manager and calls back. The font
 * dialog opens the colour dialog for its swatch, and both show colours through the same small
 * painted panel.
 */
#include "ui/DrawingDialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>

#include "draw/DrawingManager.h"
#include "render/MapFont.h"
#include "resources/ResourceBundle.h"

namespace drawingui {

QString text(const ResourceBundle& bundle, const char* key) {
    return QString::fromStdString(bundle.getString(key));
}

// Child widgets that set no palette of their own inherit this one, so labels and empty swatches
// take on the same grey.
void makeGreyWindow(QWidget& w, int width, int height) {
    w.setFixedSize(width, height);
    QPalette p = w.palette();
    p.setColor(QPalette::Window, WINDOW_GREY);
    // Disabled texts stay readable on the grey.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    w.setPalette(p);
    // A child widget does not paint its Window colour by itself, so the fill is switched on for
    // uses other than top-level windows.
    w.setAutoFillBackground(true);
}

// Needs the final geometry and texts, because it compares the measured width with child->width().
// A text that is set later is not measured again.
void fitTexts(QWidget& w) {
    const auto fit = [](QWidget* child, const QString& text, auto needed) {
        if (text.isEmpty()) return;
        QFont font = child->font();
        // The size drops in half-point steps until the text fits or the size is no longer above 5;
        // a 9 point font takes at most eight steps. A font set in pixels reports a point size of
        // -1 and is left as it is.
        while (needed(QFontMetrics(font), text) > child->width() && font.pointSizeF() > 5.0) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            child->setFont(font);
        }
    };
    for (QLabel* label : w.findChildren<QLabel*>()) {
        // The margin counts twice, for the left and the right side.
        fit(label, label->text(), [label](const QFontMetrics& m, const QString& t) {
            return m.horizontalAdvance(t) + 2 * label->margin();
        });
    }
    for (QPushButton* b : w.findChildren<QPushButton*>())
        fit(b, b->text(), [](const QFontMetrics& m, const QString& t) { return m.horizontalAdvance(t) + 10; });
    // The round indicator and its gap take room from the text, so both are added as the current
    // style reports them.
    for (QRadioButton* b : w.findChildren<QRadioButton*>()) {
        fit(b, b->text(), [b](const QFontMetrics& m, const QString& t) {
            return m.horizontalAdvance(t) + b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                   b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + 2;
        });
    }
}

}  // namespace drawingui

namespace {

using drawingui::text;

// Hands the widget back so that a member initializer can create and position it in one expression.
// The widget's parent owns it.
template <class W>
W* place(W* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
    return w;
}

// The dialog must have its size by now. On a 1920 by 1080 area at the origin the centre is (959,
// 539); a 456 by 104 dialog has its own centre at (227, 51) and so moves to (732, 488). A hidden
// or absent owner falls back to the primary screen, and with no screen either the dialog is not
// moved.
void centreOn(QWidget& dialog, const QWidget* owner) {
    QRect area;
    if (owner != nullptr && owner->isVisible()) {
        area = owner->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) dialog.move(area.center() - dialog.rect().center());
}

QFont boldFont(int points) {
    QFont f = createMapFont(u"Dialog", points);
    f.setBold(true);
    return f;
}

}  // namespace

// ---- SwatchPanel ----

SwatchPanel::SwatchPanel(QWidget* parent) : QWidget(parent) {}

void SwatchPanel::setColor(const std::optional<QColor>& color) {
    m_color = color;
    update();
}

void SwatchPanel::setText(const QString& text) {
    m_text = text;
    update();
}

void SwatchPanel::setTextColor(const QColor& color) {
    m_textColor = color;
    update();
}

void SwatchPanel::setTextFont(const QFont& font) {
    m_font = font;
    update();
}

// Paints from the back to the front: the fill, the edge, then the text. With no colour set the
// fill is the palette's Window colour, which makes the swatch look empty.
void SwatchPanel::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), m_color.value_or(palette().color(QPalette::Window)));
    // A sunken edge, so that a swatch of the window's colour still shows.
    g.setPen(QColor(128, 128, 128));
    g.drawLine(0, 0, width() - 1, 0);
    g.drawLine(0, 0, 0, height() - 1);
    g.setPen(Qt::white);
    // The white lines start one pixel in, which leaves the end pixels of the grey lines visible at
    // the top right and bottom left corners.
    g.drawLine(1, height() - 1, width() - 1, height() - 1);
    g.drawLine(width() - 1, 1, width() - 1, height() - 1);
    if (!m_text.isEmpty()) {
        g.setPen(m_textColor);
        g.setFont(m_font);
        g.drawText(rect().adjusted(6, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }
}

// Acts on release, as a button does: a press that is dragged off the panel before the release does
// nothing. An empty callback is skipped, since calling an empty std::function throws.
void SwatchPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
        clicked();
}

// ---- DialogEditText ----

DialogEditText::DialogEditText(QWidget* owner, const ResourceBundle& bundle, const QString& title,
                               const QString& label)
    : QDialog(owner),
      m_bundle(bundle),
      m_prompt(label),
      m_label(place(new QLabel(label, this), 12, 8, 432, 18)),
      m_field(place(new QLineEdit(this), 12, 30, 432, 24)),
      m_ok(place(new QPushButton(QStringLiteral("OK"), this), 146, 68, 80, 26)),
      m_cancel(place(new QPushButton(QStringLiteral("Cancel"), this), 230, 68, 80, 26)) {
    setWindowTitle(title);
    setModal(true);
    drawingui::makeGreyWindow(*this, 456, 104);
    // Enter in the field presses OK through the default button.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Typing again brings the prompt back after a refusal.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        // Undoes both changes ok() makes on a refusal, the message and its red colour. textEdited
        // reports typing but not setText(), so filling the field from code does not trigger this.
        m_label->setText(m_prompt);
        m_label->setPalette(palette());
    });
    // Escape and the close box reject, as Cancel does.
    connect(this, &QDialog::rejected, this, [this] { RESULT = RESULT_CANCEL; });
    drawingui::fitTexts(*this);
    // Passing no owner places this dialog in the middle of the primary screen; the other dialogs
    // here centre on their owner.
    centreOn(*this, nullptr);
}

QString DialogEditText::getEditText() const { return m_field->text(); }

void DialogEditText::setEditText(const QString& text) { m_field->setText(text); }

// A refusal returns before RESULT is touched, so it still reads RESULT_CANCEL while the dialog
// stays open with the focus back in the field.
void DialogEditText::ok() {
    if (!DrawingManager::canEncodeShiftJis(m_field->text())) {
        m_label->setText(text(m_bundle, "Message_TextNotShiftJIS"));
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        m_label->setPalette(p);
        m_field->setFocus();
        return;
    }
    RESULT = RESULT_OK;
    accept();
}

// exec() blocks until the dialog closes, so it can live on the stack. An empty text accepted with
// OK comes back as an empty string, which differs from the none of a cancel. The preset is not
// checked until OK is pressed.
std::optional<QString> DialogEditText::ask(QWidget* owner, const ResourceBundle& bundle,
                                           const char* titleKey, const char* labelKey,
                                           const QString& preset) {
    DialogEditText dialog(owner, bundle, text(bundle, titleKey), text(bundle, labelKey));
    dialog.setEditText(preset);
    dialog.exec();
    if (dialog.RESULT != RESULT_OK) return std::nullopt;
    return dialog.getEditText();
}

// ---- DialogColorProperty ----

const std::array<QColor, 28> DialogColorProperty::PALETTE = {
    QColor(0, 0, 0),       QColor(64, 64, 64),    QColor(128, 128, 128), QColor(192, 192, 192),
    QColor(0, 0, 128),     QColor(0, 0, 255),     QColor(0, 128, 255),   QColor(192, 192, 255),
    QColor(128, 128, 255), QColor(128, 128, 192), QColor(0, 192, 128),   QColor(0, 255, 0),
    QColor(0, 255, 192),   QColor(0, 255, 255),   QColor(0, 128, 0),     QColor(0, 128, 128),
    QColor(128, 128, 0),   QColor(255, 255, 0),   QColor(255, 200, 0),   QColor(255, 192, 128),
    QColor(255, 175, 175), QColor(255, 0, 0),     QColor(255, 0, 128),   QColor(255, 0, 255),
    QColor(128, 0, 128),   QColor(128, 0, 0),     QColor(192, 92, 128),  QColor(255, 255, 255),
};

// Fields, sliders and palette are stored in arrays by index, with 0, 1 and 2 for red, green and
// blue. They must all exist before the choose() call near the end, which writes into them.
DialogColorProperty::DialogColorProperty(QWidget* owner, const ResourceBundle& bundle,
                                         const std::optional<QColor>& color, bool withNoColor)
    : QDialog(owner),
      m_swatch(place(new SwatchPanel(this), 10, 6, 138, 20)),
      m_apply(place(new QPushButton(text(bundle, "ButtonLabel_Apply"), this), 70, 100, 48, 23)),
      m_close(place(new QPushButton(text(bundle, "ButtonLabel_Close"), this), 176, 100, 48, 23)),
      m_none(place(new QPushButton(text(bundle, "ButtonLabel_FillNone"), this), 123, 100, 48, 23)) {
    setWindowTitle(text(bundle, "Title_DialogColorProperty"));
    setModal(true);
    drawingui::makeGreyWindow(*this, 294, 128);
    static const char* const names[3] = {"R :", "G :", "B :"};
    for (int i = 0; i < 3; ++i) {
        // Rows lie 20 pixels apart, at 30, 50 and 70.
        const int y = 30 + 20 * i;
        place(new QLabel(QString::fromLatin1(names[i]), this), 14, y, 28, 18);
        QLineEdit* field = place(new QLineEdit(this), 44, y, 32, 18);
        field->setMaxLength(3);
        QSlider* slider = place(new QSlider(Qt::Horizontal, this), 78, y, 72, 18);
        slider->setRange(0, 255);
        m_fields[static_cast<std::size_t>(i)] = field;
        m_sliders[static_cast<std::size_t>(i)] = slider;
        // Both directions are linked: a slider rewrites the fields and a field moves the sliders.
        // The handlers for the second direction block the slider signals to keep this from looping
        // back.
        connect(slider, &QSlider::valueChanged, this, [this] { sliderMoved(); });
        connect(field, &QLineEdit::textEdited, this, [this] { fieldEdited(); });
    }
    for (int i = 0; i < 28; ++i) {
        // Seven swatches to a row, 18 pixels apart. Entry 8 falls in column 1 of row 1, at (180,
        // 30); the last, 27, in column 6 of row 3, at (270, 66).
        SwatchPanel* s = place(new SwatchPanel(this), 162 + 18 * (i % 7), 12 + 18 * (i / 7), 16, 16);
        s->setColor(PALETTE[static_cast<std::size_t>(i)]);
        s->clicked = [this, i] { choose(PALETTE[static_cast<std::size_t>(i)]); };
        m_palette[static_cast<std::size_t>(i)] = s;
    }
    m_none->setVisible(withNoColor);
    connect(m_apply, &QPushButton::clicked, this, [this] { finish(m_chosen); });
    connect(m_close, &QPushButton::clicked, this, [this] { finish(m_chosen); });
    // An explicit none, passed through finish() like a colour, so the dialog counts as accepted.
    connect(m_none, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    // The close box gives no colour.
    connect(this, &QDialog::rejected, this, [this] { m_result.reset(); });
    choose(color);
    drawingui::fitTexts(*this);
    centreOn(*this, owner);
}

// Sets the whole state from one colour. None is shown as 0, 0, 0 in the fields and sliders but
// stays none in m_chosen, so Apply without a change gives none back and not black.
void DialogColorProperty::choose(const std::optional<QColor>& color) {
    const QColor shown = color.value_or(QColor(0, 0, 0));
    const int values[3] = {shown.red(), shown.green(), shown.blue()};
    for (std::size_t i = 0; i < 3; ++i) {
        // Keeps sliderMoved() from running halfway, when some sliders still hold the previous
        // colour.
        const QSignalBlocker quiet(m_sliders[i]);
        m_sliders[i]->setValue(values[i]);
        m_fields[i]->setText(QString::number(values[i]));
    }
    m_chosen = color;
    m_swatch->setColor(color);
}

// Rewrites the three fields, whichever slider moved, so a field that could not be read is filled
// again and m_chosen holds a colour once more.
void DialogColorProperty::sliderMoved() {
    for (std::size_t i = 0; i < 3; ++i) m_fields[i]->setText(QString::number(m_sliders[i]->value()));
    m_chosen = QColor(m_sliders[0]->value(), m_sliders[1]->value(), m_sliders[2]->value());
    m_swatch->setColor(m_chosen);
}

// Reads the three fields before changing any slider. If one is empty or not a number, the choice
// becomes none and the sliders stay put.
void DialogColorProperty::fieldEdited() {
    int values[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = m_fields[i]->text().trimmed().toInt(&ok);
        if (!ok) {
            m_chosen.reset();
            m_swatch->setColor(std::nullopt);
            return;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // With the signal let through, sliderMoved() would rewrite the field under the user's
        // cursor, turning a typed "07" into "7".
        const QSignalBlocker quiet(m_sliders[i]);
        m_sliders[i]->setValue(values[i]);  // clamped to 0..255
    }
    // Taken from the sliders and not from values, so the colour is in range: a typed "300" stays
    // in the field but counts as 255, and "-5" counts as 0.
    m_chosen = QColor(m_sliders[0]->value(), m_sliders[1]->value(), m_sliders[2]->value());
    m_swatch->setColor(m_chosen);
}

// Ends in accept(), which does not emit rejected(), so the handler that clears m_result leaves
// this value alone.
void DialogColorProperty::finish(const std::optional<QColor>& result) {
    m_result = result;
    accept();
}

// None can mean Fill None, the close box, or Apply or Close with no colour chosen; the return
// value does not tell them apart.
std::optional<QColor> DialogColorProperty::choose(QWidget* owner, const ResourceBundle& bundle,
                                                  const std::optional<QColor>& color,
                                                  bool withNoColor) {
    DialogColorProperty dialog(owner, bundle, color, withNoColor);
    dialog.exec();
    return dialog.getResult();
}

// ---- DialogFontProperty ----

DialogFontProperty::DialogFontProperty(QWidget* owner, const ResourceBundle& bundle,
                                       DrawingManager& manager, std::function<void()> applied)
    : QDialog(owner),
      m_bundle(bundle),
      m_manager(manager),
      m_applied(std::move(applied)),
      m_typeface(place(new QComboBox(this), 88, 12, 120, 24)),
      m_size(place(new QComboBox(this), 88, 44, 64, 24)),
      m_bold(place(new QPushButton(QStringLiteral("B"), this), 88, 76, 28, 24)),
      m_italic(place(new QPushButton(QStringLiteral("I"), this), 120, 76, 28, 24)),
      m_color(place(new SwatchPanel(this), 88, 108, 40, 22)),
      m_apply(place(new QPushButton(QString::fromUtf8("適用"), this), 48, 140, 68, 24)),
      m_close(place(new QPushButton(QString::fromUtf8("閉じる"), this), 128, 140, 68, 24)) {
    setWindowTitle(text(bundle, "Title_DialogFontProperty"));
    setModal(true);
    drawingui::makeGreyWindow(*this, 244, 171);
    // The labels start at 15, 47, 79 and 111, three pixels below the top of the control in the
    // same row.
    const char* const labels[4] = {"書体 :", "サイズ :", "スタイル :", "カラー :"};
    for (int i = 0; i < 4; ++i)
        place(new QLabel(QString::fromUtf8(labels[i]), this), 12, 15 + 32 * i, 72, 18);
    // The order matters: index 0 is Gothic and index 1 Mincho, both here and in apply().
    m_typeface->addItem(QString::fromUtf8("ゴシック体"));
    m_typeface->addItem(QString::fromUtf8("明朝体"));
    m_typeface->setCurrentIndex(manager.TYPE_FONT == DrawingManager::TYPE_FONT_MINCHO ? 1 : 0);
    for (int s : SIZES) m_size->addItem(QString::number(s));
    // findText() matches whole entries by default, so 6 does not hit 36 or 64. For a size that is
    // not in SIZES the box keeps its first entry, 6.
    const int sizeIndex = m_size->findText(QString::number(manager.TextSize));
    if (sizeIndex >= 0) m_size->setCurrentIndex(sizeIndex);
    QFont b = m_bold->font();
    b.setBold(true);
    m_bold->setFont(b);
    QFont i = m_italic->font();
    i.setItalic(true);
    m_italic->setFont(i);
    m_bold->setCheckable(true);
    m_italic->setCheckable(true);
    m_color->setColor(manager.LineColor.value_or(QColor(Qt::black)));
    // Changes the swatch alone; the manager gets the colour when apply() runs.
    m_color->clicked = [this] {
        const std::optional<QColor> c =
            DialogColorProperty::choose(this, m_bundle, m_color->getColor(), false);
        m_color->setColor(c.value_or(QColor(Qt::black)));
    };
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    // Hiding also ends a running exec(). Settings not yet applied do not reach the manager, while
    // those applied earlier stay.
    connect(m_close, &QPushButton::clicked, this, &QDialog::hide);
    drawingui::fitTexts(*this);
    centreOn(*this, owner);
}

// Copies the settings first and calls back last, so the callback sees the complete new set. The
// dialog stays open and can apply again.
void DialogFontProperty::apply() {
    bool ok = false;
    const int size = m_size->currentText().trimmed().toInt(&ok);
    // 10 stands in when the box text is not a number.
    m_manager.TextSize = ok ? size : 10;
    m_manager.TYPE_FONT = m_typeface->currentIndex() == 1 ? DrawingManager::TYPE_FONT_MINCHO
                                                          : DrawingManager::TYPE_FONT_GOTHIC;
    m_manager.TextBold = m_bold->isChecked();
    m_manager.TextItalic = m_italic->isChecked();
    m_manager.LineColor = m_color->getColor().value_or(QColor(Qt::black));
    if (m_applied) m_applied();
}

// ---- DialogChooseData ----

DialogChooseData::DialogChooseData(QWidget* owner, const ResourceBundle& bundle, bool palmMode)
    : QDialog(owner),
      m_server(place(new QRadioButton(text(bundle, "Label_ExportBBS"), this), 12, 26, 135, 19)),
      m_ascii(place(new QRadioButton(text(bundle, "Label_ExportAscii"), this), 12, 50, 135, 19)),
      m_pdb(place(new QRadioButton(text(bundle, "Label_ExportPdb"), this), 12, 74, 135, 19)),
      m_type1(place(new QRadioButton(text(bundle, "Label_Type1_Format"), this), 162, 26, 135, 19)),
      m_type2(place(new QRadioButton(text(bundle, "Label_Type2_Format"), this), 162, 50, 135, 19)),
      m_ok(place(new QPushButton(QStringLiteral("OK"), this), 120, 102, 75, 20)) {
    setWindowTitle(text(bundle, "Title_DialogChooseData"));
    setModal(true);
    drawingui::makeGreyWindow(*this, 309, 129);
    place(new QLabel(text(bundle, "Label_ChooseExportTo"), this), 12, 6, 136, 16)
        ->setFont(boldFont(12));
    place(new QLabel(text(bundle, "Label_ChooseFormat"), this), 162, 6, 134, 16)
        ->setFont(boldFont(12));
    // The five radio buttons share one parent, and Qt would treat them as a single exclusive set.
    // Two groups let one target and one format be checked at the same time.
    auto* targets = new QButtonGroup(this);
    targets->addButton(m_server);
    targets->addButton(m_ascii);
    targets->addButton(m_pdb);
    auto* formats = new QButtonGroup(this);
    formats->addButton(m_type1);
    formats->addButton(m_type2);
    // Only the user's clicks change the choice: the server target shows
    // Type2 as selected without choosing it.
    connect(m_server, &QRadioButton::clicked, this, [this] { chooseTarget(BBS_SERV); });
    connect(m_ascii, &QRadioButton::clicked, this, [this] { chooseTarget(LOCAL_ASCII); });
    connect(m_pdb, &QRadioButton::clicked, this, [this] { chooseTarget(LOCAL_PDB); });
    connect(m_type1, &QRadioButton::clicked, this, [this] { FormatType = TYPE1; });
    connect(m_type2, &QRadioButton::clicked, this, [this] { FormatType = TYPE2; });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Set before accept(), so the value is in place when exec() returns.
        ModalResult = 0;
        accept();
    });
    connect(this, &QDialog::rejected, this, [this] { ModalResult = 1; });
    m_type1->setChecked(true);
    m_pdb->setChecked(true);
    // setChecked() does not emit clicked(), so the starting target has to be passed on by hand.
    // This also disables both formats, which the handheld database does not use.
    chooseTarget(LOCAL_PDB);
    // Leaves the handheld database, selected above, as the one target that can be picked.
    if (palmMode) {
        m_server->setEnabled(false);
        m_ascii->setEnabled(false);
    }
    drawingui::fitTexts(*this);
    centreOn(*this, owner);
}

// Brings the format buttons in line with the target but leaves FormatType as the user last set it.
// Take Type1 for a text file, then the server: Type2 shows as checked while FormatType stays 10,
// and going back to the text file checks Type1 again.
void DialogChooseData::chooseTarget(int exportType) {
    ExportType = exportType;
    switch (exportType) {
        case BBS_SERV:
            m_type1->setEnabled(false);
            m_type2->setEnabled(true);
            m_type2->setChecked(true);
            break;
        case LOCAL_ASCII:
            m_type1->setEnabled(true);
            m_type2->setEnabled(true);
            (FormatType == TYPE2 ? m_type2 : m_type1)->setChecked(true);
            break;
        default:
            m_type1->setEnabled(false);
            m_type2->setEnabled(false);
            break;
    }
}

// An unknown value gives the handheld database button, matching the default branch of
// chooseTarget().
QRadioButton* DialogChooseData::target(int exportType) const {
    switch (exportType) {
        case BBS_SERV:
            return m_server;
        case LOCAL_ASCII:
            return m_ascii;
        default:
            return m_pdb;
    }
}

// Any value other than TYPE2 gives the Type1 button.
QRadioButton* DialogChooseData::format(int formatType) const {
    return formatType == TYPE2 ? m_type2 : m_type1;
}

/*
 * Builds a Qt dialog from a layout table: the constructor sizes the window and creates one child
 * widget per table entry, and the id map lets callers find those they need to fill or show. The
 * dialog decides nothing itself. Button clicks and the close box are passed to callbacks that the
 * owner may set after construction, and the window never closes on its own, so it stays until its
 * owner destroys it.
 */
#include "installer_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QString>

#include <string>

namespace installer::ui {

namespace {

// The dialog font: "MS Sans Serif" at 8 points, an 11-pixel em on a 96-dpi
// screen. Where that face is missing, the nearest common sans-serif faces
// stand in for it.
QFont dialogFont() {
    // insertSubstitutions adds to a global list, so a static initializer limits it to one call
    // however many dialogs are built.
    [[maybe_unused]] static const bool substituted = [] {
        QFont::insertSubstitutions("MS Sans Serif",
                                   {"Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"});
        return true;
    }();
    QFont font("MS Sans Serif");
    // Set in pixels, not points, so the text keeps its size on screens of other resolutions and
    // goes on fitting the controls, whose pixel sizes come from fixed base units.
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QString controlText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Read-only edit boxes are drawn on the dialog's own background, as Windows
// draws them.
void useDialogBackground(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    widget->setPalette(palette);
}

}  // namespace

// Three sizes are registered so that Qt can choose the nearest for the title bar or the task
// switcher instead of scaling one picture.
QIcon dialogIcon() {
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/palm-installer/icon116-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap bitmapResource(int id) { return QPixmap(QStringLiteral(":/palm-installer/bitmap%1.png").arg(id)); }

// An id without a template gives nullptr, which callers must check before they touch the dialog.
std::unique_ptr<InstallerDialog> InstallerDialog::create(int id) {
    const DialogResource* resource = findDialogResource(id);
    if (!resource) return nullptr;
    return std::unique_ptr<InstallerDialog>(new InstallerDialog(*resource));
}

// Only a pointer to the template is kept, so the template has to outlive the dialog; those from
// findDialogResource are constants and do.
InstallerDialog::InstallerDialog(const DialogResource& resource) : m_resource(&resource) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    setFont(dialogFont());
    setWindowTitle(controlText(resource.caption));
    setWindowIcon(dialogIcon());
    setFixedSize(horizontalPixels(resource.width), verticalPixels(resource.height));
    for (const ControlResource& control : resource.controls) addControl(control);

    // Centres on the area left free by task bars and panels. Without a screen the position is left
    // to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
}

// Each widget is created as a child of the dialog, which deletes it; the map holds plain pointers.
// An entry with kNoId is shown but can't be looked up later.
void InstallerDialog::addControl(const ControlResource& resource) {
    QWidget* widget = nullptr;
    const QString text = controlText(resource.text);
    switch (resource.kind) {
        case ControlKind::DefaultButton:
        case ControlKind::Button: {
            auto* button = new QPushButton(text, this);
            // In a dialog Qt makes push buttons auto-default, so the Enter key would go to
            // whichever button has the focus. Switched off, the default button keeps that role.
            button->setAutoDefault(false);
            button->setDefault(resource.kind == ControlKind::DefaultButton);
            const int id = resource.id;
            connect(button, &QPushButton::clicked, this, [this, id] {
                // The callback is looked up at the moment of the click, not when connected, so it
                // can be set later; a click without one does nothing.
                if (onCommand) onCommand(id);
            });
            widget = button;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(this);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            widget = list;
            break;
        }
        case ControlKind::Text:
        case ControlKind::CentredText: {
            auto* label = new QLabel(text, this);
            // Some labels later get text from the configuration or from file names, which must not
            // be read as markup.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignTop |
                                (resource.kind == ControlKind::CentredText ? Qt::AlignHCenter : Qt::AlignLeft));
            widget = label;
            break;
        }
        case ControlKind::StatusLine: {
            auto* label = new QLabel(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setIndent(2);
            widget = label;
            break;
        }
        case ControlKind::Picture: {
            auto* label = new QLabel(this);
            const QPixmap picture = bitmapResource(resource.bitmap);
            label->setPixmap(picture);
            widget = label;
            break;
        }
        case ControlKind::CheckBox:
            widget = new QCheckBox(text, this);
            break;
        case ControlKind::ReadOnlyEdit: {
            auto* edit = new QPlainTextEdit(this);
            edit->setReadOnly(true);
            edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            edit->setFrameStyle((resource.style & kBorder) ? (QFrame::StyledPanel | QFrame::Sunken)
                                                            : QFrame::NoFrame);
            // The bar is always shown or never, whatever the length of the text. A box without it,
            // such as the files description, can still be scrolled with the keyboard or wheel.
            edit->setVerticalScrollBarPolicy((resource.style & kVScroll) ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            useDialogBackground(edit);
            widget = edit;
            break;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(this);
            bar->setTextVisible(false);
            // Just a starting range; the copy step sets the real one from the number of files.
            bar->setRange(0, 100);
            bar->setValue(0);
            widget = bar;
            break;
        }
    }

    const DialogRect place = toPixels(resource.place);
    if (resource.kind == ControlKind::Picture) {
        // A picture control takes the size of its bitmap.
        const QLabel* label = static_cast<QLabel*>(widget);
        // Only the position is converted from dialog units; the size is the bitmap's own in
        // pixels, and the width and height in the table are ignored. A bitmap that can't be loaded
        // gives an empty control.
        widget->setGeometry(place.x, place.y, label->pixmap().width(), label->pixmap().height());
    } else {
        widget->setGeometry(place.x, place.y, place.width, place.height);
    }
    // An explicit hide is needed because showing the dialog shows its other children too; a child
    // hidden this way stays hidden until show() is called on it.
    if (resource.style & kHidden) widget->hide();
    if (resource.id != kNoId) {
        widget->setObjectName(QStringLiteral("control%1").arg(resource.id));
        m_controls[resource.id] = widget;
    }
}

// Gives nullptr for an id this dialog lacks. Ids repeat between dialogs, so finding one doesn't
// prove that the expected dialog is open.
QWidget* InstallerDialog::control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void InstallerDialog::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps the window open whatever the callback does. Without a callback, as
    // during the user scan and the copying, the close box has no effect.
    event->ignore();
    if (onCloseBox) onCloseBox();
}

// QDialog calls this for the Escape key and would hide the dialog, leaving the flow waiting for a
// button nobody can see.
void InstallerDialog::reject() {}

// Does nothing for nullptr or a widget of another kind, so the result of control() can be passed
// in unchecked.
void appendText(QWidget* widget, const QString& text) {
    auto* edit = qobject_cast<QPlainTextEdit*>(widget);
    if (!edit) return;
    QString added = text;
    // Pairs are turned into single line feeds first, as the edit box would otherwise take the
    // carriage return as a line break of its own and double the spacing.
    added.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->setPlainText(edit->toPlainText() + added);
    // Starts the reader at the top, also after text was added to earlier text.
    edit->verticalScrollBar()->setValue(0);
}

}  // namespace installer::ui

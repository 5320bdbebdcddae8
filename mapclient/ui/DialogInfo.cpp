/*
 * Shows two corners of the current map view as text in a small fixed-layout dialog. Each showing
 * reads the values afresh from the layer manager under its mutex, so they are a snapshot that does
 * not follow the map while the dialog stays open. The dialog does not hide itself: the button, the
 * close box and Escape all end in onClose, and the owner decides there what happens.
 */
#include "ui/DialogInfo.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "resources/ResourceBundle.h"
#include "util/Mutex.h"
#include "util/Numbers.h"

namespace {

QString number(double v) {
    return QString::fromStdString(mcutil::toDecimalString(v));
}

// Places a label of fixed height 18 by hand, as the dialog has no layout; the parent owns and
// deletes it.
QLabel* label(const QString& text, QWidget* parent, int x, int y, int w, Qt::Alignment align) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 18);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

}  // namespace

DialogInfo::DialogInfo(const ResourceBundle& resources, LayerManager& manager, QWidget* parent)
    : QDialog(parent), m_manager(manager) {
    setWindowTitle(QStringLiteral("Information Dialog"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(198, 198, 198));
    setPalette(p);
    QFont f(QStringLiteral("Dialog"));
    f.setPointSize(12);
    setFont(f);
    // Holds the resources by reference, which is enough because it is used only during
    // construction.
    const auto text = [&resources](const char* key) {
        return QString::fromStdString(resources.getString(key));
    };
    label(text("Label_BottomLeft"), this, 4, 8, 106, Qt::AlignRight);
    m_bottomLeft = label(QString(), this, 112, 8, 278, Qt::AlignRight);
    label(text("Label_TopRight"), this, 4, 32, 106, Qt::AlignRight);
    m_topRight = label(QString(), this, 112, 32, 278, Qt::AlignRight);
    auto* close = new QPushButton(text("ButtonLabel_Close"), this);
    close->setGeometry(182, 50, 64, 21);
    connect(close, &QPushButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    setFixedSize(407, 76);
}

// Clearing comes first, so both values stay empty when no layer qualifies.
void DialogInfo::refresh() {
    m_bottomLeft->clear();
    m_topRight->clear();
    // Held until the return, because v below refers into the layer itself and its numbers must not
    // change while they are read.
    const mcutil::MutexLock held(m_manager.mutex());
    for (int i = 0; i < m_manager.size(); ++i) {
        const LayerDataList* layer = m_manager.getLayerDataList(i);
        // Skips empty slots and the user-drawing layer, whose TYPE is 0.
        if (layer == nullptr || layer->TYPE == 0) continue;
        const Coordinates& v = layer->layerTrans.getViewCoordinates();
        // The vertical value comes first in both texts, then the horizontal one.
        m_bottomLeft->setText(number(v.B) + QStringLiteral(", ") + number(v.L));
        m_topRight->setText(number(v.T) + QStringLiteral(", ") + number(v.R));
        return;
    }
}

QString DialogInfo::bottomLeft() const {
    return m_bottomLeft->text();
}
QString DialogInfo::topRight() const {
    return m_topRight->text();
}

void DialogInfo::showEvent(QShowEvent* event) {
    refresh();
    if (parentWidget() != nullptr) {
        const QWidget* w = parentWidget()->window();
        // Half the dialog's own size is taken off the main window's centre to get the top-left
        // corner. Without a parent the position is left alone.
        move(w->geometry().center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

void DialogInfo::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps Qt from closing the window on its own; it stays open unless onClose
    // hides it.
    event->ignore();
    if (onClose) onClose();
}

// Escape arrives here. The base method is not called, since it would hide the dialog without the
// owner knowing.
void DialogInfo::reject() {
    if (onClose) onClose();
}

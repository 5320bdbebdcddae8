/*
 * Shows a coordinate pair in a read-only field of a small fixed-size window. Both ways to close
 * it, the button and the window frame, go through the map panel's closePositionDialog, so the
 * panel stays in charge of the window's state.
 */
#include "ui/FramePosition.h"

#include <cmath>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "resources/ResourceBundle.h"
#include "ui/DrawingDialogs.h"
#include "ui/MapPanel.h"
#include "util/Numbers.h"

FramePosition::FramePosition(MapPanel& panel, const ResourceBundle& resources)
    : QWidget(nullptr, Qt::Window), m_panel(panel) {
    setWindowTitle(QString::fromStdString(resources.getString("Title_Position")));
    setFixedSize(453, 74);
    auto* label = new QLabel(QString::fromStdString(resources.getString("Label_Coordinates")), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(14, 18, 110, 16);
    m_field = new QLineEdit(this);
    m_field->setReadOnly(true);
    m_field->setGeometry(128, 16, 302, 18);
    m_close = new QPushButton(QString::fromStdString(resources.getString("ButtonLabel_Close")), this);
    m_close->setGeometry(203, 42, 72, 21);
    connect(m_close, &QPushButton::clicked, this, [this] { m_panel.closePositionDialog(); });
    // "Latitude, Longitude" is wider than its fixed box in the dialog font.
    drawingui::fitTexts(*this);
}

void FramePosition::setCoordinates(const UTDoublePoint& pair) {
    // A NaN or infinite value in either coordinate empties the field, so no half-valid or stale
    // pair stays on show.
    if (!std::isfinite(pair.x) || !std::isfinite(pair.y)) {
        m_field->clear();
        return;
    }
    m_field->setText(QString::fromStdString(mcutil::toDecimalString(pair.x) + ", " + mcutil::toDecimalString(pair.y)));
}

void FramePosition::showBelow(const QWidget& panel) {
    // The row at height() is the first one below the panel, so the window's top left corner meets
    // the panel's bottom left without overlap.
    const QPoint bottomLeft = panel.mapToGlobal(QPoint(0, panel.height()));
    move(bottomLeft);
    show();
}

void FramePosition::closeEvent(QCloseEvent* event) {
    // Ignoring the event stops Qt from hiding the window itself; what happens to it is left to the
    // panel.
    event->ignore();
    m_panel.closePositionDialog();
}

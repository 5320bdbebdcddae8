/*
 * Paints a white area with a red border and fits its own size to the child it is given: the start
 * button with a margin on each side, or a panel placed at the top left corner.
 */
#include "ui/PageArea.h"

#include <QPainter>
#include <QPushButton>

PageArea::PageArea(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    resize(200, 80);
}

void PageArea::showStartButton(const QString& label) {
    if (m_button == nullptr) {
        m_button = new QPushButton(this);
        // The action is read at each click, so setStartAction() may come before or after
        // showStartButton(); while it is unset a click does nothing.
        connect(m_button, &QPushButton::clicked, this, [this] {
            if (m_startAction) m_startAction();
        });
    }
    m_button->setText(label);
    m_button->resize(m_button->sizeHint());
    resize(m_button->width() + 2 * BUTTON_MARGIN, m_button->height() + 2 * BUTTON_MARGIN);
    m_button->move(BUTTON_MARGIN, BUTTON_MARGIN);
    m_button->show();
}

void PageArea::showPanel(QWidget* panel, int width, int height) {
    m_panel = panel;
    if (panel == nullptr) return;
    panel->setParent(this);
    panel->setGeometry(0, 0, width, height);
    resize(panel->size());
    panel->show();
}

void PageArea::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    // One logical pixel wide at any device pixel ratio.
    g.fillRect(0, 0, width(), 1, frameColour());
    g.fillRect(0, height() - 1, width(), 1, frameColour());
    g.fillRect(0, 0, 1, height(), frameColour());
    g.fillRect(width() - 1, 0, 1, height(), frameColour());
}

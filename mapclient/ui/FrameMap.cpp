/*
 * Keeps the map panel filling the window, and places the window once, at its first show. Closing
 * passes to the panel's exit command, at most once.
 */
#include "ui/FrameMap.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>

#include "ui/PanelOrvessa.h"

FrameMap::FrameMap(bool palmMode, QWidget* parent) : QWidget(parent), m_palm(palmMode) {
    setWindowTitle(QStringLiteral("Orvessa"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(198, 198, 198));
    setPalette(p);
    resize(600, 426);
    // The window is still hidden, so the resize above sends no resizeEvent yet; that handler needs
    // m_panel.
    m_panel = new PanelOrvessa(palmMode, this);
    m_panel->setParent(this);
    m_panel->setGeometry(rect());
}

FrameMap::~FrameMap() = default;

void FrameMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_panel->setGeometry(rect());
}

void FrameMap::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A later hide and show keeps the position the user chose.
    if (m_placed) return;
    m_placed = true;
    if (!m_palm) {
        move(10, 10);
    } else if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

void FrameMap::closeEvent(QCloseEvent* event) {
    // Closing is the Exit command; it ends the program itself.
    if (!m_exiting) {
        // Set before the call, so a close event during exitCommand doesn't run it again.
        m_exiting = true;
        m_panel->exitCommand();
    }
    event->accept();
}

/*
 * Draws the map scale as a ticked bar with the distance text to its right. setScale only stores
 * the text and asks for a repaint; paintEvent derives the positions from the text's measured width
 * and the panel's current width, so a resize needs no extra step.
 */
#include "ui/PanelScale.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

PanelScale::PanelScale(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::lightGray);
    setPalette(p);
    resize(109, 20);
}

void PanelScale::setScale(const QString& text) {
    m_scale = text.isEmpty() ? QStringLiteral("        ") : text;
    update();
}

int PanelScale::getScaleStringWidth(const QString& text) const {
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QChar c : text) width += metrics.horizontalAdvance(c);
    return width;
}

int PanelScale::textX() const { return width() - getScaleStringWidth(m_scale) - 6; }

int PanelScale::barEnd() const { return std::max(6, textX() - 6); }

void PanelScale::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const int w = width();
    const int h = height();
    g.setPen(Qt::gray);
    g.drawRect(1, 1, w - 2, h - 2);
    g.setPen(Qt::white);
    g.drawLine(w - 1, 1, w - 1, h - 1);
    g.drawLine(1, h - 1, w - 1, h - 1);
    const int end = barEnd();
    // textX() / 2 is the midpoint between 6 and textX() - 6. In a panel 109 wide with text 40
    // wide, textX() is 63, the bar ends at 57 and this tick is at 31.
    const int middle = std::max(6, textX() / 2);
    g.setPen(Qt::black);
    g.drawLine(6, h - 4, end, h - 4);
    g.drawLine(6, h - 8, 6, h - 4);
    g.drawLine(end, h - 8, end, h - 4);
    g.drawLine(middle, h - 8, middle, h - 4);
    if (!m_scale.isEmpty()) g.drawText(textX(), h - 4, m_scale);
}

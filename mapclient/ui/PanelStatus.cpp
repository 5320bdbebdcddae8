/*
 * Draws the status line and the progress bar, both on the same grey face with a sunken edge
 * painted last. A status text passes the width test twice, when it is offered and again at each
 * paint. The progress bar's methods change the mode, position and block count and request a
 * repaint; paintEvent turns those values into cells.
 */
#include "ui/PanelStatus.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

const QColor kFace(198, 198, 198);

// A sunken edge: grey top and left, white bottom and right.
void drawSunken(QPainter& g, int w, int h) {
    g.setPen(QColor(128, 128, 128));
    g.drawLine(0, 0, w - 1, 0);
    g.drawLine(0, 0, 0, h - 1);
    g.setPen(Qt::white);
    g.drawLine(0, h - 1, w - 1, h - 1);
    g.drawLine(w - 1, 0, w - 1, h - 1);
}

}  // namespace

bool StatusMessage::offer(const QString& text, int textWidth, int lineWidth) {
    if (!fits(textWidth, lineWidth)) return false;
    m_text = text;
    return true;
}

PanelStatus::PanelStatus(QWidget* parent) : QWidget(parent) {}

int PanelStatus::textWidth(const QString& text) const {
    return QFontMetrics(font()).horizontalAdvance(text);
}

bool PanelStatus::setMessage(const QString& text) {
    if (!m_message.offer(text, textWidth(text), width())) return false;
    update();
    return true;
}

void PanelStatus::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const int w = width();
    const int h = height();
    g.fillRect(rect(), kFace);
    // After a resize the text is drawn only while it still fits.
    const QString& text = m_message.text();
    if (!text.isEmpty() && StatusMessage::fits(textWidth(text), w)) {
        g.setPen(Qt::black);
        g.drawText(8, h - 3, text);
    }
    // Repaints the right margin after the text, from x w - 6 to w - 2, and leaves column w - 1 to
    // the edge.
    g.fillRect(w - 6, 1, 5, h - 2, kFace);
    drawSunken(g, w, h);
}

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
    m_timer.setInterval(STEP_MS);
    connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
}

void ProgressBar::startScroll() {
    m_blockMode = false;
    m_position = 0;
    m_blocks = 0;
    m_timer.start();
    update();
}

void ProgressBar::stopAnimation() {
    m_timer.stop();
    m_position = 0;
    update();
}

void ProgressBar::setBlockMode() {
    m_timer.stop();
    // m_blocks is kept, so blocks added before the switch show at once; startScroll and reset are
    // what set it to zero.
    m_blockMode = true;
    update();
}

void ProgressBar::addBlock() {
    m_blocks = m_blocks >= 10 ? 0 : m_blocks + 1;
    update();
}

void ProgressBar::reset() {
    m_timer.stop();
    m_blockMode = false;
    m_position = 0;
    m_blocks = 0;
    update();
}

void ProgressBar::step() {
    // Wraps from 40 to 1 and not to 0, because position 0 paints an empty bar and would make the
    // cycle flicker.
    m_position = m_position >= 40 ? 1 : m_position + 1;
    update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const int w = width();
    const int h = height();
    g.fillRect(rect(), kFace);
    if (m_blockMode) {
        const int cell = (w - 10) / 10;
        if (m_blocks != 0) {
            for (int i = 0; i <= m_blocks && i < 10; ++i)
                g.fillRect(4 + i * cell, 4, cell - 2, h - 8, Qt::black);
        }
    } else if (m_position > 0) {
        const int cell = w / 20;
        // Positions 1 to 20 fill cells from the left, darkening from grey 152 to 0 in steps of 8.
        if (m_position <= 20) {
            for (int i = 0; i < m_position; ++i) {
                const int grey = 152 - 8 * i;
                g.fillRect(4 + i * cell, 4, cell - 2, h - 8, QColor(grey, grey, grey));
            }
        } else {
            // Positions 21 to 40 start over from the right edge. At 25 five cells are drawn, from
            // grey 152 at the edge to 120 at the fifth.
            for (int i = 1; i <= m_position - 20; ++i) {
                const int grey = 160 - 8 * i;
                g.fillRect(w - i * cell - 4, 4, cell - 2, h - 8, QColor(grey, grey, grey));
            }
        }
    }
    drawSunken(g, w, h);
}

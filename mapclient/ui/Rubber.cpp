#include "ui/Rubber.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QPainter>

Rubber::Rubber(QImage* image, QColor background, QColor foreground)
    : m_image(image), m_background(background), m_foreground(foreground) {}

void Rubber::anchor(int x, int y) {
    m_anchor = m_last = m_stretched = Point(x, y);
    m_firstStretch = true;
    m_drawn = false;
    m_rects.clear();
}

template <typename Draw>
void Rubber::xorDraw(Draw draw) {
    if (m_image == nullptr || m_image->isNull()) return;
    QPainter g(m_image);
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Exclusive-or with the background turns background pixels into the
    // foreground colour; the same drawing again turns them back.
    const QRgb x = (m_foreground.rgb() ^ m_background.rgb()) & 0x00ffffffu;
    g.setPen(QPen(QColor::fromRgb(x), 0));
    g.setBrush(Qt::NoBrush);
    draw(g);
}

void Rubber::stretch(int x, int y) {
    m_last = m_stretched;
    m_stretched = Point(x, y);
    const bool first = m_firstStretch;
    m_firstStretch = false;
    if (m_image == nullptr || m_image->isNull()) return;
    xorDraw([&](QPainter& g) {
        if (!first && m_drawn) drawLast(g);
        drawNext(g);
    });
    m_drawn = true;
}

void Rubber::end(int x, int y) {
    m_end = Point(x, y);
    if (!m_drawn) {
        m_last = m_end;
        return;
    }
    // Erase along the outline on the image: the one drawn through the
    // stretched point (already moved onto the square in shift mode).
    m_last = m_stretched;
    xorDraw([&](QPainter& g) { drawLast(g); });
    m_drawn = false;
}

Rectangle Rubber::bounds() {
    if (m_shift) {
        const int side = std::max(std::abs(m_stretched.x - m_anchor.x), std::abs(m_stretched.y - m_anchor.y));
        m_stretched.x = m_stretched.x > m_anchor.x ? m_anchor.x + side : m_anchor.x - side;
        m_stretched.y = m_stretched.y > m_anchor.y ? m_anchor.y + side : m_anchor.y - side;
        m_rects.emplace_back(std::min(m_stretched.x, m_anchor.x), std::min(m_stretched.y, m_anchor.y), side, side);
        return m_rects.back();
    }
    m_rects.emplace_back(std::min(m_stretched.x, m_anchor.x), std::min(m_stretched.y, m_anchor.y),
                         std::abs(m_stretched.x - m_anchor.x), std::abs(m_stretched.y - m_anchor.y));
    return m_rects.back();
}

Rectangle Rubber::lastBounds() {
    m_rects.emplace_back(std::min(m_last.x, m_anchor.x), std::min(m_last.y, m_anchor.y),
                         std::abs(m_last.x - m_anchor.x), std::abs(m_last.y - m_anchor.y));
    return m_rects.back();
}

void RubberRect::drawRect(QPainter& g, const Rectangle& r) {
    // The outline covers x..x+w and y..y+h; each side is its own line with
    // the corners on the horizontal ones, so every pixel is set once.
    const int x = r.x, y = r.y, w = r.width, h = r.height;
    g.drawLine(x, y, x + w, y);
    if (h > 0) g.drawLine(x, y + h, x + w, y + h);
    if (h > 1) {
        g.drawLine(x, y + 1, x, y + h - 1);
        if (w > 0) g.drawLine(x + w, y + 1, x + w, y + h - 1);
    }
    // Marks over the outline toggle its pixels back: a three-pixel gap
    // every nine pixels, the first two pixels from the corner.
    for (int px = x + 2; px + 2 < x + w; px += 9) {
        g.drawLine(px, y, px + 2, y);
        if (h > 0) g.drawLine(px, y + h, px + 2, y + h);
    }
    for (int py = y + 2; py + 2 < y + h; py += 9) {
        g.drawLine(x, py, x, py + 2);
        if (w > 0) g.drawLine(x + w, py, x + w, py + 2);
    }
}

void RubberRect::drawNext(QPainter& g) { drawRect(g, bounds()); }
void RubberRect::drawLast(QPainter& g) { drawRect(g, lastBounds()); }

void RubberLine::drawNext(QPainter& g) { g.drawLine(m_anchor.x, m_anchor.y, m_stretched.x, m_stretched.y); }
void RubberLine::drawLast(QPainter& g) { g.drawLine(m_anchor.x, m_anchor.y, m_last.x, m_last.y); }

int RubberCircle::radius(const Point& p) const {
    const double dx = p.x - m_anchor.x;
    const double dy = p.y - m_anchor.y;
    return static_cast<int>(std::sqrt(dx * dx + dy * dy));
}

void RubberCircle::drawCircle(QPainter& g, const Point& p) const {
    const int r = radius(p);
    g.drawEllipse(m_anchor.x - r, m_anchor.y - r, 2 * r, 2 * r);
}

void RubberCircle::drawNext(QPainter& g) { drawCircle(g, m_stretched); }
void RubberCircle::drawLast(QPainter& g) { drawCircle(g, m_last); }

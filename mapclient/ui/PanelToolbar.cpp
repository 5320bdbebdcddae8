/*
 * Computes where the toolbar's buttons go and paints its raised background. The two are
 * independent: layout is static, works only from its arguments and leaves it to the caller to
 * apply the result.
 */
#include "ui/PanelToolbar.h"

#include <QPainter>

PanelToolbar::PanelToolbar(QWidget* parent) : QWidget(parent) {}

PanelToolbar::Layout PanelToolbar::layout(std::span<const int> widths, int neededWidth,
                                          int panelWidth, bool palmMode) {
    Layout out;
    if (neededWidth < panelWidth) {
        int x = 3;
        for (const int w : widths) {
            out.positions.emplace_back(x, 4);
            x += w + 1;
        }
        out.rows = 1;
        out.height = 32;
        return out;
    }
    const int limit = panelWidth - 26;
    int x = 3;
    int row = 0;
    bool rowUsed = false;
    for (const int w : widths) {
        // The rowUsed test keeps the first button in row 0 even when the limit is below 3. With
        // panelWidth 126 the limit is 100: four buttons 24 wide start at 3, 28, 53 and 78, x
        // becomes 103, and a fifth goes to (3, 29).
        if (palmMode && rowUsed && x > limit) {
            x = 3;
            ++row;
        }
        out.positions.emplace_back(x, 4 + 25 * row);
        rowUsed = true;
        x += w + 1;
        if (!palmMode && x > limit) {
            x = 3;
            ++row;
            rowUsed = false;
        }
    }
    // Only rows that hold a button count: a wrap after the last button
    // opens none.
    out.rows = row + (rowUsed ? 1 : 0);
    out.height = 28 * std::max(1, out.rows);
    return out;
}

void PanelToolbar::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), QColor(198, 198, 198));
    const int w = width() - 1;
    const int h = height() - 1;
    g.setPen(Qt::white);
    g.drawLine(0, 0, w, 0);
    g.drawLine(0, 0, 0, h);
    g.setPen(QColor(128, 128, 128));
    g.drawLine(0, h, w, h);
    g.drawLine(w, 0, w, h);
}

#pragma once

#include <span>
#include <vector>

#include <QPoint>
#include <QWidget>

// The toolbar's background: light grey with a raised border.
class PanelToolbar : public QWidget {
  public:
    explicit PanelToolbar(QWidget* parent = nullptr);

    struct Layout {
        std::vector<QPoint> positions;  // one per button laid out
        int height = 0;
        int rows = 0;
    };
    // Where the buttons of the given widths go in a panel panelWidth wide.
    // neededWidth is 3 plus width + 1 for every button of the toolbar,
    // hidden ones included. When it is less than the panel width: one row
    // 32 high, from x 3 at y 4, one pixel apart. Otherwise rows 25 pixels
    // apart, wrapped at panelWidth - 26: in Palm mode a button whose start
    // would pass the limit begins the next row; in normal mode the button
    // after the one that passed it does. 28 pixels of height per row laid
    // out.
    static Layout layout(std::span<const int> widths, int neededWidth, int panelWidth,
                         bool palmMode);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

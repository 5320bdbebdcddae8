#pragma once

#include <QWidget>

#include "trans/UTDoublePoint.h"

class MapPanel;
class QLineEdit;
class QPushButton;
class ResourceBundle;

// The position window: the map position of each click on the canvas while
// it is open. 453 by 74, fixed layout. GUI thread.
class FramePosition : public QWidget {
public:
    // panel and resources are borrowed and outlive the window.
    FramePosition(MapPanel& panel, const ResourceBundle& resources);

    // "x, y" in the shortest decimal form; the field is emptied when the
    // numbers can't be shown.
    void setCoordinates(const UTDoublePoint& pair);
    // Shown at the panel's left edge, directly below it.
    void showBelow(const QWidget& panel);

    QLineEdit* field() const { return m_field; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MapPanel& m_panel;
    QLineEdit* m_field;
    QPushButton* m_close;
};

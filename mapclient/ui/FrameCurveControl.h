#pragma once

#include <functional>

#include <QPoint>
#include <QWidget>

class DrawingCurve;
class DrawingManager;
class QButtonGroup;
class QPushButton;
class QRadioButton;
class ResourceBundle;

// The control-point window of the curve tool: add, move or remove control
// points with the mouse on the canvas, and Close. Close and the close box
// commit the curve (the manager records a copy of the points, repaints and
// ends the curve tool) and then call `closed`, which disposes of the window
// (with deleteLater). discard() closes it without a curve.
class FrameCurveControl : public QWidget {
  public:
    FrameCurveControl(DrawingCurve& curve, QPoint place, DrawingManager& manager,
                      const ResourceBundle& bundle, std::function<void()> closed,
                      QWidget* parent = nullptr);

    // Closes the window; the points are dropped, no curve is made.
    void discard();

    QRadioButton* rb_Add;
    QRadioButton* rb_Move;
    QRadioButton* rb_Remove;
    QButtonGroup* Group1;
    QPushButton* bt_close;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    DrawingCurve& m_curve;
    DrawingManager& m_manager;
    std::function<void()> m_closed;
    bool m_commit = true;
    bool m_done = false;
};

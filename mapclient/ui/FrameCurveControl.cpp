/*
 * Tool window that chooses what the mouse does to the curve's control points. Each radio button's
 * id in the group is the DrawingCurve action itself, so a click only copies the id into ACTION.
 * The Close button, the close box and discard() all end in closeEvent(), which tells the manager
 * to commit or drop the curve and then informs the owner.
 */
#include "ui/FrameCurveControl.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "draw/DrawingCurve.h"
#include "draw/DrawingManager.h"
#include "ui/DrawingDialogs.h"

FrameCurveControl::FrameCurveControl(DrawingCurve& curve, QPoint place, DrawingManager& manager,
                                     const ResourceBundle& bundle, std::function<void()> closed,
                                     QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      rb_Add(new QRadioButton(drawingui::text(bundle, "Label_add"), this)),
      rb_Move(new QRadioButton(drawingui::text(bundle, "Label_move"), this)),
      rb_Remove(new QRadioButton(drawingui::text(bundle, "Label_remove"), this)),
      Group1(new QButtonGroup(this)),
      bt_close(new QPushButton(drawingui::text(bundle, "ButtonLabel_Close"), this)),
      m_curve(curve),
      m_manager(manager),
      m_closed(std::move(closed)) {
    setWindowTitle(drawingui::text(bundle, "Title_ControlPoint"));
    drawingui::makeGreyWindow(*this, 159, 94);
    rb_Add->setGeometry(41, 6, 77, 16);
    rb_Move->setGeometry(41, 24, 77, 16);
    rb_Remove->setGeometry(41, 42, 77, 16);
    bt_close->setGeometry(41, 68, 77, 19);
    Group1->addButton(rb_Add, DrawingCurve::ADD_CONTROL_POINT);
    Group1->addButton(rb_Move, DrawingCurve::MOVE_CONTROL_POINT);
    Group1->addButton(rb_Remove, DrawingCurve::DELETE_CONTROL_POINT);
    rb_Add->setChecked(true);
    // setChecked() sends no idClicked, so the first action is set by hand to match the checked
    // button.
    m_curve.ACTION = DrawingCurve::ADD_CONTROL_POINT;
    connect(Group1, &QButtonGroup::idClicked, this, [this](int id) { m_curve.ACTION = id; });
    connect(bt_close, &QPushButton::clicked, this, &QWidget::close);
    move(place);
    drawingui::fitTexts(*this);
}

void FrameCurveControl::discard() {
    // Has to come before close(), which runs closeEvent() before it returns.
    m_commit = false;
    close();
}

void FrameCurveControl::closeEvent(QCloseEvent* event) {
    event->accept();
    // A later or nested close must not commit the curve or call m_closed twice, so m_done is set
    // before either happens.
    if (m_done) return;
    m_done = true;
    if (m_commit) {
        m_manager.commitCurve();
    } else {
        m_manager.endDrawingCurve();
    }
    if (m_closed) m_closed();
}

#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QPushButton;

// The area a host page gives the embedded map client: white, with a red
// frame along its border. It holds either the start button, which opens
// the main window in a frame of its own, or the main map panel itself.
// GUI thread only.
class PageArea : public QWidget {
public:
    // The margin around the start button.
    static constexpr int BUTTON_MARGIN = 24;

    explicit PageArea(QWidget* parent = nullptr);

    // Shows the start button labelled `label`; the area takes the button's
    // size and the margin around it.
    void showStartButton(const QString& label);
    // What pressing the start button does.
    void setStartAction(std::function<void()> action) { m_startAction = std::move(action); }
    QPushButton* startButton() const { return m_button; }

    // Shows `panel` inside the area (the area becomes its parent) sized
    // width by height; the area takes the panel's size.
    void showPanel(QWidget* panel, int width, int height);
    QWidget* panel() const { return m_panel; }

    static QColor frameColour() { return Qt::red; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_button = nullptr;
    QPointer<QWidget> m_panel;
    std::function<void()> m_startAction;
};

#pragma once

#include <QWidget>

class PanelOrvessa;

// The main window: light grey, 600 by 426, titled "Orvessa", holding the main
// map panel made with the same Palm-mode flag and attached to it at once.
// Closing the window runs the Exit command. Shown centred on the screen in
// Palm mode, at screen position 10, 10 otherwise.
class FrameMap : public QWidget {
  public:
    explicit FrameMap(bool palmMode, QWidget* parent = nullptr);
    ~FrameMap() override;

    PanelOrvessa* getOrvessaPanel() const { return m_panel; }
    bool isPalmMode() const { return m_palm; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const bool m_palm;
    PanelOrvessa* m_panel;
    bool m_placed = false;
    bool m_exiting = false;
};

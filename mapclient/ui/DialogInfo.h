#pragma once

#include <functional>

#include <QDialog>

class LayerManager;
class QLabel;
class ResourceBundle;

// The information dialog: the bottom-left and top-right corners of the view
// of the first map layer, in a light-grey modal dialog 407 by 76, centred
// on the main window when shown. Close and the close box call onClose.
class DialogInfo : public QDialog {
  public:
    DialogInfo(const ResourceBundle& resources, LayerManager& manager, QWidget* parent);

    // What Close and the window's close box do.
    std::function<void()> onClose;

    // Clears both values and fills them from the view of the first layer
    // that is not the user-drawing layer: "B, L" and "T, R".
    void refresh();
    QString bottomLeft() const;
    QString topRight() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    LayerManager& m_manager;
    QLabel* m_bottomLeft;
    QLabel* m_topRight;
};

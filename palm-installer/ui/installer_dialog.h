#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "dialog_resources.h"

class QCloseEvent;
class QIcon;
class QPixmap;

namespace installer::ui {

// One of the installer's modeless dialogs, built from its template in the
// resource table. It owns its controls (as Qt children). Buttons and the
// close box report through the callbacks; the dialog does nothing on its own,
// not even close: whoever created it decides what a press means.
class InstallerDialog : public QDialog {
public:
    // Builds dialog `id`, sized and centred on the screen, not yet shown.
    // Returns nullptr when the resource table has no dialog of that id.
    static std::unique_ptr<InstallerDialog> create(int id);

    int resourceId() const { return m_resource->id; }

    // The control `id`, or nullptr when the dialog has none of that id.
    QWidget* control(int id) const;
    template <class T>
    T* control(int id) const {
        return qobject_cast<T*>(control(id));
    }

    // Called with the button's control id when a button is pressed.
    std::function<void(int)> onCommand;
    // Called when the user asks to close the dialog by its close box.
    std::function<void()> onCloseBox;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape: the dialogs have no cancel command of that key, so it does
    // nothing, as in a dialog whose procedure ignores it.
    void reject() override;

private:
    explicit InstallerDialog(const DialogResource& resource);
    void addControl(const ControlResource& control);

    const DialogResource* m_resource;
    std::map<int, QWidget*> m_controls;  // owned by this dialog as Qt children
};

// The installer's artwork: icon resource 116 and bitmap resource 103.
QIcon dialogIcon();
QPixmap bitmapResource(int id);

// Sets `edit`'s text to its text followed by `text` (lines ending in a
// carriage return and line feed) and scrolls it back to its first line.
void appendText(QWidget* edit, const QString& text);

}  // namespace installer::ui

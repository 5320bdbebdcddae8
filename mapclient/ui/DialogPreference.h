#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QThreadPool>

class AppPreference;
class LayerManager;
class MapPanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class ResourceBundle;

// The preferences: letter thin-out and the zoom ratios (Map page), HTTP
// authentication and, standalone, the proxy and the saving of received
// files (Application page). Thin-out, authentication, proxy and
// save-to-file act at once; OK checks every field, then stores them all and
// writes the file. The store is read and written on a worker thread (the
// password goes through the keyring, which may keep a caller waiting); the
// controls are disabled until the read is done. GUI thread.
class DialogPreference : public QDialog {
public:
    // All borrowed; each outlives the dialog, which waits for its reads and
    // writes of the store when it is destroyed.
    DialogPreference(MapPanel& panel, AppPreference& prefer, const ResourceBundle& resources, bool embedded);
    ~DialogPreference() override;

    // The layer manager of the thin-out switch and the repaint.
    void setLayerManager(LayerManager* layerManager) { m_manager = layerManager; }

    // Whether the preferences have been read into the controls.
    bool isLoaded() const { return m_loaded; }
    // Whether a save is running (OK waits for it).
    bool isSaving() const { return m_saving; }

    // The controls, for tests.
    QListWidget* pageList() const { return m_pages; }
    QStackedWidget* pageStack() const { return m_stack; }
    QCheckBox* thinoutBox() const { return m_thinout; }
    QLineEdit* zoomInField() const { return m_zoomIn; }
    QLineEdit* zoomOutField() const { return m_zoomOut; }
    QCheckBox* authenticationBox() const { return m_auth; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* proxyBox() const { return m_proxy; }
    QLineEdit* proxyHostField() const { return m_proxyHost; }
    QLineEdit* proxyPortField() const { return m_proxyPort; }
    QCheckBox* saveFileBox() const { return m_saveFile; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* closeButton() const { return m_close; }

    // The OK button: checks, stores, saves (asynchronously), closes.
    void ok();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Values;
    void startLoading();
    void fill(const Values& values);
    void setAuthenticationState();
    void setProxyState();
    void thinoutChanged();
    // The first field that holds a value that can't be stored; none when all
    // can.
    QLineEdit* invalidField() const;
    void store();
    void saved(bool ok);
    std::string text(const char* key) const;
    QString qtext(const char* key) const;

    MapPanel& m_panel;
    AppPreference& m_prefer;
    const ResourceBundle& m_resources;
    const bool m_embedded;
    LayerManager* m_manager = nullptr;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_placed = false;
    // Lives as long as the dialog: a worker's result checks it before it
    // touches the dialog.
    std::shared_ptr<bool> m_alive;

    QListWidget* m_pages;
    QStackedWidget* m_stack;
    QCheckBox* m_thinout;
    QLineEdit* m_zoomIn;
    QLineEdit* m_zoomOut;
    QCheckBox* m_searchAll;
    QLineEdit* m_scroll;
    QLineEdit* m_history;
    QLineEdit* m_defaultURL;
    QLineEdit* m_defaultMRL;
    QCheckBox* m_auth;
    QLabel* m_userLabel;
    QLineEdit* m_user;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QCheckBox* m_proxy = nullptr;
    QLabel* m_proxyHostLabel = nullptr;
    QLineEdit* m_proxyHost = nullptr;
    QLabel* m_proxyPortLabel = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QCheckBox* m_saveFile = nullptr;
    QLineEdit* m_unit;
    QComboBox* m_dataType;
    QPushButton* m_ok;
    QPushButton* m_close;
    // The reads and writes of the store; destroyed first, so the dialog
    // waits for a running one before the store it borrows may go.
    QThreadPool m_pool;
};

/*
 * Shows the preferences on two pages and moves them between the controls and AppPreference.
 * startLoading() reads the store on the worker and posts a Values back to fill(), which enables
 * the controls; ok() runs invalidField() and store() on the GUI thread, then saves on the worker
 * and ends in saved(). The one-thread pool keeps the read and a save from overlapping. m_loaded
 * and m_saving turn ok() away while either is pending, and m_alive lets a posted result find out
 * that the dialog is gone.
 */
#include "ui/DialogPreference.h"

#include <cmath>
#include <exception>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include "app/AppPreference.h"
#include "base/MessageHandler.h"
#include "render/LayerManager.h"
#include "resources/ResourceBundle.h"
#include "ui/MapPanel.h"
#include "ui/PanelDrawing.h"
#include "util/Numbers.h"

// What the dialog shows, read off the GUI thread. A number the store can't
// parse shows as an empty field (OK then keeps it).
struct DialogPreference::Values {
    bool thinout = false, searchAll = false, auth = false, proxy = false, saveFile = false, useXML = true;
    std::string zoomIn, zoomOut, scroll, history, user, password, proxyHost, proxyPort, defaultURL, defaultMRL, unit;
};

namespace {
// Turns a getter's number into text for a field. The getter is called inside the try block, so a
// stored text that makes it throw becomes an empty string and doesn't end the loading.
template <typename F>
std::string numberText(F get) {
    try {
        return mcutil::toDecimalString(static_cast<double>(get()));
    } catch (const std::exception&) {
        return {};
    }
}

// Adds a row of label and field to the column. The label comes back through the reference so that
// a caller can grey it out together with its field; the 110-pixel width lines up the fields of a
// group.
QLineEdit* fieldRow(QWidget* parent, QLabel*& label, const QString& text, QVBoxLayout* into) {
    auto* row = new QHBoxLayout;
    label = new QLabel(text, parent);
    label->setFixedWidth(110);
    auto* field = new QLineEdit(parent);
    row->addWidget(label);
    row->addWidget(field);
    into->addLayout(row);
    return field;
}

// Makes a framed page with a bold heading. The column returned through the reference is where the
// caller adds its groups, below the heading.
QWidget* page(QWidget* parent, const QString& title, QVBoxLayout*& column) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    column = new QVBoxLayout(frame);
    auto* heading = new QLabel(title, frame);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    return frame;
}

QGroupBox* group(QWidget* parent, const QString& title, QVBoxLayout*& column) {
    auto* box = new QGroupBox(title, parent);
    column = new QVBoxLayout(box);
    column->setContentsMargins(6, 4, 6, 4);
    return box;
}
}  // namespace

// Builds both pages, connects them and starts the loading last, when the controls that fill()
// writes to exist. In embedded mode the proxy and save-file controls are not created and their
// pointers stay null, so code that uses them has to test m_embedded or the pointer first.
DialogPreference::DialogPreference(MapPanel& panel, AppPreference& prefer, const ResourceBundle& resources,
                                   bool embedded)
    : QDialog(panel.window()),
      m_panel(panel),
      m_prefer(prefer),
      m_resources(resources),
      m_embedded(embedded),
      m_manager(&panel.getLayerManager()),
      m_alive(std::make_shared<bool>(true)) {
    // With one thread, tasks run one after another in the order they were started, so a save can't
    // begin while load() is still running.
    m_pool.setMaxThreadCount(1);
    setWindowTitle(qtext("Title_Preference"));
    setModal(true);
    setFixedSize(512, 295);

    m_pages = new QListWidget(this);
    m_pages->setGeometry(6, 6, 140, 256);
    QPalette lp = m_pages->palette();
    lp.setColor(QPalette::Base, Qt::lightGray);
    m_pages->setPalette(lp);
    m_pages->addItem(qtext("Label_Map"));
    m_pages->addItem(qtext("Label_App"));
    m_stack = new QStackedWidget(this);
    m_stack->setGeometry(146, 2, 360, 262);

    QVBoxLayout* column = nullptr;
    QWidget* map = page(m_stack, qtext("Label_Map"), column);
    m_thinout = new QCheckBox(qtext("Label_Thinout"), map);
    column->addWidget(m_thinout);
    QVBoxLayout* zoom = nullptr;
    column->addWidget(group(map, qtext("Label_OrvessaGroup"), zoom));
    // The labels of the zoom fields are never disabled, so their pointers are dropped; the widgets
    // still belong to their Qt parent.
    QLabel* ignored = nullptr;
    m_zoomIn = fieldRow(map, ignored, qtext("Label_ZoomIn"), zoom);
    m_zoomOut = fieldRow(map, ignored, qtext("Label_ZoomOut"), zoom);
    // Carried, not shown: written back by OK as they were read.
    m_searchAll = new QCheckBox(qtext("Label_SearchAll"), map);
    m_scroll = new QLineEdit(map);
    m_history = new QLineEdit(map);
    m_defaultURL = new QLineEdit(map);
    m_defaultMRL = new QLineEdit(map);
    m_unit = new QLineEdit(map);
    m_dataType = new QComboBox(map);
    // The order of the items counts: fill() and store() take index 0 as "use XML" and index 1 as
    // not.
    m_dataType->addItems({QStringLiteral("XML & SVG"), QStringLiteral("OVSL & OVSD")});
    for (QWidget* w : std::initializer_list<QWidget*>{m_searchAll, m_scroll, m_history, m_defaultURL, m_defaultMRL,
                                                       m_unit, m_dataType})
        w->hide();
    column->addStretch(1);
    m_stack->addWidget(map);

    QWidget* app = page(m_stack, qtext("Label_App"), column);
    QVBoxLayout* auth = nullptr;
    column->addWidget(group(app, QString(), auth));
    m_auth = new QCheckBox(qtext("Label_UseHTTPAuthentication"), app);
    auth->addWidget(m_auth);
    m_user = fieldRow(app, m_userLabel, qtext("Label_User"), auth);
    m_password = fieldRow(app, m_passwordLabel, qtext("Label_Password"), auth);
    m_password->setEchoMode(QLineEdit::Password);
    if (!m_embedded) {
        QVBoxLayout* proxy = nullptr;
        column->addWidget(group(app, QString(), proxy));
        m_proxy = new QCheckBox(qtext("Label_CheckUseProxy"), app);
        proxy->addWidget(m_proxy);
        m_proxyHost = fieldRow(app, m_proxyHostLabel, qtext("Label_ProxyServ"), proxy);
        m_proxyPort = fieldRow(app, m_proxyPortLabel, qtext("Label_PortNum"), proxy);
        QVBoxLayout* file = nullptr;
        column->addWidget(group(app, QString(), file));
        m_saveFile = new QCheckBox(QStringLiteral("ファイルに保存"), app);
        file->addWidget(m_saveFile);
    }
    column->addStretch(1);
    m_stack->addWidget(app);

    m_ok = new QPushButton(qtext("ButtonLabe_Ok"), this);
    m_close = new QPushButton(qtext("ButtonLabel_Close"), this);
    m_ok->setGeometry(512 / 2 - 84, 267, 80, 24);
    m_close->setGeometry(512 / 2 + 4, 267, 80, 24);
    // Without auto-default buttons, Enter in a text field doesn't press OK or Close.
    m_ok->setAutoDefault(false);
    m_close->setAutoDefault(false);

    connect(m_pages, &QListWidget::currentRowChanged, m_stack, &QStackedWidget::setCurrentIndex);
    // These connections use clicked, which setChecked() doesn't emit. fill() can therefore set the
    // boxes without repainting the map or writing back to the preferences.
    connect(m_thinout, &QCheckBox::clicked, this, [this] { thinoutChanged(); });
    connect(m_auth, &QCheckBox::clicked, this, [this] { setAuthenticationState(); });
    // m_saveFile is created together with m_proxy, so this one test covers both.
    if (m_proxy != nullptr) {
        connect(m_proxy, &QCheckBox::clicked, this, [this] { setProxyState(); });
        connect(m_saveFile, &QCheckBox::clicked, this, [this] { m_prefer.setSaveReceivedFile(m_saveFile->isChecked()); });
    }
    connect(m_ok, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });

    m_pages->setCurrentRow(0);
    // The pages stay disabled from here until fill() runs from the event loop.
    startLoading();
}

// Clears the flag before the members go. The pool is then destroyed and waits for a running task,
// and a result still queued for the GUI thread finds the flag false and leaves the dialog alone.
// The flag is read and written on the GUI thread alone, so it needs no lock.
DialogPreference::~DialogPreference() { *m_alive = false; }

std::string DialogPreference::text(const char* key) const { return m_resources.getString(key); }
QString DialogPreference::qtext(const char* key) const { return QString::fromStdString(text(key)); }

// Reads the store on the worker. The task works through the captured pointers and its own Values,
// and the dialog itself is touched again only in the queued call on the GUI thread.
void DialogPreference::startLoading() {
    m_stack->setEnabled(false);
    m_ok->setEnabled(false);
    AppPreference* prefer = &m_prefer;
    const bool embedded = m_embedded;
    std::shared_ptr<bool> alive = m_alive;
    DialogPreference* self = this;
    m_pool.start([prefer, embedded, alive, self] {
        auto values = std::make_shared<Values>();
        // load() has to come before the getters, which are asked for the values it has read.
        prefer->load();
        Values& v = *values;
        v.thinout = prefer->getThinout();
        v.searchAll = prefer->getSearchAll();
        v.zoomIn = numberText([&] { return prefer->getZoomInThreshold(); });
        v.zoomOut = numberText([&] { return prefer->getZoomOutThreshold(); });
        v.scroll = numberText([&] { return prefer->getScrollStatic(); });
        // A history size that can't be read leaves the text empty, as numberText() does for the
        // others. std::to_string is used here because the value is shown as a whole number.
        try {
            v.history = std::to_string(prefer->getURLHistory());
        } catch (const std::exception&) {
        }
        v.auth = prefer->isUseHTTPAuthentication();
        v.user = prefer->getUsername();
        v.password = prefer->getPassword();
        // Embedded, these values have no visible controls and fill() doesn't use them, so they are
        // not read.
        if (!embedded) {
            v.proxy = prefer->getUseProxy();
            v.proxyHost = prefer->getProxyHost();
            try {
                v.proxyPort = std::to_string(prefer->getProxyPort());
            } catch (const std::exception&) {
            }
            v.saveFile = prefer->isSaveReceivedFile();
            v.defaultURL = prefer->getDefaultURL();
            v.defaultMRL = prefer->getDefaultMRL();
        }
        v.useXML = prefer->isUseXML();
        v.unit = prefer->getUnit();
        // The call is queued on the application object and not on the dialog, because the dialog
        // may be destroyed before it runs. The lambda's own share of the flag keeps that flag
        // readable even then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, self, values] {
                if (*alive) self->fill(*values);
            },
            Qt::QueuedConnection);
    });
}

// Puts the values read into the controls and opens the dialog for input. It runs on the GUI
// thread, after the worker has finished with the Values.
void DialogPreference::fill(const Values& v) {
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    m_thinout->setChecked(v.thinout);
    m_zoomIn->setText(q(v.zoomIn));
    m_zoomOut->setText(q(v.zoomOut));
    m_searchAll->setChecked(v.searchAll);
    m_scroll->setText(q(v.scroll));
    m_history->setText(q(v.history));
    m_auth->setChecked(v.auth);
    m_user->setText(q(v.user));
    m_password->setText(q(v.password));
    if (!m_embedded) {
        m_proxy->setChecked(v.proxy);
        m_proxyHost->setText(q(v.proxyHost));
        m_proxyPort->setText(q(v.proxyPort));
        m_saveFile->setChecked(v.saveFile);
        m_defaultURL->setText(q(v.defaultURL));
        m_defaultMRL->setText(q(v.defaultMRL));
    }
    m_dataType->setCurrentIndex(v.useXML ? 0 : 1);
    m_unit->setText(q(v.unit));
    // Called by hand because setting the boxes emits no click; this gives the dependent fields
    // their enabled state.
    setAuthenticationState();
    if (!m_embedded) setProxyState();
    m_pages->setCurrentRow(0);
    m_stack->setEnabled(true);
    m_ok->setEnabled(true);
    // From here on ok() accepts a press. Before that, storing would overwrite the preferences with
    // the controls' initial contents.
    m_loaded = true;
}

void DialogPreference::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed at the first showing only, so a dialog the user has moved stays there when it is
    // shown again.
    if (m_placed) return;
    m_placed = true;
    if (m_embedded) {
        move(50, 50);
    } else if (QWidget* main = m_panel.window()) {
        // Centres the 512 x 295 dialog on the main window: a frame of 1000 x 800 at the origin has
        // its centre at (499, 399), which puts the corner at (243, 252).
        move(main->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

// Greys out the user and password rows and sets the switch in the preferences at once. The texts
// of the disabled fields are kept, and store() still writes them.
void DialogPreference::setAuthenticationState() {
    const bool on = m_auth->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_userLabel, m_user, m_passwordLabel, m_password}) w->setEnabled(on);
    m_prefer.setUseHTTPAuthentication(on);
}

// Needs the proxy controls, so it must not be called in embedded mode; both callers check for
// that.
void DialogPreference::setProxyState() {
    const bool on = m_proxy->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_proxyHostLabel, m_proxyHost, m_proxyPortLabel, m_proxyPort})
        w->setEnabled(on);
    m_prefer.setUseProxy(on);
}

// Passes the switch to the layer manager and redraws the map while the canvas is hidden. The
// preference itself isn't set here but in store(), so closing without OK leaves the new setting in
// the manager but not in the stored preferences.
void DialogPreference::thinoutChanged() {
    QWidget& canvas = m_panel.getPanelDrawing();
    canvas.hide();
    if (m_manager != nullptr) m_manager->setThinout(m_thinout->isChecked());
    m_panel.getPanelDrawing().repaintMap();
    canvas.show();
}

QLineEdit* DialogPreference::invalidField() const {
    const int width = m_panel.getPanelDrawing().getCanvasSize().width;
    for (QLineEdit* zoom : {m_zoomIn, m_zoomOut}) {
        const QString t = zoom->text().trimmed();
        if (t.isEmpty()) continue;  // an empty text keeps the stored ratio
        bool ok = false;
        const double ratio = t.toDouble(&ok);
        // The zoom commands ask for trunc(width / 2 * ratio) pixels.
        if (!ok || !std::isfinite(ratio) || ratio <= 0.0 || std::trunc(width / 2 * ratio) < 1.0) return zoom;
    }
    if (m_proxyPort != nullptr) {
        const QString t = m_proxyPort->text().trimmed();
        bool ok = false;
        const int port = t.toInt(&ok);
        // An empty port passes, since store() then leaves the stored one alone. Port 0 and 65535
        // are accepted, 65536 is not.
        if (!t.isEmpty() && (!ok || port < 0 || port > 65535)) return m_proxyPort;
    }
    return nullptr;
}

void DialogPreference::ok() {
    if (!m_loaded || m_saving) return;
    if (QLineEdit* bad = invalidField()) {
        // The page with the faulty field is brought to the front first, as a field on a hidden
        // page can't show the focus. Page 1 holds the port, page 0 both zoom fields.
        m_pages->setCurrentRow(bad == m_proxyPort ? 1 : 0);
        bad->selectAll();
        bad->setFocus();
        m_panel.messageHandler().errorMessage(text("Message_InvalidValue"));
        return;
    }
    // The controls are read here, on the GUI thread, because the worker must not touch widgets;
    // its task just writes out what the preferences now hold.
    store();
    // Set before the task starts, so a second call of ok() returns early. saved() clears it again.
    m_saving = true;
    m_ok->setEnabled(false);
    AppPreference* prefer = &m_prefer;
    std::shared_ptr<bool> alive = m_alive;
    DialogPreference* self = this;
    m_pool.start([prefer, alive, self] {
        const bool done = prefer->save();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, self, done] {
                if (*alive) self->saved(done);
            },
            Qt::QueuedConnection);
    });
}

// Copies the controls into the preferences, with spaces around the texts trimmed. It relies on
// ok() having run invalidField() first and doesn't check again.
void DialogPreference::store() {
    const auto t = [](const QLineEdit* f) { return f->text().trimmed().toStdString(); };
    m_prefer.setThinout(m_thinout->isChecked());
    m_prefer.setSearchAll(m_searchAll->isChecked());
    m_prefer.setZoomInThreshold(t(m_zoomIn));
    m_prefer.setZoomOutThreshold(t(m_zoomOut));
    m_prefer.setScrollStatic(t(m_scroll));
    m_prefer.setURLHistory(t(m_history));
    m_prefer.setDefaultURL(t(m_defaultURL));
    m_prefer.setDefaultMRL(t(m_defaultMRL));
    m_prefer.setUseHTTPAuthentication(m_auth->isChecked());
    m_prefer.setUsername(t(m_user));
    m_prefer.setPassword(t(m_password));
    if (!m_embedded) {
        m_prefer.setUseProxy(m_proxy->isChecked());
        m_prefer.setProxyHost(t(m_proxyHost));
        // std::stoi would throw on an empty or non-numeric text. The empty one is skipped here,
        // and invalidField() has already refused the others.
        if (!t(m_proxyPort).empty()) m_prefer.setProxyPort(std::stoi(t(m_proxyPort)));
    }
    m_prefer.setUnit(t(m_unit));
    // Index 0 is the XML entry, matching the order in which the constructor added the items.
    m_prefer.setUseXML(m_dataType->currentIndex() == 0);
}

// Ends a save on the GUI thread. After a failure the dialog stays open with OK enabled, so the
// user can try again; the values from store() remain set in the preferences.
void DialogPreference::saved(bool done) {
    m_saving = false;
    m_ok->setEnabled(true);
    if (!done) {
        m_panel.messageHandler().errorMessage("Error save preference file  << DialogPreference >>");
        return;
    }
    accept();
    QWidget& canvas = m_panel.getPanelDrawing();
    // Hiding and showing the canvas makes Qt paint it again once the dialog has closed.
    canvas.hide();
    canvas.show();
}

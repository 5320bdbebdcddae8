/*
 * Drives the preference dialog against a real preference file and key folder in a temporary
 * directory, with a fake map panel that records error messages. Loading and saving finish later
 * than the calls that start them, so the tests wait on isLoaded(), isSaving() or result() before
 * they look at the outcome. The cases cover switches that act at once, fields stored only by OK,
 * rejected input, a failed save and a key store that is slow to answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "FakeMapPanel.h"
#include "app/AppPreference.h"
#include "app/PasswordProtector.h"
#include "platform/credentials.h"
#include "ui/DialogPreference.h"

namespace {
// A key store that keeps every reader waiting until it is opened (or ten
// seconds pass), like a keyring that asks the user first.
class GatedStore : public platform::CredentialStore {
public:
    // The flag, mutex and condition variable are shared with the test, which must still reach them
    // to open the gate after the store itself has been handed to a protector.
    GatedStore(std::unique_ptr<platform::CredentialStore> inner, std::shared_ptr<bool> open,
               std::shared_ptr<std::mutex> m, std::shared_ptr<std::condition_variable> cv)
        : m_inner(std::move(inner)), m_open(std::move(open)), m_mutex(std::move(m)), m_cv(std::move(cv)) {}
    platform::StoredSecret load(const std::string& name) override {
        std::unique_lock lock(*m_mutex);
        // The predicate is checked before sleeping, so an open gate lets the reader straight
        // through. After ten seconds the load goes on regardless, so a failing test can't hang for
        // good.
        m_cv->wait_for(lock, std::chrono::seconds(10), [this] { return *m_open; });
        return m_inner->load(name);
    }
    // Writing is not gated; only readers wait.
    platform::Status store(const std::string& name, std::span<const unsigned char> secret) override {
        return m_inner->store(name, secret);
    }
    std::string location() const override { return "gated"; }

private:
    std::unique_ptr<platform::CredentialStore> m_inner;
    std::shared_ptr<bool> m_open;
    std::shared_ptr<std::mutex> m_mutex;
    std::shared_ptr<std::condition_variable> m_cv;
};

struct Prefs {
    // Declared first and so destroyed last: the folder outlives the other members.
    QTemporaryDir dir;
    FakeMapPanel panel;
    std::unique_ptr<ResourceBundle> res = english();
    std::string app() const { return dir.path().toStdString(); }
    std::shared_ptr<PasswordProtector> protector() {
        // Each call makes a new protector over the same key folder, so a password saved through
        // one can be read through another.
        return std::make_shared<PasswordProtector>(platform::fileCredentialStore(app() + "/keys"));
    }
    std::unique_ptr<AppPreference> store(bool embedded = false) {
        auto p = std::make_unique<AppPreference>(embedded, app(), nullptr, embedded ? nullptr : protector());
        p->console = mcutil::Console::none();
        return p;
    }
    std::unique_ptr<DialogPreference> open(AppPreference& prefer, bool embedded = false) {
        // The dialog gets references to the panel, the preferences and the resources. Callers
        // therefore create it after them, so that it is destroyed first.
        auto d = std::make_unique<DialogPreference>(panel, prefer, *res, embedded);
        EXPECT_TRUE(waitFor([&] { return d->isLoaded(); }));
        return d;
    }
    std::string file() const {
        std::ifstream in(app() + "/preference.ini");
        // A missing file reads as an empty string, so comparing before and after also works when
        // nothing has been written yet.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

bool thinout(LayerManager& m) {
    // The flag is read under the manager's mutex, and the return value is copied before the lock
    // is released.
    const mcutil::MutexLock held(m.mutex());
    return m.Thinout;
}
}  // namespace

TEST(DialogPreference, PagesControlsAndSwitchesThatActAtOnce) {
    Prefs s;
    auto prefer = s.store();
    auto d = s.open(*prefer);
    EXPECT_EQ(d->windowTitle(), "Orvessa Preference");
    EXPECT_EQ(d->size(), QSize(512, 295));
    EXPECT_EQ(d->pageList()->size(), QSize(140, 256));
    EXPECT_EQ(d->pageStack()->size(), QSize(360, 262));
    EXPECT_EQ(d->pageList()->item(1)->text(), "Application Setting");
    EXPECT_EQ(d->pageStack()->currentIndex(), 0);
    EXPECT_EQ(d->zoomInField()->text(), "1.1");
    EXPECT_EQ(d->zoomOutField()->text(), "0.9");
    EXPECT_EQ(d->passwordField()->echoMode(), QLineEdit::Password);
    d->pageList()->setCurrentRow(1);
    EXPECT_EQ(d->pageStack()->currentIndex(), 1);

    // Two clicks check both directions, whatever state the box starts in.
    for (int i = 0; i < 2; ++i) {
        d->thinoutBox()->click();
        EXPECT_EQ(thinout(s.panel.manager), d->thinoutBox()->isChecked()) << "at once, before OK";
    }
    // The third click leaves the box opposite to its starting state, so the check after Close
    // can't pass merely because the old value came back.
    d->thinoutBox()->click();
    const bool chosen = d->thinoutBox()->isChecked();
    // Fixes the starting state, so that the next click is sure to switch the box on.
    d->authenticationBox()->setChecked(false);
    d->authenticationBox()->click();
    EXPECT_TRUE(d->userField()->isEnabled());
    EXPECT_TRUE(prefer->isUseHTTPAuthentication());
    d->authenticationBox()->click();
    EXPECT_FALSE(d->passwordField()->isEnabled());
    d->proxyBox()->setChecked(false);
    d->proxyBox()->click();
    EXPECT_TRUE(d->proxyPortField()->isEnabled());
    EXPECT_TRUE(prefer->getUseProxy());
    d->closeButton()->click();
    EXPECT_EQ(thinout(s.panel.manager), chosen) << "Close keeps it";
    EXPECT_TRUE(prefer->getUseProxy());

    // Embedded: no proxy or file controls, and OK writes nothing.
    QTemporaryDir other;
    // Has its own folder, so a file belonging to the first dialog can't be mistaken for one
    // written here.
    AppPreference embedded(true, other.path().toStdString(), nullptr, nullptr);
    auto e = s.open(embedded, true);
    EXPECT_EQ(e->proxyBox(), nullptr);
    EXPECT_EQ(e->saveFileBox(), nullptr);
    e->ok();
    EXPECT_TRUE(waitFor([&] { return e->result() == QDialog::Accepted; }));
    EXPECT_FALSE(std::filesystem::exists(other.path().toStdString() + "/preference.ini"));
}

TEST(DialogPreference, OkStoresEveryFieldAndWritesTheFile) {
    Prefs s;
    auto prefer = s.store();
    prefer->load();
    prefer->setUsername("old");
    ASSERT_TRUE(prefer->save());
    auto d = s.open(*prefer);
    // The blanks around the number must be tolerated: the stored value is 1.25.
    d->zoomInField()->setText(" 1.25 ");
    d->userField()->clear();
    d->proxyHostField()->clear();
    d->proxyPortField()->setText("8080");
    d->ok();
    ASSERT_TRUE(waitFor([&] { return d->result() == QDialog::Accepted; }));
    EXPECT_DOUBLE_EQ(prefer->getZoomInThreshold(), 1.25);
    EXPECT_EQ(prefer->getUsername(), "old") << "an empty field keeps the value";
    EXPECT_EQ(prefer->getProxyHost(), "") << "but the proxy host is stored empty";
    EXPECT_EQ(prefer->getProxyPort(), 8080);
    EXPECT_NE(s.file().find("ZoomInThreshold=1.25"), std::string::npos);
}

TEST(DialogPreference, OkChecksEveryFieldBeforeStoringAny) {
    struct Case {
        const char* zoomIn;
        const char* zoomOut;
        const char* port;
        int badField;  // 0 zoom in, 1 zoom out, 2 port
    };
    // The canvas is 400 wide: a ratio must give at least one of 200 pixels.
    for (const Case c : {Case{"abc", "0.9", "80", 0}, Case{"0", "0.9", "80", 0}, Case{"-1", "0.9", "80", 0},
                         Case{"inf", "0.9", "80", 0}, Case{"nan", "0.9", "80", 0}, Case{"0.001", "0.9", "80", 0},
                         Case{"1.2", "0.0", "80", 1}, Case{"1.2", "0.9", "80x", 2}, Case{"1.2", "0.9", "1.5", 2},
                         Case{"1.2", "0.9", "70000", 2}}) {
        Prefs s;
        auto prefer = s.store();
        auto d = s.open(*prefer);
        d->show();
        const std::string before = s.file();
        // Sets the box against the stored value; if the two still differ after OK, nothing was
        // stored.
        d->thinoutBox()->setChecked(!prefer->getThinout());
        d->zoomInField()->setText(c.zoomIn);
        d->zoomOutField()->setText(c.zoomOut);
        d->proxyPortField()->setText(c.port);
        d->ok();
        QLineEdit* bad = std::array{d->zoomInField(), d->zoomOutField(), d->proxyPortField()}[c.badField];
        EXPECT_TRUE(s.panel.called("error Invalid query value.")) << c.zoomIn << c.port;
        // The whole text of the offending field is selected, and the page that holds it is brought
        // to the front.
        EXPECT_EQ(bad->selectedText(), bad->text()) << c.zoomIn << c.port;
        EXPECT_EQ(d->pageStack()->currentIndex(), c.badField == 2 ? 1 : 0);
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        EXPECT_NE(d->thinoutBox()->isChecked(), prefer->getThinout()) << "nothing stored";
        // In the rows with a bad zoom out or port, zoom in is a valid 1.2. Finding 1.1 still there
        // shows that no field is stored before the last one has passed.
        EXPECT_DOUBLE_EQ(prefer->getZoomInThreshold(), 1.1);
        EXPECT_EQ(s.file(), before);
    }
}

TEST(DialogPreference, AFailedSaveKeepsTheDialogOpenWithTheMessage) {
    Prefs s;
    auto prefer = s.store();
    auto d = s.open(*prefer);
    d->show();
    // A folder takes the file's place under the dialog (a save would make a
    // missing folder again, but can't replace a folder by a file).
    std::filesystem::remove(s.app() + "/preference.ini");
    std::filesystem::create_directory(s.app() + "/preference.ini");
    d->ok();
    // Waits for the end of the save and not for a result, because a failed save never sets
    // Accepted.
    ASSERT_TRUE(waitFor([&] { return !d->isSaving(); }));
    EXPECT_TRUE(s.panel.called("error Error save preference file  << DialogPreference >>"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
}

TEST(DialogPreference, ThePasswordIsReadWithoutHoldingUpTheGuiThread) {
    Prefs s;
    {
        // The password is saved through an ungated protector over the same key folder, so only the
        // dialog's read meets the closed gate.
        auto prefer = s.store();
        prefer->load();
        prefer->setPassword("pa ss");
        ASSERT_TRUE(prefer->save());
    }
    auto open = std::make_shared<bool>(false);
    auto m = std::make_shared<std::mutex>();
    auto cv = std::make_shared<std::condition_variable>();
    auto gated = std::make_shared<PasswordProtector>(
        std::make_unique<GatedStore>(platform::fileCredentialStore(s.app() + "/keys"), open, m, cv));
    AppPreference prefer(false, s.app(), nullptr, gated);
    prefer.console = mcutil::Console::none();

    const auto start = std::chrono::steady_clock::now();
    DialogPreference d(s.panel, prefer, *s.res, false);
    QCoreApplication::processEvents();
    // The limit must stay below the gate's ten seconds: a read on this thread would block for
    // those ten and fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(d.isLoaded()) << "the keyring still holds the key";
    EXPECT_FALSE(d.okButton()->isEnabled());
    {
        // The flag changes under the mutex the reader waits with, so the change can't slip in
        // between its check and its sleep and leave the wake-up unnoticed.
        const std::lock_guard lock(*m);
        *open = true;
    }
    cv->notify_all();
    ASSERT_TRUE(waitFor([&] { return d.isLoaded(); }));
    EXPECT_EQ(d.passwordField()->text(), "pa ss");
    EXPECT_TRUE(d.okButton()->isEnabled());
}

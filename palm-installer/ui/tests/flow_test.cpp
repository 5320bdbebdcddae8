// The installer program run in-process over its real dialogs, offscreen: a
// driver acts on each dialog the flow waits on as a user would and closes
// message boxes with OK, noting what they said. Pauses are recorded, not
// slept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "flow.h"
#include "sandbox.h"

namespace installer::ui {
namespace {

using testing::Sandbox;
using namespace std::chrono_literals;
using Files = std::vector<std::string>;

struct Message {
    std::string caption;
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
};

// Lets the test framework print a mismatch as caption and text instead of raw bytes. It finds the
// operator because it stands in the namespace of Message.
std::ostream& operator<<(std::ostream& out, const Message& m) { return out << m.caption << ": " << m.text; }

// Gives UTF-8, so results can be compared with the literals in this file, the Japanese ones
// included.
std::string text(const QString& s) { return s.toStdString(); }

// What the user does with one dialog.
using Action = std::function<void(InstallerDialog&)>;

// Scripts are written before any dialog exists, so the action keeps just the id and looks the
// button up when it runs. It insists on a visible button because a user could not press a hidden
// one. A failed ASSERT leaves this lambda and not the test, so the run goes on.
Action press(int id) {
    return [id](InstallerDialog& dialog) {
        QWidget* button = dialog.control(id);
        ASSERT_TRUE(button && button->isVisible()) << "button " << id << " of dialog " << dialog.resourceId();
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

// close() passes through the dialog's closeEvent and so reports by onCloseBox. It does not take
// the dialog away; that is up to the flow.
Action closeBox() {
    return [](InstallerDialog& dialog) { dialog.close(); };
}

// Does `first`, then `then`.
Action andThen(Action first, Action then) {
    // Both actions are captured by value, as the parameters are gone by the time the driver calls
    // the result.
    return [first, then](InstallerDialog& dialog) {
        first(dialog);
        then(dialog);
    };
}

// Acts on every dialog the flow waits on, in order, from a script of
// (dialog id, action); notes every message box and closes it with OK. A
// dialog the script doesn't expect is a failure, and is closed by its close
// box so that the run ends.
class DialogDriver {
    // Name of the dynamic property that marks a message box or dialog as already dealt with.
    static constexpr const char* kDriven = "drivenByTest";

public:
    // Must be built before the flow runs, because run() blocks until the program ends and the
    // driver gets its turns from the event loops inside it.
    DialogDriver(InstallerFlow& flow, std::vector<std::pair<int, Action>> script)
        : m_flow(flow), m_script(script.begin(), script.end()) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        // An interval of 0 fires whenever the event loop has nothing else to do. A message box's
        // own loop serves the timer too, so poll() still runs while a box blocks the flow.
        m_timer.start(0);
        m_clock.start();
    }

    std::vector<int> waited;         // the dialogs acted on, in order
    std::vector<Message> messages;   // the message boxes, in order
    std::vector<std::string> copyTexts;  // the copy dialog's texts as they showed

    bool scriptDone() const { return m_script.empty(); }

private:
    // Does at most one user action per call and then returns, since a click can make the flow
    // replace its dialog and leave the pointers held here stale. Message boxes come first: while
    // one is open, the flow is stuck behind it.
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // The mark keeps a box that is still on the screen at the next tick from being noted
            // and clicked a second time.
            if (!box || !box->isVisible() || box->property(kDriven).toBool()) continue;
            box->setProperty(kDriven, true);
            messages.push_back({text(box->windowTitle()), text(box->text())});
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
            return;
        }
        InstallerDialog* dialog = m_flow.CurrentDialog.get();
        if (!dialog || !dialog->isVisible()) return;
        // The flow does not wait for the user on the copy dialog, so the driver only watches it
        // and leaves it out of `waited`. Many ticks can see the same text, so a text is kept only
        // when it differs from the last one. Each screenshot has the same name, so the file left
        // at the end shows the last text.
        if (dialog->resourceId() == kCopyDialog) {
            const std::string shown = text(dialog->control<QLabel>(kCopyText)->text());
            if (copyTexts.empty() || copyTexts.back() != shown) {
                copyTexts.push_back(shown);
                screenshot(*dialog, "copying");
            }
            return;
        }
        // The start-up dialog also goes on by itself and gets no action.
        if (dialog->resourceId() == kStartupDialog) {
            screenshot(*dialog, "startup");
            return;
        }
        // Measured in milliseconds from the driver's construction. The check stands before the
        // test of the mark, so that a dialog already acted on, but still waited on, is closed too
        // and a stuck run turns into a failure.
        if (m_clock.elapsed() > 20000) {
            ADD_FAILURE() << "the run takes too long; closing dialog " << dialog->resourceId();
            dialog->close();
            return;
        }
        // Marked on the dialog itself: a new dialog may take the address of
        // one destroyed before it.
        if (dialog->property(kDriven).toBool()) return;
        dialog->setProperty(kDriven, true);
        waited.push_back(dialog->resourceId());
        // The number is the dialog's place in the run, counted from 1 because it was added to
        // `waited` just above: the first picture of a full walk is "1-dialog114".
        screenshot(*dialog, QStringLiteral("%1-dialog%2").arg(waited.size()).arg(dialog->resourceId()));
        if (m_script.empty() || m_script.front().first != dialog->resourceId()) {
            ADD_FAILURE() << "unexpected dialog " << dialog->resourceId();
            dialog->close();
            return;
        }
        // Taken out of the script before it runs, so that if the action lets events through and
        // poll() is entered again, the front of the script is already the next step.
        const Action action = m_script.front().second;
        m_script.pop_front();
        action(*dialog);
    }

    // Saves what the dialog shows as build/.../screenshots/flow-<test>-<what>.png.
    static void screenshot(InstallerDialog& dialog, const QString& what) {
        // The name holds the test but not the case, so in a test with several runs a later picture
        // replaces an earlier one of the same place and dialog.
        QDir().mkpath(SCREENSHOT_DIR);
        const QString test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dialog.grab().save(QStringLiteral(SCREENSHOT_DIR "/flow-%1-%2.png").arg(test, what));
    }

    InstallerFlow& m_flow;
    std::deque<std::pair<int, Action>> m_script;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// The body of a LICENSE section without its header. The line with a lone full stop ends the
// section and is not shown.
const std::string kLicense = "You may use this software\r\non one desktop.\r\n.\r\n";
// Each item is a marked caption line followed by its file name. "+" gives a ticked check box, "-"
// an unticked one, "*" a plain text for a file that is installed regardless, and "!" a file that
// is installed without being shown. The lines after the last item, up to the lone full stop, are
// the description in the dialog.
const std::string kFiles =
    "FILES\r\n"
    "+Movie player\r\nMovie Doc.PRC\r\n"
    "-Notes database\r\nnotes.txt\r\n"
    "*Required library\r\nlib.prc\r\n"
    "!Helper\r\nhelper.pdb\r\n"
    "Choose the files\r\nto install.\r\n.\r\n";
const std::string kReadme = "README\r\nThanks for installing.\r\n.\r\n";

class FlowTest : public ::testing::Test {
protected:
    // The arguments are the user's folder, the name shown in the dialogs, and the number under
    // which the install flag is looked up, as in installFlag(7) for Bob Jones.
    void SetUp() override {
        sandbox.registerPalmFolder();
        sandbox.addUser("AliceS", "Alice Smith", 1);
        sandbox.addUser("BobJ", "Bob Jones", 7);
    }

    // The standard package: a configuration and the four handheld files.
    std::string package(const std::string& config) {
        return sandbox.writePackage("installer.exe", {{"Movie Doc.PRC", "movie"},
                                                      {"notes.txt", "notes"},
                                                      {"lib.prc", "library"},
                                                      {"helper.pdb", "helper"},
                                                      {"install.ini", config}});
    }

    // Runs the installer with `options` behind the program path, as the
    // package `executable`, the driver acting on its dialogs.
    int run(const std::string& options, const std::string& executable,
            std::vector<std::pair<int, Action>> script,
            std::function<std::unique_ptr<InstallerDialog>(int)> createDialog = {}) {
        FlowSettings settings;
        settings.commandLine = executable + (options.empty() ? "" : " " + options);
        settings.ownExecutable = executable;
        // The pause callback needs the flow, but the settings that hold the callback are moved
        // into the flow's constructor. The callback therefore refers to this pointer, which is
        // filled in once the flow exists and before run() can cause a pause.
        InstallerFlow* running = nullptr;
        // Records the length and returns at once, so a run takes no real waiting time. onPause
        // sees the flow exactly as it stands when the pause begins.
        settings.pause = [this, &running](std::chrono::milliseconds d) {
            pauses.push_back(d.count());
            if (onPause) onPause(*running);
        };
        settings.createDialog = std::move(createDialog);
        settings.diagnostics = &diagnostics;
        InstallerFlow flow(std::move(settings));
        running = &flow;
        driver = std::make_unique<DialogDriver>(flow, std::move(script));
        const int code = flow.run();
        // Steps left over mean that an expected dialog never came, which the driver cannot notice
        // by itself.
        EXPECT_TRUE(driver->scriptDone()) << "the run ended before the script";
        EXPECT_FALSE(flow.CurrentDialog);
        return code;
    }

    // The flow pauses for 1000 ms once per copied file, and the start-up's pauses have other
    // lengths, so counting these counts the copies.
    long copies() const { return std::count(pauses.begin(), pauses.end(), 1000); }

    Sandbox sandbox;
    // Grows over all runs of a test; tests that loop over cases clear it after each one.
    std::vector<long> pauses;
    std::function<void(InstallerFlow&)> onPause;  // called at the start of each pause
    std::ostringstream diagnostics;
    // Kept after run() returns so that the test can read what was noted; the next run replaces it.
    std::unique_ptr<DialogDriver> driver;
};

// The full walk: the configuration has all four sections, so each dialog that waits for the user
// comes up once.
TEST_F(FlowTest, WalksLicenceFilesUserCopyCompletionAndReadme) {
    const std::string executable = package("LICENSE\r\n" + kLicense + kFiles + "USER\r\n" + kReadme);
    // Neither the LICENSE header nor the closing full stop may reach the text box.
    const Action acceptLicence = [](InstallerDialog& d) {
        EXPECT_EQ(text(d.control<QPlainTextEdit>(kTextBox)->toPlainText()),
                  "You may use this software\non one desktop.\n");
        press(kButton1011)(d);
    };
    const Action chooseFiles = [](InstallerDialog& d) {
        struct Field {
            int id;
            bool visible;
            std::string caption;
            bool checked;
        };
        // The two marked items fill the first two check boxes. The other two stay hidden with
        // captions that do not come from the configuration.
        for (const Field& f : {Field{1045, true, "Movie player", true}, Field{1046, true, "Notes database", false},
                               Field{1047, false, "HotSync File3", false}, Field{1048, false, "HotSync File4", false}}) {
            auto* box = d.control<QCheckBox>(f.id);
            EXPECT_EQ(box->isVisible(), f.visible) << f.id;
            EXPECT_EQ(text(box->text()), f.caption) << f.id;
            EXPECT_EQ(box->isChecked(), f.checked) << f.id;
        }
        // The required library is the third item and shows as plain text in 1055. The helper,
        // marked "!", shows nowhere, so 1056 next to it stays hidden.
        EXPECT_TRUE(d.control(1055)->isVisible());
        EXPECT_EQ(text(d.control<QLabel>(1055)->text()), "Required library");
        EXPECT_FALSE(d.control(1053)->isVisible());
        EXPECT_FALSE(d.control(1056)->isVisible());
        EXPECT_EQ(text(d.control<QPlainTextEdit>(kFilesDescription)->toPlainText()), "Choose the files\nto install.\n");
        // The user takes the movie player out and the notes in.
        for (int id : {1045, 1046}) {
            QWidget* box = d.control(id);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));  // on the box itself
        }
        press(kButton1011)(d);
    };
    // Bob is looked up by name because the list's order depends on the order in which the users
    // were found. Row 0 is selected beforehand, so a user who just presses the button still has a
    // choice made.
    const Action chooseBob = [](InstallerDialog& d) {
        auto* list = d.control<QListWidget>(kUserList);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentRow(), 0);
        const auto found = list->findItems("Bob Jones", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.front());
        press(kButton1011)(d);
    };
    const Action readmeText = [](InstallerDialog& d) {
        EXPECT_EQ(text(d.control<QPlainTextEdit>(kTextBox)->toPlainText()), "Thanks for installing.\n");
        press(kButton1011)(d);
    };

    EXPECT_EQ(run("", executable,
                  {{kLicenseDialog, acceptLicence},
                   {kFilesDialog, chooseFiles},
                   {kUserDialog, chooseBob},
                   {kCompletionDialog, press(kButton1012)},
                   {kReadmeDialog, readmeText}}),
              0);

    // Licence, files, user, completion and readme. The start-up and copy dialogs were shown as
    // well but are not in the list, since the driver only watches them.
    EXPECT_EQ(driver->waited, (std::vector<int>{114, 113, 110, 112, 115}));
    EXPECT_TRUE(driver->messages.empty());
    // The movie player was unticked and is absent, while the notes were ticked and arrive. The
    // library and the helper come along without a choice. notes.txt is installed as notes.pdb with
    // its content unchanged.
    EXPECT_EQ(sandbox.installedFiles("BobJ"), (Files{"helper.pdb", "lib.prc", "notes.pdb"}));
    EXPECT_EQ(testing::readFile(sandbox.palmFolder() / "BobJ/Install/notes.pdb"), "notes");
    EXPECT_TRUE(sandbox.installedFiles("AliceS").empty());
    EXPECT_EQ(sandbox.installFlag(7), 1u);
    // A total of one flag shows that Alice, whose number is 1, was not marked for an install.
    EXPECT_EQ(sandbox.installFlagCount(), 1u);
    // Two users found, the start-up pause, three files copied.
    EXPECT_EQ(pauses, (std::vector<long>{200, 200, 2000, 1000, 1000, 1000}));
    // The copy text names the source file in its first line but the target path in its second, so
    // notes.txt and notes.pdb both appear in it.
    const std::string notesPath = (sandbox.palmFolder() / "BobJ/Install/notes.pdb").string();
    EXPECT_NE(std::find(driver->copyTexts.begin(), driver->copyTexts.end(),
                        "Copying 'notes.txt' to user 'Bob Jones'\n\n(" + notesPath + ")..."),
              driver->copyTexts.end());
}

// The pauses block the window: whatever it is to show during one must be on
// the screen when the pause begins, not only in the widgets.
TEST_F(FlowTest, EachStatusTextIsOnTheWindowBeforeThePause) {
    // Both files are marked "!", so there is nothing to choose and no files dialog; with the user
    // given by -u, the completion dialog is the only one waited on.
    const std::string executable = package("FILES\r\n!Library\r\nlib.prc\r\n!Helper\r\nhelper.pdb\r\n.\r\n");
    std::vector<std::string> shown;
    onPause = [&](InstallerFlow& flow) {
        InstallerDialog* dialog = flow.CurrentDialog.get();
        ASSERT_TRUE(dialog && dialog->isVisible());
        // Pauses fall in two dialogs, each with its own text control: the start-up's status line
        // and the copy dialog's text.
        const int textId = dialog->resourceId() == kCopyDialog ? kCopyText : kStatusLine;
        shown.push_back(text(dialog->control<QLabel>(textId)->text()));
        // What the window system holds for the window, against the widgets
        // painted as they stand.
        const QImage onScreen = QGuiApplication::primaryScreen()->grabWindow(dialog->winId()).toImage();
        const QImage widgets = dialog->grab().toImage();
        // QImage treats images of different formats as unequal, so both are converted to the same
        // one before the comparison.
        EXPECT_TRUE(onScreen.convertToFormat(QImage::Format_RGB32) == widgets.convertToFormat(QImage::Format_RGB32))
            << "the window does not show \"" << shown.back() << "\"";
    };
    EXPECT_EQ(run("-u \"Bob Jones\"", executable, {{kCompletionDialog, press(kButton1011)}}), 0);
    const std::string install = (sandbox.palmFolder() / "BobJ" / "Install").string();
    // One text per pause: two users found, the end of the start-up, and two files. The sort below
    // needs at least the first two, hence ASSERT.
    ASSERT_EQ(shown.size(), 5u);
    std::sort(shown.begin(), shown.begin() + 2);  // the users in the file system's order
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Found user 'Alice Smith'", "Found user 'Bob Jones'", "Done",
                         "Copying 'lib.prc' to user 'Bob Jones'\n\n(" + install + "/lib.prc)...",
                         "Copying 'helper.pdb' to user 'Bob Jones'\n\n(" + install + "/helper.pdb)..."}));
}

// A configuration written on Japanese Windows is in Shift_JIS; one written
// elsewhere in UTF-8. Both show the same Japanese texts.
TEST_F(FlowTest, AConfigurationInShiftJisOrUtf8ShowsItsJapaneseTexts) {
    // The Shift_JIS texts are given as bytes and the UTF-8 ones as plain literals; both must end
    // up as the same strings in the dialogs. The byte 0x5C is also the ASCII backslash, so code
    // that looked at single bytes could mistake half of that character for one.
    const struct {
        const char* encoding;
        std::string licence;  // 使用許諾契約書 / 表示 (the last byte of 表 is 0x5C)
        std::string caption;  // 辞書
    } cases[] = {
        {"Shift_JIS", "\x8e\x67\x97\x70\x8b\x96\x91\xf8\x8c\x5f\x96\xf1\x8f\x91\r\n\x95\x5c\x8e\xa6\r\n", "\x8e\xab\x8f\x91"},
        {"UTF-8", "使用許諾契約書\r\n表示\r\n", "辞書"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string executable =
            package("LICENSE\r\n" + c.licence + ".\r\nFILES\r\n*" + c.caption + "\r\nlib.prc\r\n.\r\n");
        const Action licence = [](InstallerDialog& d) {
            EXPECT_EQ(text(d.control<QPlainTextEdit>(kTextBox)->toPlainText()), "使用許諾契約書\n表示\n");
            press(kButton1011)(d);
        };
        const Action files = [](InstallerDialog& d) {
            EXPECT_EQ(text(d.control<QLabel>(kFirstFileTextField)->text()), "辞書");
            press(kButton1011)(d);
        };
        EXPECT_EQ(run("-u \"Bob Jones\"", executable,
                      {{kLicenseDialog, licence}, {kFilesDialog, files}, {kCompletionDialog, press(kButton1011)}}),
                  0);
    }
}

// Leaves the program at each dialog in turn, once by its button and once by its close box. Both
// ways must end with exit code 0, no message, no file and no install flag.
TEST_F(FlowTest, DeclineCancelAndCloseBoxesEndWithoutCopying) {
    const std::string executable = package("LICENSE\r\n" + kLicense + kFiles + "USER\r\n" + kReadme);
    struct Case {
        const char* name;
        std::vector<std::pair<int, Action>> script;
    };
    const Case cases[] = {
        {"decline", {{kLicenseDialog, press(kButton1012)}}},
        {"licence close box", {{kLicenseDialog, closeBox()}}},
        {"cancel files", {{kLicenseDialog, press(kButton1011)}, {kFilesDialog, press(kButton1012)}}},
        {"files close box", {{kLicenseDialog, press(kButton1011)}, {kFilesDialog, closeBox()}}},
        {"cancel user",
         {{kLicenseDialog, press(kButton1011)}, {kFilesDialog, press(kButton1011)}, {kUserDialog, press(kButton1012)}}},
        {"user close box",
         {{kLicenseDialog, press(kButton1011)}, {kFilesDialog, press(kButton1011)}, {kUserDialog, closeBox()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run("", executable, c.script), 0);
        // As many dialogs as script steps: nothing more was asked after the refusal.
        EXPECT_EQ(driver->waited.size(), c.script.size());
        EXPECT_TRUE(driver->messages.empty());
        EXPECT_TRUE(sandbox.installedFiles("AliceS").empty());
        EXPECT_TRUE(sandbox.installedFiles("BobJ").empty());
        EXPECT_EQ(sandbox.installFlagCount(), 0u);
        // The start-up's pauses are still recorded in these runs, so the test counts copies
        // instead of expecting an empty list.
        EXPECT_EQ(copies(), 0);
        pauses.clear();
    }
}

TEST_F(FlowTest, UsersFromTheCommandLineSkipTheUserDialog) {
    const std::string executable = package("FILES\r\n*Library\r\nlib.prc\r\n.\r\nUSER\r\n" + kReadme);
    struct Case {
        const char* name;
        std::string options;
        std::vector<std::pair<int, Action>> script;
        // Expected number of copy pauses, which counts a file again for each time its user is
        // given.
        long copies;
    };
    // Checks that the readme button is offered, then presses it; its counterpart below checks that
    // it is hidden and ends the program with the other button.
    const Action completionWithReadme = andThen(
        [](InstallerDialog& d) { EXPECT_TRUE(d.control(kButton1012)->isVisible()); }, press(kButton1012));
    const Action completionWithoutReadme = andThen(
        [](InstallerDialog& d) { EXPECT_FALSE(d.control(kButton1012)->isVisible()); }, press(kButton1011));
    const Case cases[] = {
        // The README line behind USER is read for the copy step's pass.
        {"user dialog",
         "",
         {{kFilesDialog, press(kButton1011)},
          {kUserDialog, press(kButton1011)},
          {kCompletionDialog, completionWithReadme},
          {kReadmeDialog, press(kButton1011)}},
         1},
        // The copying follows the USER line in the same pass: no readme.
        {"one -u", "-u \"Bob Jones\"", {{kFilesDialog, press(kButton1011)}, {kCompletionDialog, completionWithoutReadme}}, 1},
        {"the same user twice, case ignored",
         "-u \"bob jones\" -u \"BOB JONES\"",
         {{kFilesDialog, press(kButton1011)}, {kCompletionDialog, completionWithoutReadme}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.options, executable, c.script), 0);
        EXPECT_TRUE(driver->messages.empty());
        // Naming one user twice copies the one file twice. Both copies go to the same place, so
        // the folder still holds a single lib.prc at the end.
        EXPECT_EQ(copies(), c.copies);
        pauses.clear();
    }
    EXPECT_EQ(sandbox.installedFiles("BobJ"), (Files{"lib.prc"}));
    EXPECT_EQ(sandbox.installFlag(7), 1u);
}

// With -f the installer needs no configuration: neither licence nor files dialog appears, but the
// user is still asked for. One file comes out of the package and the other lies loose on the disk;
// "loose notes.txt" is installed as loose_notes.pdb, its blank replaced and its extension changed.
TEST_F(FlowTest, FilesFromTheCommandLineWithoutConfiguration) {
    testing::writeFile(sandbox.root() / "loose notes.txt", "loose");
    const std::string executable = sandbox.writePackage("installer.exe", {{"lib.prc", "library"}});
    const Action chooseAlice = [](InstallerDialog& d) {
        auto* list = d.control<QListWidget>(kUserList);
        list->setCurrentItem(list->findItems("Alice Smith", Qt::MatchExactly).front());
        press(kButton1011)(d);
    };
    EXPECT_EQ(run("-f lib.prc -f \"loose notes.txt\"", executable,
                  {{kUserDialog, chooseAlice}, {kCompletionDialog, press(kButton1011)}}),
              0);
    EXPECT_TRUE(driver->messages.empty());
    EXPECT_EQ(sandbox.installedFiles("AliceS"), (Files{"lib.prc", "loose_notes.pdb"}));
    EXPECT_EQ(sandbox.installFlag(1), 1u);
    EXPECT_EQ(sandbox.installFlagCount(), 1u);
}

// The same name exists on the disk and in the package with different texts, so the licence box
// tells which one was read. Declining ends the run right there. The lines end in bare line feeds,
// which are accepted like the pairs used elsewhere.
TEST_F(FlowTest, AConfigurationNamedWithSIsTakenFromThePackageFirst) {
    testing::writeFile(sandbox.root() / "custom.ini", "LICENSE\nfrom the loose file\n.\n");
    const std::string executable =
        sandbox.writePackage("installer.exe", {{"custom.ini", "LICENSE\nfrom the package\n.\n"}});
    const Action licence = andThen(
        [](InstallerDialog& d) {
            EXPECT_EQ(text(d.control<QPlainTextEdit>(kTextBox)->toPlainText()), "from the package\n");
        },
        press(kButton1012));
    EXPECT_EQ(run("-s custom.ini", executable, {{kLicenseDialog, licence}}), 0);
}

// Items marked "!" are not shown, so a section with only those, or with none, has nothing to offer
// and its dialog is skipped. The run then has to go on correctly from whatever follows the
// section.
TEST_F(FlowTest, AFilesSectionThatShowsNoItemGoesOnWithoutTheFilesDialog) {
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::pair<int, Action>> script;
        Files alice;
    };
    const Case cases[] = {
        {"the user step reads the next header",
         "FILES\n!Library\nlib.prc\nNothing to choose.\n.\nUSER\n",
         {{kUserDialog, press(kButton1011)}, {kCompletionDialog, press(kButton1011)}},
         {"lib.prc"}},
        {"no USER header: the first user found", "FILES\n!Library\nlib.prc\n.\n",
         {{kCompletionDialog, press(kButton1011)}}, {"lib.prc"}},
        {"no items at all", "FILES\n.\nUSER\n", {{kUserDialog, press(kButton1011)}, {kCompletionDialog, press(kButton1011)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties both install folders but puts them back at once: a user without such a folder is
        // not found at all.
        std::filesystem::remove_all(sandbox.palmFolder() / "AliceS/Install");
        std::filesystem::remove_all(sandbox.palmFolder() / "BobJ/Install");
        std::filesystem::create_directories(sandbox.palmFolder() / "AliceS/Install");
        std::filesystem::create_directories(sandbox.palmFolder() / "BobJ/Install");
        // The scan meets the users in the file system's order; the one met
        // first is the one the list selects and the one a missing USER
        // header installs to.
        EXPECT_EQ(run("", package(c.config), c.script), 0);
        EXPECT_TRUE(driver->messages.empty());
        // Takes the files of whichever user received them, since the first user found can be
        // either of the two. With nothing installed both lists are empty, as the last case
        // expects.
        const Files installed = sandbox.installedFiles("AliceS").empty() ? sandbox.installedFiles("BobJ")
                                                                          : sandbox.installedFiles("AliceS");
        EXPECT_EQ(installed, c.alice);
    }
}

TEST_F(FlowTest, EndsWithAMessageWhenThereIsNothingToDo) {
    const std::string executable = sandbox.writePackage("installer.exe", {{"lib.prc", "library"}});
    struct Case {
        const char* name;
        std::function<void()> prepare;  // each case adds to what the ones before did
        std::string options;
        std::vector<Message> messages;
        std::vector<long> pauses;
    };
    // Each 200 stands for a user found. The first two cases find both users and fail only for want
    // of something to install; the last two find nobody, so the 2000 of the start-up remains
    // alone. In the last one the missing folder is reported first and the lack of users follows
    // from it.
    const Case cases[] = {
        {"no configuration and no -f", [] {}, "",
         {{"Install Error", "No valid configuration file or install files found"}}, {200, 200, 2000}},
        {"-s names no configuration", [] {}, "-s missing.ini",
         {{"Install Error", "No valid configuration file or install files found"}}, {200, 200, 2000}},
        {"no user folder holds an install folder",
         [&] {
             std::filesystem::remove_all(sandbox.palmFolder() / "AliceS/Install");
             std::filesystem::remove_all(sandbox.palmFolder() / "BobJ/Install");
         },
         "-f lib.prc", {{"Install Error", "No valid Palm users found on this PC"}}, {2000}},
        {"no Palm Desktop folder registered", [&] { std::filesystem::remove(sandbox.registryFile()); }, "-f lib.prc",
         {{"Registry Error", "Cannot locate a path to the Palm folder"},
          {"Install Error", "No valid Palm users found on this PC"}},
         {2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The script is empty because only message boxes are expected. Even these failures end
        // with exit code 0.
        EXPECT_EQ(run(c.options, executable, {}), 0);
        EXPECT_EQ(driver->messages, c.messages);
        EXPECT_TRUE(driver->waited.empty());
        EXPECT_EQ(pauses, c.pauses);
        pauses.clear();
    }
}

TEST_F(FlowTest, ADialogThatCannotBeCreated) {
    // The licence is empty but its dialog still appears, as the scripts below show. No USER line
    // stands before README, and in the readme case button 1012 is then offered although the user
    // comes from the command line.
    const std::string config = "LICENSE\n.\nFILES\n*Library\nlib.prc\n.\n" + kReadme;
    struct Case {
        const char* name;
        // Id of the one dialog whose creation fails in this case; the others are built as usual.
        int failing;
        std::vector<std::pair<int, Action>> script;
        std::vector<Message> messages;
        Files installed;
    };
    // What is installed shows how far the run got. Without the copy dialog nothing is copied,
    // whereas without the completion or readme dialog the file is already in place and only the
    // message follows.
    const Case cases[] = {
        {"start-up: the program ends silently", kStartupDialog, {}, {}, {}},
        // Passed over as if its header were missing: the LICENSE line then
        // matches no later header, and the copying has no files.
        {"licence", kLicenseDialog, {{kCompletionDialog, press(kButton1011)}}, {}, {}},
        {"copy", kCopyDialog, {{kLicenseDialog, press(kButton1011)}, {kFilesDialog, press(kButton1011)}},
         {{"Install Error", "Cannot create the installer's dialog 116"}}, {}},
        {"completion", kCompletionDialog, {{kLicenseDialog, press(kButton1011)}, {kFilesDialog, press(kButton1011)}},
         {{"Install Error", "Cannot create the installer's dialog 112"}}, {"lib.prc"}},
        {"readme", kReadmeDialog,
         {{kLicenseDialog, press(kButton1011)}, {kFilesDialog, press(kButton1011)}, {kCompletionDialog, press(kButton1012)}},
         {{"Install Error", "Cannot create the installer's dialog 115"}}, {"lib.prc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* user : {"AliceS", "BobJ"}) {
            std::filesystem::remove_all(sandbox.palmFolder() / user / "Install");
            std::filesystem::create_directories(sandbox.palmFolder() / user / "Install");
        }
        const int failing = c.failing;
        // Stands in for the flow's own way of creating dialogs and returns nullptr for the chosen
        // id, which is also what create() gives for an unknown one.
        EXPECT_EQ(run("-u \"Alice Smith\"", package(config), c.script,
                      [failing](int id) { return id == failing ? nullptr : InstallerDialog::create(id); }),
                  0);
        EXPECT_EQ(driver->messages, c.messages);
        EXPECT_EQ(sandbox.installedFiles("AliceS"), c.installed);
        // No pause at all means that the run ended before any user was reported.
        if (c.failing == kStartupDialog) {
            EXPECT_TRUE(pauses.empty());
        }
        pauses.clear();
    }
}

// The package that runs has a USER section, which would bring up the user dialog if the program
// went on. The empty scripts make any such dialog a failure.
TEST_F(FlowTest, BuildCommandsRunAfterTheStartupAndEndTheProgram) {
    const std::string bare = Sandbox::bareExecutable();
    // The blank in the name makes the quotes in the options below necessary.
    const std::string target = (sandbox.root() / "my package.exe").string();
    testing::writeFile(target, bare);
    testing::writeFile(sandbox.root() / "install.ini", "USER\n");
    testing::writeFile(sandbox.root() / "lib.prc", "library");
    const std::string self = package("USER\n");

    EXPECT_EQ(run("-a \"" + target + "\" install.ini", self, {}), 0);
    EXPECT_EQ(run("-a \"" + target + "\" lib.prc", self, {}), 0);
    // Each append adds its entry behind what is there, so the file is the bare program followed by
    // the entries in the order of the runs.
    EXPECT_EQ(testing::readFile(target),
              bare + testing::entryBytes("install.ini", "USER\n") + testing::entryBytes("lib.prc", "library"));
    // Strip before append: both together rebuild the package with one entry.
    EXPECT_EQ(run("-a \"" + target + "\" lib.prc -r \"" + target + "\"", self, {}), 0);
    EXPECT_EQ(testing::readFile(target), bare + testing::entryBytes("lib.prc", "library"));
    EXPECT_EQ(run("-r \"" + target + "\"", self, {}), 0);
    EXPECT_EQ(testing::readFile(target), bare);
    // The start-up ran each time, and no dialog after it.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 2000), 4);
    EXPECT_TRUE(sandbox.installedFiles("AliceS").empty());

    // A failed append is told in a message box and the exit code stays 0. The input file cannot be
    // opened, and the target must keep its bytes.
    EXPECT_EQ(run("-a \"" + target + "\" missing.ini", self, {}), 0);
    EXPECT_EQ(driver->messages, (std::vector<Message>{{"Append Error", "Cannot open input file for read"}}));
    EXPECT_EQ(testing::readFile(target), bare);
}

}  // namespace
}  // namespace installer::ui

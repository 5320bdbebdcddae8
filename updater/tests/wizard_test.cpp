// Drives the updater's wizard offscreen through its pages, messages and the
// written file.
#include <gtest/gtest.h>

#include "VerUpMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

namespace fs = std::filesystem;

// Shows strings readably in failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Bytes = std::vector<unsigned char>;

// Decodes the UTF-8 literals of this file, so that Japanese texts can be compared with the QString
// texts of the widgets.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// The message texts expected from the wizard, kept as UTF-8 bytes and passed through u8() where
// they are compared.
const char* const kQuit = "アップデートは完了していません．本当に終了してよろしいですか？";
const char* const kChoose = "更新するバージョンを指定してください";
const char* const kExtension = "拡張子は.prcにしてください";
const char* const kWriteFailed = "ファイルの書き込みに失敗しました";
const char* const kCannotOpen = "アップデートデータファイルを開けませんでした";

// Gives text the form it has in the package file, where each byte is stored as 255 minus its
// value: 'A' (65) becomes 190 and a newline (10) becomes 245. Applying the same step again gives
// back the original.
Bytes stored(const std::string& text) {
    Bytes bytes;
    for (const char c : text)
        bytes.push_back(static_cast<unsigned char>(255 - static_cast<unsigned char>(c)));
    return bytes;
}

// Replaces whatever the file held. Binary mode keeps newline bytes as they are, and the stream
// closes on return, so a wizard built next finds the whole file.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as no bytes, just like an empty one. A test that expects an empty file
// therefore has to check separately that the file exists.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A message box as the wizard showed it.
struct Shown {
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// Answers the modal windows the wizard opens: each message box with the next
// queued button (OK when none is queued), each file dialog with the next
// queued action. Polls from a timer, which also runs inside modal loops.
class ModalAnswerer {
  public:
    // Create the answerer before the wizard: a package that can't be read makes the wizard show
    // its message while it is being constructed, and without a running timer nothing would close
    // that box.
    ModalAnswerer() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    // Queue answers before the click that opens the box, because that click returns only after the
    // box has been closed. Answers are used up in the order they were queued.
    void answer(QMessageBox::StandardButton button) { m_buttons.push_back(button); }
    // Dialog actions have a queue of their own, so a question that follows a file dialog takes its
    // answer from the buttons and leaves the next dialog's action in place.
    void onDialog(std::function<void(QFileDialog*)> action) {
        m_dialogs.push_back(std::move(action));
    }
    const std::vector<Shown>& shown() const { return m_shown; }
    std::vector<QString> texts() const {
        std::vector<QString> result;
        for (const Shown& s : m_shown) result.push_back(s.text);
        return result;
    }
    std::size_t dialogsRun() const { return m_dialogsRun; }

  private:
    void poll() {
        // With no modal window open this is null, both casts below give null, and the poll does
        // nothing. Otherwise one poll handles one window.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Recorded before the click, which closes the box.
            m_shown.push_back({box->text(), box->icon(), box->standardButtons()});
            QMessageBox::StandardButton button = QMessageBox::Ok;
            if (!m_buttons.empty()) {
                button = m_buttons.front();
                m_buttons.pop_front();
            }
            // button() returns null when the box doesn't have the queued button. The box is then
            // rejected, so that a wrong expectation can't leave the test stuck in the modal loop.
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                box->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            ++m_dialogsRun;
            // A dialog nobody prepared for is cancelled rather than left open, which would block
            // the test.
            if (m_dialogs.empty()) {
                dialog->reject();
                return;
            }
            // The action leaves the queue before it runs, so each action serves a single dialog,
            // and a dialog opened again needs another one.
            auto action = std::move(m_dialogs.front());
            m_dialogs.pop_front();
            action(dialog);
        }
    }

    QTimer m_timer;
    std::deque<QMessageBox::StandardButton> m_buttons;
    std::deque<std::function<void(QFileDialog*)>> m_dialogs;
    std::vector<Shown> m_shown;
    // Counts every file dialog handled, including those rejected because no action was queued.
    std::size_t m_dialogsRun = 0;
};

// Types a name into the file dialog's name field, as a user does.
void typeFileName(QFileDialog* dialog, const QString& name) {
    // This is the object name Qt gives the name field of its own file dialog. A native system
    // dialog has no such child, and then the assertion leaves this helper without typing anything.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

class WizardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_root = fs::temp_directory_path() / ("wizard-test-" + std::to_string(::getpid()));
        // A run that was killed may have left a folder of the same name, and its files would
        // disturb the checks for written or missing files.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "desktop");
        // Two versions around a record of another kind; the second version's
        // save name tries to leave the chosen folder.
        writePackage(
            "First "
            "3.5\x94\xc5%first.prc%4%%0\nReadme%readme.txt%%%1\nSecond%..\\../second.prc%3%9%0\n",
            std::string("\x01\x02\x00\xff"
                        "abc",
                        7));
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Writes header and payloads in stored form, with the payloads following one another in record
    // order. In the package from SetUp the sizes are 4 and 3, so "First" owns the bytes 1, 2, 0,
    // 255 and "Second" owns "abc"; the Readme record between them has no size and takes none. A
    // test that needs another package calls this again before it builds the wizard.
    void writePackage(const std::string& header, const std::string& payloads) {
        Bytes bytes = stored(header);
        // Divides the header from the payloads. 0xFF is the stored form of a zero byte, so once
        // decoded the header ends in a zero.
        bytes.push_back(0xFF);
        const Bytes tail = stored(payloads);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        writeFile(m_root / "Quelvane.dat", bytes);
    }

    // Connects the wizard to the test folder instead of the real desktop, and records files to be
    // opened instead of launching anything. The callbacks hold a pointer to the fixture, which
    // outlives the wizards because they are locals of the test bodies.
    UpdaterHost host() {
        UpdaterHost h;
        h.packageFile = QString::fromStdString((m_root / "Quelvane.dat").string());
        h.desktopFolder = [this] { return desktop(); };
        h.shellOpen = [this](QWidget*, const QString& file) { m_opened.push_back(file); };
        return h;
    }

    QString desktop() const { return QString::fromStdString((m_root / "desktop").string()); }

    // Goes from the title page to the destination page with version `item` chosen.
    void toDestination(TVerUpMain& w, int item) {
        // Expects the wizard on its title page. Entry 0 of the list is the prompt, so item 1 is
        // the first version of the package. A failed assertion here ends only this helper, not the
        // calling test.
        QTest::mouseClick(w.NextButton1, Qt::LeftButton);
        QTest::mouseClick(w.NextButton2, Qt::LeftButton);
        w.NewVersionCombo->setCurrentIndex(item);
        QTest::mouseClick(w.NextButton4, Qt::LeftButton);
        ASSERT_TRUE(!w.Panel5->isHidden());
    }

    // Returns the page that is shown, or null when none or more than one is, so comparing the
    // result with a page also proves that the others are hidden. It asks isHidden(), the page's
    // own state, because isVisible() would be false for every page while the window itself hasn't
    // been shown.
    static QWidget* visiblePage(TVerUpMain& w) {
        QWidget* visible = nullptr;
        int count = 0;
        for (QWidget* page : {w.Panel1, w.Panel2, w.Panel4, w.Panel5, w.Panel6})
            if (!page->isHidden()) {
                visible = page;
                ++count;
            }
        return count == 1 ? visible : nullptr;
    }

    fs::path m_root;
    // The files the wizard asked to open, in order, one entry per request.
    std::vector<QString> m_opened;
};

TEST_F(WizardTest, WalksFromTheTitleToTheWrittenFileAndInstallsIt) {
    ModalAnswerer answers;
    TVerUpMain w(host());
    QSignalSpy ended(&w, &TVerUpMain::programEnded);
    w.show();
    EXPECT_EQ(w.DesktopDir(), desktop());
    // Until a version is chosen, the path proposes a default name in the desktop folder.
    EXPECT_EQ(w.NewPSEdit->text(), desktop() + QDir::separator() + "Quelvane.prc");
    EXPECT_EQ(visiblePage(w), w.Panel1);

    QTest::mouseClick(w.NextButton1, Qt::LeftButton);
    EXPECT_EQ(visiblePage(w), w.Panel2);
    QTest::mouseClick(w.NextButton2, Qt::LeftButton);
    EXPECT_EQ(visiblePage(w), w.Panel4);

    // The prompt and the two versions; the Readme record isn't offered.
    ASSERT_EQ(w.NewVersionCombo->count(), 3);
    EXPECT_EQ(w.NewVersionCombo->itemText(0), u8("-- 製品を選択してください --"));
    EXPECT_EQ(w.NewVersionCombo->itemText(1), u8("First 3.5版"));
    EXPECT_EQ(w.NewVersionCombo->itemText(2), u8("Second"));
    EXPECT_EQ(w.NewVersionCombo->currentIndex(), 0);

    // Whatever was typed before, choosing a version proposes its save name on
    // the desktop, reduced to a bare file name.
    w.NewPSEdit->setText("/somewhere/else.prc");
    w.NewVersionCombo->setCurrentIndex(2);
    QTest::mouseClick(w.NextButton4, Qt::LeftButton);
    EXPECT_EQ(visiblePage(w), w.Panel5);
    // SelectedIndex() counts versions without the prompt, so entry 2 of the list gives 1.
    EXPECT_EQ(w.SelectedIndex(), 1);
    EXPECT_EQ(w.NewVersionLabel->text(), "Second");
    // The package gives "..\../second.prc" for this version; both kinds of separator and the steps
    // upwards are dropped.
    EXPECT_EQ(w.NewPSEdit->text(), desktop() + QDir::separator() + "second.prc");

    EXPECT_FALSE(w.Completed());
    QTest::mouseClick(w.NextButton5, Qt::LeftButton);
    EXPECT_TRUE(w.Completed());
    EXPECT_EQ(visiblePage(w), w.Panel6);
    // "Second" gets the three bytes after the four of "First", which shows that the payload offset
    // is summed over the records before it.
    EXPECT_EQ(readFile(m_root / "desktop" / "second.prc"), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "desktop"), fs::directory_iterator()),
              1)
        << "no temporary file is left beside the written one";

    // Installing may be repeated: each click hands over the same path again, and the wizard stays
    // on its last page.
    QTest::mouseClick(w.InstallButton, Qt::LeftButton);
    QTest::mouseClick(w.InstallButton, Qt::LeftButton);
    EXPECT_EQ(m_opened, (std::vector<QString>{w.NewPSEdit->text(), w.NewPSEdit->text()}));
    EXPECT_EQ(visiblePage(w), w.Panel6);

    // Closing after the file is written asks nothing and ends the program.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(WizardTest, FinishEndsWithoutAQuestionAndAnEmptyPayloadWritesAnEmptyFile) {
    // A size of 0 is a valid size, unlike a missing one, and needs no payload bytes at all.
    writePackage("Empty%empty.prc%0%%0\n", "");
    ModalAnswerer answers;
    TVerUpMain w(host());
    QSignalSpy ended(&w, &TVerUpMain::programEnded);
    w.show();
    toDestination(w, 1);
    QTest::mouseClick(w.NextButton5, Qt::LeftButton);
    // Checked first, because file_size() throws when the file doesn't exist.
    ASSERT_TRUE(fs::exists(m_root / "desktop" / "empty.prc"));
    EXPECT_EQ(fs::file_size(m_root / "desktop" / "empty.prc"), 0u);
    QTest::mouseClick(w.FinishButton, Qt::LeftButton);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(answers.shown().empty());
}

TEST_F(WizardTest, CancelAndTheCloseBoxAskBeforeTheFileIsWritten) {
    struct Step {
        const char* page;
        int nextClicks;  // Next buttons pressed from the title page
    };
    const Step steps[] = {{"title", 0}, {"agreement", 1}, {"version", 2}, {"destination", 3}};
    // Four pages with two ways of leaving make eight runs. Each needs a fresh wizard, since the
    // second answer ends the program.
    for (const Step& step : steps) {
        for (const bool useCloseBox : {false, true}) {
            SCOPED_TRACE(std::string(step.page) + (useCloseBox ? " close box" : " cancel"));
            ModalAnswerer answers;
            TVerUpMain w(host());
            QSignalSpy ended(&w, &TVerUpMain::programEnded);
            w.show();
            // The number of Next clicks is also the index of the page reached, so
            // cancel[nextClicks] is the Cancel button of that page. After 2 clicks, for example,
            // the version page is open and cancel[2] is CancelButton4.
            QPushButton* next[] = {w.NextButton1, w.NextButton2, w.NextButton4};
            QPushButton* cancel[] = {w.CancelButton1, w.CancelButton2, w.CancelButton4,
                                     w.CancelButton5};
            for (int i = 0; i < step.nextClicks; ++i) {
                // The third click leaves the version page, which works only with a version chosen.
                if (i == 2) w.NewVersionCombo->setCurrentIndex(1);
                QTest::mouseClick(next[i], Qt::LeftButton);
            }
            QWidget* page = visiblePage(w);
            ASSERT_NE(page, nullptr);

            auto ask = [&] {
                if (useCloseBox)
                    w.close();
                else
                    QTest::mouseClick(cancel[step.nextClicks], Qt::LeftButton);
            };
            // Cancel in the question means staying: the program goes on and the same page remains
            // open.
            answers.answer(QMessageBox::Cancel);
            ask();
            EXPECT_EQ(ended.count(), 0);
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(visiblePage(w), page);

            answers.answer(QMessageBox::Ok);
            ask();
            EXPECT_EQ(ended.count(), 1);
            // One question for each attempt. A third would mean that ending the program after OK
            // asked once more.
            ASSERT_EQ(answers.shown().size(), 2u);
            for (const Shown& shown : answers.shown()) {
                EXPECT_EQ(shown.text, u8(kQuit));
                EXPECT_EQ(shown.icon, QMessageBox::Warning);
                EXPECT_EQ(shown.buttons, QMessageBox::Ok | QMessageBox::Cancel);
            }
        }
    }
}

TEST_F(WizardTest, NextOnTheVersionPageNeedsAChosenVersion) {
    for (const bool offersNone : {false, true}) {
        SCOPED_TRACE(offersNone ? "package offers no version" : "prompt selected");
        // Neither record is offered: the last field of Readme is 1, and the last field of Old is
        // followed by a carriage return before the newline. Only the prompt remains in the list.
        if (offersNone) writePackage("Readme%readme.txt%%%1\nOld%old.prc%3%%0\r\n", "abc");
        ModalAnswerer answers;
        TVerUpMain w(host());
        QTest::mouseClick(w.NextButton1, Qt::LeftButton);
        QTest::mouseClick(w.NextButton2, Qt::LeftButton);
        EXPECT_EQ(w.NewVersionCombo->count(), offersNone ? 1 : 3);
        // Two clicks, to show that the warning comes each time and that the first one doesn't let
        // the second through.
        QTest::mouseClick(w.NextButton4, Qt::LeftButton);
        QTest::mouseClick(w.NextButton4, Qt::LeftButton);
        EXPECT_TRUE(!w.Panel4->isHidden());
        ASSERT_EQ(answers.shown().size(), 2u);
        EXPECT_EQ(answers.shown()[0].text, u8(kChoose));
        EXPECT_EQ(answers.shown()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(answers.shown()[0].buttons, QMessageBox::Ok);
    }
}

TEST_F(WizardTest, TheDestinationMustEndInPrcInAnyCase) {
    struct Case {
        const char* name;  // below the desktop folder
        bool accepted;
    };
    // The extension starts at the last dot of the file name, so "x.prc.bak" ends in ".bak".
    // Backslash and colon count as separators here too: in "dot.prc\name" the file name is just
    // "name", which has no extension. A name that is nothing but ".prc" passes.
    const Case cases[] = {
        {"plain.prc", true},      {"CAPITAL.PRC", true},   {"mixed.Prc", true},
        {"text.txt", false},      {"noextension", false},  {"x.prc.bak", false},
        {"dot.prc\\name", false}, {"dot.prc:name", false}, {".prc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswerer answers;
        TVerUpMain w(host());
        toDestination(w, 1);
        const QString typed = desktop() + QDir::separator() + c.name;
        // Set after toDestination(), because leaving the version page puts the version's own save
        // name into this field.
        w.NewPSEdit->setText(typed);
        QTest::mouseClick(w.NextButton5, Qt::LeftButton);
        if (c.accepted) {
            EXPECT_TRUE(answers.shown().empty());
            EXPECT_TRUE(w.Completed());
            EXPECT_EQ(readFile(typed.toStdString()), (Bytes{1, 2, 0, 255}));
        } else {
            // Exactly one message, and the user can correct the path: the page and the typed text
            // stay as they were, and nothing is written.
            ASSERT_EQ(answers.texts(), std::vector<QString>{u8(kExtension)});
            EXPECT_TRUE(!w.Panel5->isHidden());
            EXPECT_EQ(w.NewPSEdit->text(), typed);
            EXPECT_FALSE(fs::exists(typed.toStdString()));
        }
    }
}

TEST_F(WizardTest, AFileThatCannotBeWrittenEndsTheProgram) {
    // A folder that does not exist, and a destination that is a folder.
    fs::create_directories(m_root / "desktop" / "taken.prc");
    // Both names end in .prc and so pass the extension check; the failure comes from the writing
    // itself.
    for (const char* name : {"missing/x.prc", "taken.prc"}) {
        SCOPED_TRACE(name);
        ModalAnswerer answers;
        TVerUpMain w(host());
        QSignalSpy ended(&w, &TVerUpMain::programEnded);
        toDestination(w, 1);
        w.NewPSEdit->setText(desktop() + QDir::separator() + name);
        QTest::mouseClick(w.NextButton5, Qt::LeftButton);
        // The failure message is the only box: the program then ends without the question it asks
        // on Cancel.
        EXPECT_EQ(answers.texts(), std::vector<QString>{u8(kWriteFailed)});
        EXPECT_EQ(ended.count(), 1);
        EXPECT_FALSE(w.Completed());
        // The wizard doesn't create missing folders, and it leaves a folder that stands in the way
        // untouched.
        EXPECT_FALSE(fs::exists(m_root / "desktop" / "missing"));
        EXPECT_TRUE(fs::is_directory(m_root / "desktop" / "taken.prc"));
    }
}

TEST_F(WizardTest, AnExistingFileIsReplacedWhole) {
    // The old file has 100 bytes and the new one 4, so writing over the start of the old file
    // without cutting it off would leave 96 bytes of 'x' behind.
    writeFile(m_root / "desktop" / "first.prc", Bytes(100, 'x'));
    ModalAnswerer answers;
    TVerUpMain w(host());
    toDestination(w, 1);
    QTest::mouseClick(w.NextButton5, Qt::LeftButton);
    EXPECT_EQ(readFile(m_root / "desktop" / "first.prc"), (Bytes{1, 2, 0, 255}));
}

TEST_F(WizardTest, APackageThatCannotBeReadEndsBeforeAnyPage) {
    struct Case {
        const char* name;
        std::optional<std::string> header;  // none: no package file
        const char* message;
    };
    // The second package promises 9 payload bytes but holds the 3 of "abc", and gets the same
    // message as a missing file. The third offers a version whose size field is empty, which is
    // reported as a damaged file.
    const Case cases[] = {
        {"missing", std::nullopt, kCannotOpen},
        {"payload too short", "A%a%9%%0\n", kCannotOpen},
        {"offered version without a size", "A%a%%%0\n", "アップデートデータファイルが壊れています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already written a good package; it must go, or the case without a file would
        // read that one.
        fs::remove(m_root / "Quelvane.dat");
        if (c.header) writePackage(*c.header, "abc");
        ModalAnswerer answers;
        TVerUpMain w(host());
        // The program has already ended when the constructor returns, too early for a signal spy
        // to be connected, so the state is asked for instead.
        EXPECT_TRUE(w.hasEnded());
        EXPECT_FALSE(w.isVisible());
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, u8(c.message));
        EXPECT_EQ(answers.shown()[0].buttons, QMessageBox::Ok);
        EXPECT_EQ(answers.shown()[0].icon, QMessageBox::Warning);
    }
}

TEST_F(WizardTest, BrowseOffersTheSaveNameInTheFolderOfThePath) {
    fs::create_directories(m_root / "chosen");
    const QString chosen = QString::fromStdString((m_root / "chosen").string());
    ModalAnswerer answers;
    TVerUpMain w(host());
    toDestination(w, 1);

    // The dialog belongs to the wizard and already has its settings before it is opened for the
    // first time.
    QFileDialog* dialog = w.SaveDialog1;
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "prc");
    EXPECT_EQ(dialog->nameFilters(),
              (QStringList{u8("PRCファイル (*.prc)"), u8("すべてのファイル (*)")}));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));

    // Cancel changes nothing.
    QString seenFolder;
    QStringList seenFiles;
    // Runs while the click on the browse button is still waiting, notes what the dialog offers,
    // and cancels it.
    answers.onDialog([&](QFileDialog* d) {
        seenFolder = d->directory().absolutePath();
        seenFiles = d->selectedFiles();
        d->reject();
    });
    // The folder comes from the typed path but the name from the chosen version: the dialog opens
    // in "chosen" and offers "first.prc", not "typed.prc".
    w.NewPSEdit->setText(chosen + QDir::separator() + "typed.prc");
    QTest::mouseClick(w.NewPSEditBtn, Qt::LeftButton);
    EXPECT_EQ(seenFolder, chosen);
    ASSERT_EQ(seenFiles.size(), 1);
    EXPECT_EQ(QFileInfo(seenFiles[0]).fileName(), "first.prc");
    EXPECT_EQ(w.NewPSEdit->text(), chosen + QDir::separator() + "typed.prc");

    // A name without extension gets ".prc"; a new file is made only after a
    // Yes, and No goes back to the dialog.
    answers.onDialog([&](QFileDialog* d) {
        typeFileName(d, "picked");
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
        // going through the base class still reaches the file dialog's version.
        static_cast<QDialog*>(d)->accept();  // runs the file dialog's own checks
    });
    answers.answer(QMessageBox::No);
    // Used when the dialog comes back after the No.
    answers.onDialog([&](QFileDialog* d) {
        typeFileName(d, "picked");
        static_cast<QDialog*>(d)->accept();  // runs the file dialog's own checks
    });
    answers.answer(QMessageBox::Yes);
    QTest::mouseClick(w.NewPSEditBtn, Qt::LeftButton);
    // One cancelled dialog, one answered with No, and one answered with Yes.
    EXPECT_EQ(answers.dialogsRun(), 3u);
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[0].icon, QMessageBox::Question);
    EXPECT_EQ(w.NewPSEdit->text(), QDir::toNativeSeparators(chosen + "/picked.prc"));

    QTest::mouseClick(w.NextButton5, Qt::LeftButton);
    EXPECT_EQ(readFile(m_root / "chosen" / "picked.prc"), (Bytes{1, 2, 0, 255}));
}

TEST_F(WizardTest, PathHelpersFollowTheSeparatorsOfThePlatform) {
    // The extension keeps its dot and its case, and a dot in a folder name doesn't count.
    EXPECT_EQ(pathExtension("C:\\dir.x\\name.PRC"), ".PRC");
    EXPECT_EQ(pathExtension("C:\\dir.x\\name"), "");
    EXPECT_EQ(pathExtension("a.b:name"), "");
    // The folder keeps its closing separator, so folder and file name can simply be joined. For
    // "C:name.prc" the colon plays that part.
    EXPECT_EQ(pathFolder("C:\\dir\\name.prc"), "C:\\dir\\");
    EXPECT_EQ(pathFolder("C:name.prc"), "C:");
    EXPECT_EQ(pathFolder("name.prc"), "");
    // A slash separates only where the platform's separator is a slash. Elsewhere it is an
    // ordinary character, so the extension runs from the last dot, ".x/name", and there is no
    // folder.
    EXPECT_EQ(pathExtension("/dir.x/name"), QDir::separator() == '/' ? "" : ".x/name");
    EXPECT_EQ(pathFolder("/dir/name.prc"), QDir::separator() == '/' ? "/dir/" : "");

    // Only what follows the last separator is kept. Where that leaves nothing, or only "..", the
    // default name steps in, so the result always names a file.
    const std::pair<const char*, const char*> saveNames[] = {
        {"plain.prc", "plain.prc"}, {"../../up.prc", "up.prc"}, {"..\\win.prc", "win.prc"},
        {"C:evil.prc", "evil.prc"}, {"/abs/x.prc", "x.prc"},    {"", "Quelvane.prc"},
        {"..", "Quelvane.prc"},     {"dir/", "Quelvane.prc"},
    };
    for (const auto& [given, expected] : saveNames)
        EXPECT_EQ(bareSaveName(given), expected) << given;
}

// The version list is as large as its items need in the fonts installed,
// at least its designed 48, 160, 233 x 20, below its label within the page.
TEST_F(WizardTest, EveryVersionNameFitsInTheVersionList) {
    // One package with a short name and one with two long names, so that both the designed size
    // and a list that has to grow are tested. The bytes \x94\xc5 are the Shift_JIS form of the
    // character the wizard shows after the version number.
    for (const char* header : {"First%first.prc%4%%0\n",
                               "Quelvane 3.1.1SJ 3.5\x94\xc5 (PalmOS 3.5\x88\xc8\x8d\x7e)%q35.prc%4%%0\n"
                               "Quelvane 3.1.1SJ 3.x\x94\xc5 (PalmOS 3.3\x88\xc8\x91\x4f)%q3x.prc%4%%0\n"}) {
        // Each record declares 4 bytes, so the payload is four times the number of lines: 4 bytes
        // for the first header and 8 for the second. With more than two records the string of 8
        // would be too short.
        writePackage(header, std::string(8, 'x').substr(0, std::count(header, header + std::strlen(header), '\n') * 4));
        TVerUpMain w(host());
        w.show();
        QTest::mouseClick(w.NextButton1, Qt::LeftButton);
        QTest::mouseClick(w.NextButton2, Qt::LeftButton);
        QComboBox* combo = w.NewVersionCombo;
        const QRect box = combo->geometry();
        SCOPED_TRACE(combo->itemText(combo->count() - 1).toStdString());
        EXPECT_EQ(box.top(), 160);
        EXPECT_GE(box.width(), 233);
        EXPECT_GE(box.height(), 20);
        // The Cancel button starts at 200, so the last row of the list may be at most 196.
        EXPECT_LE(box.bottom(), w.CancelButton4->geometry().top() - 4);
        EXPECT_GE(box.left(), 8);
        EXPECT_LE(box.right(), w.Panel4->width() - 8);
        // The designed box runs from 48 to 280 with its centre at 164. The centre may move by 6
        // pixels at most, so a wider list grows to both sides.
        EXPECT_LE(std::abs(box.center().x() - QRect(48, 160, 233, 20).center().x()), 6);
        for (int item = 0; item < combo->count(); ++item) {
            combo->setCurrentIndex(item);
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.currentText = combo->currentText();
            // The part of the box in which the style draws the text, without frame and arrow. The
            // item's text has to fit in here, not merely in the outer box.
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            const QFontMetrics metrics(combo->font());
            EXPECT_GE(field.width(), metrics.horizontalAdvance(combo->currentText())) << item;
            EXPECT_GE(field.height(), metrics.height()) << item;
        }
        QDir().mkpath(QStringLiteral(UPDATER_SCREENSHOT_DIR));
        // The number of entries goes into the name, 2 and 3 for the two packages, so the pictures
        // don't overwrite each other.
        w.grab().save(QStringLiteral(UPDATER_SCREENSHOT_DIR "/wizard-version-list-%1.png").arg(combo->count()));
    }
}

// The wizard speaks Japanese, and so do the standard dialogs it opens.
TEST_F(WizardTest, TheSaveDialogSpeaksJapanese) {
    // Loaded before the wizard is built and held until the end of the test: a QTranslator removes
    // itself from the application when it is destroyed, and the texts would fall back to English.
    const std::unique_ptr<QTranslator> japanese = loadJapaneseQtTranslations();
    ASSERT_TRUE(japanese) << "Qt's Japanese translations are not installed";
    TVerUpMain w(host());
    const QString title = w.SaveDialog1->windowTitle();
    EXPECT_EQ(title, QCoreApplication::translate("QFileDialog", "Save As"));
    // Without an active translation translate() returns the source text, and the comparison above
    // could succeed in English.
    EXPECT_NE(title, QStringLiteral("Save As"));
    // U+3040 begins the Hiragana block, with Katakana and the common Kanji above it, so a single
    // such character shows that the title isn't in Latin letters.
    EXPECT_TRUE(std::any_of(title.begin(), title.end(), [](QChar c) { return c.unicode() >= 0x3040; }))
        << title.toStdString();
}

TEST_F(WizardTest, ControlsStandWhereTheLayoutPutsThem) {
    TVerUpMain w(host());
    w.show();
    EXPECT_EQ(w.size(), QSize(337, 233));
    // Minimum and maximum equal the size, so the window can't be resized.
    EXPECT_EQ(w.minimumSize(), QSize(337, 233));
    EXPECT_EQ(w.maximumSize(), QSize(337, 233));
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w.windowTitle(), u8("Quelvaneアップデータ"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QSize outer = w.frameGeometry().size();
    // The window is centred with its frame included, and odd differences are halved downwards as
    // integers.
    EXPECT_EQ(w.frameGeometry().topLeft(),
              QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));

    struct Place {
        QWidget* control;
        QRect rect;
        const char* text;  // nullptr: not checked
    };
    // Positions are relative to the parent, so controls of different pages may share the same
    // place. Pictures, edit fields and the label filled in at run time have no fixed text to
    // check.
    const Place places[] = {
        {w.TitleImage, {1, 0, 335, 190}, nullptr},
        {w.VersionLabel, {8, 208, 193, 25}, "→Quelvane 3.1.1SJ"},
        {w.CancelButton1, {176, 200, 75, 25}, "キャンセル"},
        {w.NextButton1, {256, 200, 73, 25}, "次へ"},
        {w.TopImage1, {3, 4, 331, 24}, nullptr},
        {w.LegalLabel,
         {8, 32, 321, 33},
         "まずはじめに，以下の使用許諾契約書をよくお読みになり，同意されましたら「同意する」ボタン"
         "を押してください．"},
        {w.LegalText, {8, 64, 321, 129}, nullptr},
        {w.CancelButton2, {176, 200, 75, 25}, "キャンセル"},
        {w.NextButton2, {254, 200, 75, 25}, "同意する"},
        {w.TopImage3, {3, 4, 331, 24}, nullptr},
        {w.Step4Label2,
         {8, 72, 321, 65},
         "次にアップデートした後にご使用になる製品を選択してください．このアップデータではどちらの"
         "バージョンへのアップデートも可能ですが，PalmOS3.5以降のPalm Computing "
         "Platformでは3.5版，それ以外では3.x版のQuelvaneのみをご利用いただけます．"},
        {w.Step4Label3, {8, 144, 321, 17}, "これからご使用になるバージョン："},
        {w.CancelButton4, {176, 200, 75, 25}, "キャンセル"},
        {w.NextButton4, {254, 200, 75, 25}, "次へ"},
        {w.TopImage4, {3, 4, 331, 24}, nullptr},
        {w.Step5Label1,
         {8, 32, 321, 41},
         "それでは新バージョンのQuelvaneをハードディスクに保存します．下の「参照..."
         "」ボタンを押し，保存したい場所を指定しましたら「次へ」を押してください．"},
        {w.NewVersionLabel, {8, 104, 321, 17}, nullptr},
        {w.Step5Label3, {8, 136, 321, 17}, "Quelvane(新バージョン)の位置："},
        {w.NewPSEdit, {24, 152, 241, 20}, nullptr},
        {w.NewPSEditBtn, {264, 152, 49, 20}, "参照..."},
        {w.CancelButton5, {176, 200, 75, 25}, "キャンセル"},
        {w.NextButton5, {254, 200, 75, 25}, "次へ"},
        {w.TopImage5, {3, 4, 331, 24}, nullptr},
        {w.Step6Label1, {8, 32, 321, 17}, "おめでとうございます！"},
        {w.Step6Label2,
         {8, 56, 321, 33},
         "アップデートが完了しました．下の「インストール」ボタンを押すと自動的にPalmへのインストー"
         "ルを行います．"},
        {w.InstallButton, {176, 200, 75, 25}, "インストール"},
        {w.FinishButton, {254, 200, 75, 25}, "完了"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.control->objectName().toStdString());
        // Exact pixels: a moved or resized control has to be changed in this table as well.
        EXPECT_EQ(p.control->geometry(), p.rect);
        if (p.text) {
            if (auto* label = qobject_cast<QLabel*>(p.control)) {
                EXPECT_EQ(label->text(), u8(p.text));
                EXPECT_TRUE(label->wordWrap());
            } else if (auto* button = qobject_cast<QPushButton*>(p.control)) {
                EXPECT_EQ(button->text(), u8(p.text));
            }
        }
        // Two headings use 16 pixels and all the other controls in the table 12.
        const bool large = p.control == w.VersionLabel || p.control == w.Step6Label1;
        EXPECT_EQ(p.control->font().pixelSize(), large ? 16 : 12);
    }
    for (QLabel* bold : {w.VersionLabel, w.Step6Label1, w.NewVersionLabel})
        EXPECT_TRUE(bold->font().bold());
    EXPECT_TRUE(w.NewVersionLabel->font().underline());
    EXPECT_TRUE(w.NewVersionLabel->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(w.Step6Label1->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(w.LegalLabel->font().bold());
    // QFontInfo reports the font really used, while font().family() would only repeat the one
    // asked for. The check therefore fails where this font isn't installed.
    EXPECT_EQ(QFontInfo(w.LegalLabel->font()).family(), "IPAPGothic");

    EXPECT_TRUE(w.LegalText->isReadOnly());
    EXPECT_EQ(w.LegalText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QString licence = w.LegalText->toPlainText();
    EXPECT_GE(licence.count('\n'), 80);
    EXPECT_TRUE(licence.contains(u8("第11条")));
    EXPECT_FALSE(w.NewVersionCombo->isEditable());
    EXPECT_FALSE(w.windowIcon().isNull());

    // The pages as people see them, for a look by eye.
    const QString folder = QStringLiteral(UPDATER_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    int n = 1;
    // Choose a real version, so that the pictures show its name and not the prompt.
    w.NewVersionCombo->setCurrentIndex(1);
    for (QWidget* page : {w.Panel1, w.Panel2, w.Panel4, w.Panel5, w.Panel6}) {
        // ShowPage() switches directly, without the click on NextButton4 that normally fills in
        // this label.
        if (page == w.Panel5) w.NewVersionLabel->setText(w.NewVersionCombo->currentText());
        w.ShowPage(page);
        EXPECT_EQ(page->pos(), QPoint(0, 0));
        // The number counts the pages shown, not the panels: the third picture is
        // "page-3-Panel4.png".
        EXPECT_TRUE(w.grab().save(
            folder + QStringLiteral("/page-%1-%2.png").arg(n++).arg(page->objectName())));
    }
    // The open version list, whose items are 12 pixels high.
    w.ShowPage(w.Panel4);
    w.NewVersionCombo->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    // Checked before the popup is used below, since there is none if the list failed to open.
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(
        w.NewVersionCombo->view()->visualRect(w.NewVersionCombo->model()->index(1, 0)).height(),
        12);
    EXPECT_TRUE(popup->grab().save(folder + QStringLiteral("/page-3-Panel4-list.png")));
    w.NewVersionCombo->hidePopup();
}

// The package beside the program wins; an installed program in bin/ falls
// back to the suite's shared data folder; with neither, the path beside the
// program is the one the message names.
TEST(PackageFile, BesideTheProgramElseInTheSharedDataFolder) {
    const fs::path root = fs::temp_directory_path() / ("updater-package-" + std::to_string(::getpid()));
    struct Case {
        bool beside;
        bool installed;
        const char* expected;
    };
    // The four combinations of the two places. The expected path is relative to root, where bin
    // and share are neighbours, and with both files present the one in bin is taken.
    for (const Case c : {Case{true, true, "bin/Quelvane.dat"}, Case{false, true, "share/palm-suite/Quelvane.dat"},
                         Case{true, false, "bin/Quelvane.dat"}, Case{false, false, "bin/Quelvane.dat"}}) {
        // Start each case from empty folders, or a package written for the case before would still
        // be found.
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "share" / "palm-suite");
        if (c.beside) writeFile(root / "bin" / "Quelvane.dat", stored("beside"));
        if (c.installed) writeFile(root / "share" / "palm-suite" / "Quelvane.dat", stored("installed"));
        // The function is given the program's folder, not the path of the program itself.
        EXPECT_EQ(packageFileFor(QString::fromStdString((root / "bin").string())),
                  QDir::toNativeSeparators(QString::fromStdString((root / c.expected).string())))
            << c.beside << c.installed;
    }
    fs::remove_all(root);
}

}  // namespace

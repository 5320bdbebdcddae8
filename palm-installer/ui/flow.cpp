/*
 * Drives a whole installer run on one thread, from the user scan to the last dialog. RunSteps
 * reads a header line from the configuration and offers it to the steps in turn until one opens a
 * dialog; the loop then waits in a local event loop until a button handler sets the advance or the
 * quit flag. Handlers only set flags and stop that loop, so a dialog is replaced after its own
 * click has been handled. Long work runs without the wait loop and reports through Reporter, which
 * updates the current dialog and pumps window events by hand.
 */
#include "flow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <array>
#include <iostream>
#include <utility>

#include "archive.h"
#include "command_line_options.h"
#include "config_text.h"

namespace installer::ui {

using namespace std::chrono_literals;

namespace {

// How long a dialog just shown may take to appear before it is painted anyway.
constexpr std::chrono::milliseconds kExposeWait = 500ms;

// For text in the system's own encoding, such as user names and progress messages. Text read from
// the configuration goes through configText instead, as its encoding may differ.
QString systemText(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The installer's long work reports here: the start-up dialog's status line,
// the copy dialog's text and progress bar, message boxes without owner.
class InstallerFlow::Reporter : public InstallReporter {
public:
    explicit Reporter(InstallerFlow& flow) : m_flow(flow) {}

    void showStatus(const std::string& text) override { m_flow.ShowStatus(text); }

    // Does the painting even when the copy dialog isn't open; only the label update is skipped
    // then.
    void setCopyText(const std::string& text) override {
        if (QLabel* label = copyControl<QLabel>(kCopyText)) label->setText(systemText(text));
        m_flow.PaintCurrentDialog();
    }

    void stepProgress() override {
        QProgressBar* bar = copyControl<QProgressBar>(kProgressBar);
        if (!bar) return;
        // With several target users the steps outnumber the range (the number
        // of files); the bar then stays full.
        bar->setValue(std::min(bar->value() + 1, bar->maximum()));
    }

    void showMessage(const std::string& text, const std::string& caption) override {
        QMessageBox box(QMessageBox::NoIcon, systemText(caption), systemText(text), QMessageBox::Ok);
        // Qt would otherwise guess the format, and a message that happens to contain tags would be
        // shown as rich text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    void pumpMessages() override { m_flow.PumpMessages(); }

    // Goes through the flow so that a pause function from the settings applies here too.
    void pause(std::chrono::milliseconds duration) override { m_flow.pause(duration); }

    // Calls the base class by name. Calling the virtual pause() here would lead back to
    // InstallerFlow::pause and, with no pause function set, recurse without end.
    void sleep(std::chrono::milliseconds duration) { InstallReporter::pause(duration); }

private:
    template <class T>
    T* copyControl(int id) const {
        InstallerDialog* dialog = m_flow.CurrentDialog.get();
        // The dialog's id is tested first because control ids repeat: 1054 and 1055 are text
        // fields in the files dialog.
        return dialog && dialog->resourceId() == kCopyDialog ? dialog->control<T>(id) : nullptr;
    }

    InstallerFlow& m_flow;
};

// The reporter keeps a reference to this flow, so it must not be used after the flow is gone. The
// executable's path is copied into State because the configuration is opened from there.
InstallerFlow::InstallerFlow(FlowSettings settings)
    : m_settings(std::move(settings)), m_reporter(std::make_unique<Reporter>(*this)) {
    State.OwnExecutable = m_settings.ownExecutable;
}

// Defined here, where Reporter is a complete type, as the unique_ptr member needs that to delete
// it.
InstallerFlow::~InstallerFlow() = default;

int InstallerFlow::run() {
    // The flow ends the program itself; a dialog going away must not.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (!ShowStartup()) return 0;

    const CommandLineOptions options = readCommandLine(m_settings.commandLine);
    // Fills State with what the command line names and may replace ConfigName, so it has to come
    // before the configuration is opened.
    copyOptionsIntoState(options, State, ConfigName, diagnostics());
    if (options.stripPath) StripArchive(*options.stripPath);
    if (options.append) AppendArchiveEntry(options.append->executablePath, options.append->inputPath, *m_reporter);
    // A build command ends the run after its work: no configuration is opened and no step runs.
    if (options.hasBuildCommand()) StopFlag = true;

    if (!StopFlag) {
        // The steps rely on this check: the copy step takes an entry of UserTable by index and
        // would throw on an empty table.
        if (State.UserTable.empty()) {
            m_reporter->showMessage("No valid Palm users found on this PC", "Install Error");
            StopFlag = true;
        } else {
            Config = OpenConfiguration(ConfigName, State.OwnExecutable);
            // Detected once, before a step reads anything, so that every text of the run is
            // decoded alike. The read position is restored, and the first step still sees the
            // first line.
            if (Config) m_configEncoding = detectConfigEncoding(*Config);
            // A missing configuration is no error as long as there are files to install already;
            // the licence, file and readme texts are then simply absent.
            if (!Config && State.Files.entries.empty()) {
                m_reporter->showMessage("No valid configuration file or install files found", "Install Error");
                StopFlag = true;
            }
        }
    }
    if (!StopFlag) RunSteps();

    CurrentDialog.reset();
    Config.reset();
    return 0;
}

// The start-up dialog stays in CurrentDialog after the return, so it remains on the screen until
// RunSteps or the end of run() removes it.
bool InstallerFlow::ShowStartup() {
    // Without a close box handler: closing it has no effect while the scan runs.
    CurrentDialog = makeDialog(kStartupDialog);
    if (!CurrentDialog) return false;
    CurrentDialog->show();
    FindPalmUsers(State, *m_reporter);
    ShowStatus("Done");
    pause(2000ms);
    return true;
}

void InstallerFlow::PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A quit posted while events are pumped by hand, outside a wait, is dropped here. Kept, it
    // would end the program at the next waitForCommand without the user having answered that
    // dialog.
    m_quitPosted = false;
}

void InstallerFlow::ShowStatus(const std::string& text) {
    // Id 1048 is the status line only in the start-up dialog; in the files dialog it is a check
    // box.
    if (CurrentDialog && CurrentDialog->resourceId() == kStartupDialog) {
        if (auto* status = CurrentDialog->control<QLabel>(kStatusLine)) status->setText(systemText(text));
    }
    PaintCurrentDialog();
}

void InstallerFlow::PaintCurrentDialog() {
    PumpMessages();
    InstallerDialog* dialog = CurrentDialog.get();
    if (!dialog || !dialog->isVisible()) return;
    // A window just shown can be painted only once the window system has
    // mapped it, which may take a few round trips.
    QWindow* window = dialog->windowHandle();
    QElapsedTimer waited;
    waited.start();
    // Gives up after 500 ms, so a window system that never exposes the window, for example because
    // it is covered or minimized, can't hang the installer.
    while (window && !window->isExposed() && waited.elapsed() < kExposeWait.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // Painted now, not when the event loop next runs: a pause follows.
    dialog->repaint();
    PumpMessages();
}

void InstallerFlow::RunSteps() {
    for (;;) {
        // Cleared before the next dialog opens, since waitForCommand returns at once while it is
        // still set.
        AdvanceRequested = false;
        CurrentDialog.reset();
        // Steps 0 to 3 start from a header line. The readme step gets none: its header was already
        // read as the copy step's line, and reading another would swallow the first line of the
        // readme.
        std::string line = Step < 4 ? StepLine(Config ? &*Config : nullptr) : std::string();

        // Run steps until one shows a dialog and waits; a skipped step passes
        // the same line on to the next one.
        StepOutcome outcome = StepOutcome::Skipped;
        while (outcome == StepOutcome::Skipped) {
            // Step is raised before the step runs, so the next round continues with its successor.
            // With a configuration that starts at the files header, step 0 skips, step 1 gets the
            // same line and waits, and Step is then 2.
            switch (Step++) {
                case 0: outcome = licenseStep(line); break;
                case 1: outcome = filesStep(line); break;
                case 2: outcome = userStep(line); break;
                case 3: outcome = copyStep(line); break;
                case 4: outcome = readmeStep(); break;
                default:
                    // The quit flag is already set when waitForCommand is reached, so it returns
                    // at once and the loop ends.
                    postQuit();
                    outcome = StepOutcome::Waits;
                    break;
            }
        }
        if (outcome == StepOutcome::Ends) return;

        waitForCommand();
        if (m_quitPosted) return;
    }
}

InstallerFlow::StepOutcome InstallerFlow::licenseStep(const std::string& line) {
    if (!isHeader(line, kLicenseHeader)) return StepOutcome::Skipped;
    InstallerDialog* dialog = openWaitingDialog(kLicenseDialog, [this](int id) {
        if (id == kButton1011) requestAdvance();
        else postQuit();
    });
    if (!dialog) return StepOutcome::Skipped;
    // Reads the licence from just after its header, which leaves the configuration at what follows
    // for the next round's StepLine.
    appendText(dialog->control(kTextBox), configText(ReadTextBlock(*Config)));
    dialog->show();
    return StepOutcome::Waits;
}

// Takes the line by reference because it may replace it: when the configuration lists nothing to
// show, the files header is used up, and the user step would otherwise be tested against it.
InstallerFlow::StepOutcome InstallerFlow::filesStep(std::string& line) {
    if (!isHeader(line, kFilesHeader)) return StepOutcome::Skipped;
    InstallerDialog* dialog = openWaitingDialog(kFilesDialog, [this](int id) {
        if (id != kButton1011) {
            postQuit();
            return;
        }
        // An entry stays false for a row that shows a text or nothing, as its hidden check box is
        // never checked.
        std::array<bool, kMaxFiles> checked{};
        for (std::size_t k = 0; k < kMaxFiles; ++k) {
            const auto* box = CurrentDialog->control<QCheckBox>(kFirstFileCheckBox + static_cast<int>(k));
            checked[k] = box && box->isChecked();
        }
        // The choice is stored before the advance is requested, because the next round destroys
        // the dialog that holds the check boxes.
        applyCheckBoxes(State.Files, checked);
        requestAdvance();
    });
    if (!dialog) return StepOutcome::Skipped;

    const FilesDialogContent content = ReadFileItems(*Config, State.Files);
    if (!content.showsAnyItem()) {
        // Nothing to choose: no dialog; the user step tests the next line.
        CurrentDialog.reset();
        line = StepLine(&*Config);
        return StepOutcome::Skipped;
    }
    for (std::size_t k = 0; k < kMaxFiles; ++k) {
        const FileItemView& item = content.items[k];
        const int offset = static_cast<int>(k);
        // An item that is neither a check box nor a text leaves both controls of its row hidden.
        if (item.field == ItemField::CheckBox) {
            auto* box = dialog->control<QCheckBox>(kFirstFileCheckBox + offset);
            box->setText(configText(item.caption));
            box->setChecked(item.checked);
            box->show();
        } else if (item.field == ItemField::Text) {
            auto* text = dialog->control<QLabel>(kFirstFileTextField + offset);
            text->setText(configText(item.caption));
            text->show();
        }
    }
    appendText(dialog->control(kFilesDescription), configText(content.description));
    dialog->show();
    return StepOutcome::Waits;
}

InstallerFlow::StepOutcome InstallerFlow::userStep(const std::string& line) {
    // Without a configuration there is no header to match, so the user is asked whenever the
    // command line named none.
    if (Config && !isHeader(line, kUserHeader)) return StepOutcome::Skipped;
    // Users named on the command line: straight on to the copying.
    if (!State.TargetUsers.empty()) return StepOutcome::Skipped;
    InstallerDialog* dialog = openWaitingDialog(kUserDialog, [this](int id) {
        if (id != kButton1011) {
            postQuit();
            return;
        }
        const auto* list = CurrentDialog->control<QListWidget>(kUserList);
        // Rows were added in UserTable order, so the row number is the index. Qt gives -1 when no
        // row is current, which falls back to the first user.
        SelectedUser = list && list->currentRow() > 0 ? static_cast<std::size_t>(list->currentRow()) : 0;
        requestAdvance();
    });
    if (!dialog) return StepOutcome::Skipped;
    auto* list = dialog->control<QListWidget>(kUserList);
    for (const PalmUser& user : State.UserTable) list->addItem(systemText(user.UserName));
    list->setCurrentRow(0);
    dialog->show();
    return StepOutcome::Waits;
}

// Never skipped, whatever the line holds; the line matters only at the end, to decide whether a
// readme can be offered.
InstallerFlow::StepOutcome InstallerFlow::copyStep(const std::string& line) {
    // SelectedUser is still 0 when the user step was skipped, so the first user found is then the
    // target.
    if (State.TargetUsers.empty()) State.addTargetUser(State.UserTable.at(SelectedUser).UserName);

    // Its close box has no effect while the files are copied.
    CurrentDialog = makeDialog(kCopyDialog);
    if (!CurrentDialog) {
        reportDialogFailure(kCopyDialog);
        return StepOutcome::Ends;
    }
    if (auto* bar = CurrentDialog->control<QProgressBar>(kProgressBar)) {
        // An empty range would make Qt's bar a busy indicator; the bar then
        // just stays empty, as no step is made.
        const int files = static_cast<int>(State.Files.entries.size());
        bar->setRange(0, files > 0 ? files : 1);
        bar->setValue(0);
    }
    CurrentDialog->show();
    // Returns only when the copying is over. Meanwhile the window stays alive through the
    // reporter's calls to PumpMessages.
    if (!InstallForUsers(State, *m_reporter)) StopFlag = true;
    CurrentDialog.reset();
    if (StopFlag) return StepOutcome::Ends;

    InstallerDialog* dialog = openWaitingDialog(kCompletionDialog, [this](int id) {
        // The roles are swapped compared with the other dialogs: the default button, Close, ends
        // the program, and View Readme is the one that goes on.
        if (id == kButton1012) requestAdvance();
        else postQuit();
    });
    if (!dialog) {
        reportDialogFailure(kCompletionDialog);
        return StepOutcome::Ends;
    }
    if (isHeader(line, kReadmeHeader)) dialog->control(kButton1012)->show();
    dialog->show();
    return StepOutcome::Waits;
}

// Reached only through View Readme, which is shown when the readme header was the last line read,
// so the text starts at the current position.
InstallerFlow::StepOutcome InstallerFlow::readmeStep() {
    // Close leads to the last step, which ends the program.
    InstallerDialog* dialog = openWaitingDialog(kReadmeDialog, [this](int) { requestAdvance(); });
    if (!dialog) {
        reportDialogFailure(kReadmeDialog);
        return StepOutcome::Ends;
    }
    if (Config) appendText(dialog->control(kTextBox), configText(ReadTextBlock(*Config)));
    dialog->show();
    return StepOutcome::Waits;
}

std::unique_ptr<InstallerDialog> InstallerFlow::makeDialog(int id) {
    return m_settings.createDialog ? m_settings.createDialog(id) : InstallerDialog::create(id);
}

// The previous dialog is destroyed by the assignment, after the new one has been built. The
// returned pointer is borrowed from CurrentDialog and dies with the next assignment or reset.
// Handlers can be attached after creation because no event is dispatched in between.
InstallerDialog* InstallerFlow::openWaitingDialog(int id, std::function<void(int)> command) {
    CurrentDialog = makeDialog(id);
    if (!CurrentDialog) return nullptr;
    CurrentDialog->onCommand = std::move(command);
    CurrentDialog->onCloseBox = [this] { postQuit(); };
    return CurrentDialog.get();
}

// Runs inside the click handler of the current dialog, so it must not destroy that dialog; it only
// lets waitForCommand return.
void InstallerFlow::requestAdvance() {
    AdvanceRequested = true;
    if (m_waitLoop) m_waitLoop->quit();
}

void InstallerFlow::postQuit() {
    m_quitPosted = true;
    if (m_waitLoop) m_waitLoop->quit();
}

void InstallerFlow::waitForCommand() {
    // A request made before the loop starts finds no loop to stop, so the flags are tested first;
    // otherwise exec() would wait for a second click.
    if (AdvanceRequested || m_quitPosted) return;
    QEventLoop loop;
    m_waitLoop = &loop;
    loop.exec();
    // The loop is local, so the pointer must not outlive it. With it null, later requests just set
    // their flag.
    m_waitLoop = nullptr;
}

void InstallerFlow::pause(std::chrono::milliseconds duration) {
    // The fallback is the reporter's sleep, not its pause, which would call back into this method.
    if (m_settings.pause) m_settings.pause(duration);
    else m_reporter->sleep(duration);
}

QString InstallerFlow::configText(const std::string& bytes) const {
    return decodeConfigText(bytes, m_configEncoding);
}

void InstallerFlow::reportDialogFailure(int id) {
    m_reporter->showMessage("Cannot create the installer's dialog " + std::to_string(id), "Install Error");
}

std::ostream& InstallerFlow::diagnostics() {
    return m_settings.diagnostics ? *m_settings.diagnostics : std::cerr;
}

}  // namespace installer::ui

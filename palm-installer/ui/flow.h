#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "config_text.h"
#include "install_config.h"
#include "install_reporter.h"
#include "installer_dialog.h"
#include "palm_users.h"

class QEventLoop;

namespace installer::ui {

// What one run of the installer is given.
struct FlowSettings {
    // The whole command line, program path included (platform::commandLine).
    std::string commandLine;
    // The installer's own executable, which carries the package; empty when
    // its path can't be had.
    std::optional<std::string> ownExecutable;
    // How the installer waits where it lets the user read a text. Empty: it
    // sleeps on its thread, blocking the window meanwhile.
    std::function<void(std::chrono::milliseconds)> pause;
    // Builds a dialog from its resource; InstallerDialog::create when empty.
    // May return nullptr when the dialog can't be created.
    std::function<std::unique_ptr<InstallerDialog>(int id)> createDialog;
    // Where lines about cut command-line options go; standard error when null.
    std::ostream* diagnostics = nullptr;
};

// The installer program: the start-up dialog and user scan, the command line,
// then the chain of steps licence, files, user, copy with completion, readme,
// each a modeless dialog that waits on the flow's own event loop. Runs on the
// thread of the QApplication, which must exist.
class InstallerFlow {
public:
    explicit InstallerFlow(FlowSettings settings);
    ~InstallerFlow();
    InstallerFlow(const InstallerFlow&) = delete;
    InstallerFlow& operator=(const InstallerFlow&) = delete;

    // Runs the whole program and returns its exit code, which is always 0.
    int run();

    // The operations of the run, in the order run() calls them.

    // Shows the start-up dialog and finds the Palm Desktop users. Returns
    // false, showing nothing, when the dialog can't be created.
    bool ShowStartup();
    // Takes and dispatches every pending window event, once. A quit that was
    // asked for meanwhile is consumed without effect.
    void PumpMessages();
    // Sets the start-up dialog's status line, then PaintCurrentDialog.
    void ShowStatus(const std::string& text);
    // PumpMessages, then paints the current dialog on the screen at once (once
    // the window system shows a window just opened), so that it shows its
    // texts through the pause that follows them.
    void PaintCurrentDialog();
    // The step loop; returns when the program is to end.
    void RunSteps();

    // The flow's state; its meaning holds between the operations above.
    int Step = 0;                   // the next step, 0 to 5
    bool AdvanceRequested = false;  // set by a dialog's forward button
    bool StopFlag = false;          // an error or a build command ends the run
    std::unique_ptr<InstallerDialog> CurrentDialog;  // the one dialog that exists
    std::size_t SelectedUser = 0;   // index in UserTable chosen in the user dialog
    std::string ConfigName = "Install.ini";
    InstallerState State;
    std::optional<ConfigStream> Config;

private:
    class Reporter;
    enum class StepOutcome { Skipped, Waits, Ends };

    std::unique_ptr<InstallerDialog> makeDialog(int id);
    // Makes CurrentDialog whose buttons ask for advance or quit as `command`
    // says; the close box quits. Nothing when the dialog can't be created.
    InstallerDialog* openWaitingDialog(int id, std::function<void(int)> command);
    void requestAdvance();
    void postQuit();
    void waitForCommand();
    void pause(std::chrono::milliseconds duration);
    void reportDialogFailure(int id);
    // The dialog text of bytes read from the configuration.
    QString configText(const std::string& bytes) const;
    std::ostream& diagnostics();

    StepOutcome licenseStep(const std::string& line);
    StepOutcome filesStep(std::string& line);
    StepOutcome userStep(const std::string& line);
    StepOutcome copyStep(const std::string& line);
    StepOutcome readmeStep();

    FlowSettings m_settings;
    std::unique_ptr<Reporter> m_reporter;
    QEventLoop* m_waitLoop = nullptr;  // the loop of the current wait, if any
    bool m_quitPosted = false;
    ConfigEncoding m_configEncoding = ConfigEncoding::Utf8;
};

}  // namespace installer::ui

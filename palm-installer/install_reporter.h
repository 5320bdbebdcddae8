#pragma once

#include <chrono>
#include <string>

namespace installer {

// What the installer's long work (the user scan, the copying, the package
// commands) shows while it runs. The program implements it with its dialogs;
// tests implement it with a recorder. All calls come from the one thread that
// runs the installer.
class InstallReporter {
public:
    virtual ~InstallReporter() = default;

    // Sets the start-up dialog's status line, then lets pending window
    // messages run.
    virtual void showStatus(const std::string& text) = 0;

    // Sets the copy dialog's text.
    virtual void setCopyText(const std::string& text) = 0;

    // Advances the copy dialog's progress bar by one step.
    virtual void stepProgress() = 0;

    // Shows a message box without owner window, with an OK button, and
    // returns when the user has closed it.
    virtual void showMessage(const std::string& text, const std::string& caption) = 0;

    // Takes and dispatches every pending window message, once.
    virtual void pumpMessages() = 0;

    // Waits, so that the user can read what is shown. Sleeps on this thread
    // unless overridden (a recorder notes the wait and goes on at once).
    virtual void pause(std::chrono::milliseconds duration);
};

}  // namespace installer

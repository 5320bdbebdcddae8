#pragma once

// The updater's wizard: one fixed-size window whose five pages lead from the
// title through the licence and the choice of a version to the written file.

#include <QWidget>

#include <functional>
#include <memory>

#include "pMain.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTranslator;

// What the wizard asks of its surroundings. The program uses the real ones
// (defaultUpdaterHost); tests put in their own.
struct UpdaterHost {
    // The package file to read.
    QString packageFile;
    // The current user's desktop folder, without a trailing separator; empty when unknown.
    std::function<QString()> desktopFolder;
    // Asks the desktop to open `file`; `window` is the wizard. The result is not used.
    std::function<void(QWidget* window, const QString& file)> shellOpen;
};

// The update package of a program in `programFolder`: "Quelvane.dat" beside
// the program; when none lies there, the one installed with the suite in
// ../share/palm-suite/ (the program in bin/). When neither exists, the path
// beside the program, which the wizard's message then names.
QString packageFileFor(const QString& programFolder);

// The package of the running executable (packageFileFor), the platform's
// desktop folder and open action. Needs a QCoreApplication.
UpdaterHost defaultUpdaterHost();

class TVerUpMain : public QWidget {
    Q_OBJECT

  public:
    // Builds the window and runs FormCreate, which reads the package. When
    // reading fails, the message has been shown and programEnded() emitted
    // before the constructor returns (hasEnded() is then true).
    explicit TVerUpMain(UpdaterHost host, QWidget* parent = nullptr);
    ~TVerUpMain() override;

    // Hides every page and shows `panel` at the top left of the client area.
    void ShowPage(QWidget* panel);

    // The current user's desktop folder as read at start-up.
    const QString& DesktopDir() const { return m_desktopDir; }
    // True once the chosen version has been written.
    bool Completed() const { return m_completed; }
    // Index into OutputList of the version chosen on the version page.
    int SelectedIndex() const { return m_selectedIndex; }
    const pMain::PackageLists& lists() const { return m_lists; }
    // True once the program has been told to end.
    bool hasEnded() const { return m_ended; }

    QWidget* Panel1 = nullptr;
    QLabel* TitleImage = nullptr;
    QLabel* VersionLabel = nullptr;
    QPushButton* CancelButton1 = nullptr;
    QPushButton* NextButton1 = nullptr;

    QWidget* Panel2 = nullptr;
    QLabel* TopImage1 = nullptr;
    QLabel* LegalLabel = nullptr;
    QPlainTextEdit* LegalText = nullptr;
    QPushButton* CancelButton2 = nullptr;
    QPushButton* NextButton2 = nullptr;

    QWidget* Panel4 = nullptr;
    QLabel* TopImage3 = nullptr;
    QLabel* Step4Label2 = nullptr;
    QLabel* Step4Label3 = nullptr;
    QComboBox* NewVersionCombo = nullptr;
    QPushButton* CancelButton4 = nullptr;
    QPushButton* NextButton4 = nullptr;

    QWidget* Panel5 = nullptr;
    QLabel* TopImage4 = nullptr;
    QLabel* Step5Label1 = nullptr;
    QLabel* NewVersionLabel = nullptr;
    QLabel* Step5Label3 = nullptr;
    QLineEdit* NewPSEdit = nullptr;
    QPushButton* NewPSEditBtn = nullptr;
    QPushButton* CancelButton5 = nullptr;
    QPushButton* NextButton5 = nullptr;

    QWidget* Panel6 = nullptr;
    QLabel* TopImage5 = nullptr;
    QLabel* Step6Label1 = nullptr;
    QLabel* Step6Label2 = nullptr;
    QPushButton* InstallButton = nullptr;
    QPushButton* FinishButton = nullptr;

    // The save dialog of the destination page; owned by the window.
    QFileDialog* SaveDialog1 = nullptr;

  signals:
    // The program is to end now with exit code 0.
    void programEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
    void LoadPackage();
    bool FormCloseQuery();
    void NextButton1Click();
    void NextButton2Click();
    void NextButton4Click();
    void NextButton5Click();
    void CancelButtonClick();
    void NewPSEditBtnClick();
    void InstallButtonClick();
    void FinishButtonClick();

    void buildPages();
    // Sizes the version list so that every item it offers fits.
    void fitVersionCombo();
    void centreOnScreen();
    // Shows a warning box; with `withCancel` it has OK and Cancel. True for OK.
    bool warn(const QString& text, bool withCancel = false);
    void endProgram();
    // Runs SaveDialog1 until it gives a usable name or is cancelled.
    QString runSaveDialog();
    QString selectedSaveName() const;

    UpdaterHost m_host;
    pMain::PackageLists m_lists;
    QString m_desktopDir;
    bool m_completed = false;
    int m_selectedIndex = 0;
    bool m_ended = false;
    bool m_centredWithFrame = false;
};

// The extension of `path`: from the last "." behind the last folder separator
// ("\\", ":" and the platform's own), dot included; empty when there is none.
QString pathExtension(const QString& path);
// The folder part of `path`: everything up to and including the last folder
// separator; empty when there is none.
QString pathFolder(const QString& path);
// A save name from the package reduced to a bare file name, so that it can
// only name a file in the chosen folder; "Quelvane.prc" when nothing is left.
QString bareSaveName(const QString& saveName);
// Package text (Shift-JIS bytes) as a string.
QString packageText(const std::string& bytes);
// Qt's own Japanese texts (qtbase_ja from Qt's translations folder),
// installed in the application so that the standard dialogs (the save
// dialog, its buttons and questions) speak Japanese like the wizard. Load
// before the wizard is built; the texts stay while the result lives. Null when
// they are not installed.
std::unique_ptr<QTranslator> loadJapaneseQtTranslations();
// The font of the wizard's controls: "ＭＳ Ｐゴシック", 12 pixels, falling back
// to the installed Japanese Gothic faces.
QFont wizardFont();

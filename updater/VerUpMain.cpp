/*
 * Shows the update wizard: a window of fixed size whose pages are panels on top of each other, one
 * visible at a time. The constructor builds the widgets, then FormCreate sets the start values and
 * loads the package, whose offered versions fill the combo box. The page buttons lead through
 * licence, version and destination; the choice is kept as an index into m_lists, and the
 * destination in the path field. NextButton5Click writes the chosen payload there. m_completed
 * then lets the window close without a question, and m_ended marks that the end has been announced
 * through programEnded.
 */
#include "VerUpMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTranslator>

#include <algorithm>

#include "platform/desktop.h"

namespace {

const char* const kQuitQuestion = "アップデートは完了していません．本当に終了してよろしいですか？";
const char* const kChooseVersion = "更新するバージョンを指定してください";
const char* const kWrongExtension = "拡張子は.prcにしてください";
const char* const kWriteFailed = "ファイルの書き込みに失敗しました";
// Used as the first suggestion in the path field, and by bareSaveName when a package gives no
// usable name.
const char* const kDefaultSaveName = "Quelvane.prc";

// The literals in this file are UTF-8, so Japanese text goes through here rather than through a
// Latin-1 conversion.
QString tr8(const char* text) {
    return QString::fromUtf8(text);
}

// Items of the version list are 12 pixels high.
class FixedHeightDelegate : public QStyledItemDelegate {
  public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), m_height(height) {}
    // Keeps the width the style works out for the text and replaces the height alone, so long
    // names still count in full when the combo box is measured.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

  private:
    int m_height;
};

// The panels share one rectangle and cover each other; which of them is seen is up to ShowPage.
// The parent owns the panel, as the panels own what is put on them.
QWidget* makePanel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(0, 0, 337, 233);
    return panel;
}

QLabel* makeLabel(QWidget* panel, const char* name, QRect place, const QString& text) {
    auto* label = new QLabel(text, panel);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(false);
    return label;
}

QLabel* makePicture(QWidget* panel, const char* name, QPoint at, const QString& resource) {
    auto* picture = new QLabel(panel);
    picture->setObjectName(QString::fromLatin1(name));
    // The label takes its size from the image. A resource that can't be loaded gives an empty
    // pixmap and so a label of 0 x 0 pixels, with no error.
    const QPixmap image(resource);
    picture->setPixmap(image);
    picture->setGeometry(QRect(at, image.size()));
    return picture;
}

QPushButton* makeButton(QWidget* panel, const char* name, QRect place, const char* text) {
    auto* button = new QPushButton(tr8(text), panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

void makeBlackBold(QLabel* label, int pixels, bool underline = false) {
    QFont font = label->font();
    font.setBold(true);
    // A size of 0 means that the label keeps the size it inherited, as for NewVersionLabel.
    if (pixels > 0) font.setPixelSize(pixels);
    font.setUnderline(underline);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
}

// The backslash and the colon count on all systems, and QDir::separator adds the slash where that
// is the native one.
QString separators() {
    return QStringLiteral("\\:") + QDir::separator();
}

// Returns the index of the last separator, or -1 if there is none. The callers rely on -1:
// pathFolder adds 1 and gets an empty folder, and pathExtension can compare it with the place of a
// dot.
qsizetype lastSeparator(const QString& path) {
    const QString seps = separators();
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (seps.contains(path[i])) return i;
    return -1;
}

}  // namespace

// Returns the extension with its dot. A dot counts only after the last separator: "dir.x\file" has
// its dot at 3 and the separator at 5, so the result is empty, while "dir\a.prc" gives ".prc".
// With neither dot nor separator both are -1, which also gives an empty string.
QString pathExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > lastSeparator(path) ? path.mid(dot) : QString();
}

// The separator stays on the result, so that "C:\dir\a.prc" gives "C:\dir\" and a drive root
// remains a root. A bare file name gives an empty string.
QString pathFolder(const QString& path) {
    return path.left(lastSeparator(path) + 1);
}

// The save name comes from the package, so its folder part is dropped and the file lands in the
// folder the wizard chose: "x\..\a.prc" becomes "a.prc". Slash, backslash and colon count here on
// each system, unlike in lastSeparator. What is left empty, or names a folder as "." and ".." do,
// becomes the default name.
QString bareSaveName(const QString& saveName) {
    qsizetype cut = -1;
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = std::max(cut, saveName.lastIndexOf(c));
    // With no separator cut is still -1, and mid(0) keeps the whole name.
    const QString name = saveName.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return tr8(kDefaultSaveName);
    return name;
}

// Takes bytes as they stand in the package's Shift-JIS fields. The names need this step before
// they are shown or used in a path.
QString packageText(const std::string& bytes) {
    QStringDecoder decoder("windows-31j");
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QFont wizardFont() {
    const QString family = tr8("ＭＳ Ｐゴシック");
    // Where the Windows face is missing, its proportional IPA counterpart stands in.
    QFont::insertSubstitutions(family, {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                        QStringLiteral("IPAGothic")});
    QFont font(family);
    // The pages are laid out in fixed pixels, so the font is sized in pixels as well; a point size
    // would grow with the screen's resolution and run out of its labels.
    font.setPixelSize(12);
    return font;
}

std::unique_ptr<QTranslator> loadJapaneseQtTranslations() {
    auto translator = std::make_unique<QTranslator>();
    // Installing doesn't hand over ownership: the caller has to keep the returned pointer for as
    // long as the translations are needed, since destroying a translator removes it. A null result
    // means that Qt's own texts stay untranslated.
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

// A package beside the program wins over the one in the shared folder. If neither exists, the path
// beside the program is returned all the same, and reading it fails later in LoadPackage with a
// message to the user.
QString packageFileFor(const QString& programFolder) {
    const QString name = QString::fromLatin1(pMain::kPackageFileName);
    const QDir folder(programFolder);
    const QString beside = folder.filePath(name);
    const QString installed = folder.filePath(QStringLiteral("../share/palm-suite/") + name);
    const QString chosen = !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
    return QDir::toNativeSeparators(QDir::cleanPath(chosen));
}

UpdaterHost defaultUpdaterHost() {
    UpdaterHost host;
    // applicationDirPath needs the application object, so this is to be called after that has been
    // made.
    host.packageFile = packageFileFor(QCoreApplication::applicationDirPath());
    host.desktopFolder = [] { return QString::fromLocal8Bit(platform::desktopFolder()); };
    // Asking for winId makes Qt create the native window if there isn't one yet.
    host.shellOpen = [](QWidget* window, const QString& file) {
        // The wizard reports nothing when the desktop can't open the file.
        (void)platform::shellOpen(static_cast<std::uintptr_t>(window->winId()),
                                  QFile::encodeName(file).toStdString());
    };
    return host;
}

TVerUpMain::TVerUpMain(UpdaterHost host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_host(std::move(host)) {
    setObjectName(QStringLiteral("VerUpMain"));
    setWindowTitle(tr8("Quelvaneアップデータ"));
    setWindowIcon(QIcon(QStringLiteral(":/updater/icon.png")));
    setFont(wizardFont());
    setAutoFillBackground(true);
    QPalette face = palette();
    // The page background takes the colour of buttons, in the manner of a dialog, instead of the
    // palette's window colour.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // The widgets must exist before FormCreate, which fills the path field and the combo box and
    // measures Panel1. FormCreate can already end the program if the package can't be read; that
    // happens inside the constructor, before a caller can have connected to programEnded.
    buildPages();
    FormCreate();
}

TVerUpMain::~TVerUpMain() = default;

// Makes the pages in the order in which they are walked through, then the shared save dialog, and
// connects the buttons last, when all of them exist. The widgets belong to their panels and the
// panels to the window, so nothing is deleted by hand.
void TVerUpMain::buildPages() {
    const QString header = QStringLiteral(":/updater/header-%1.png");

    Panel1 = makePanel(this, "Panel1");
    TitleImage = makePicture(Panel1, "TitleImage", {1, 0}, QStringLiteral(":/updater/title.png"));
    VersionLabel = makeLabel(Panel1, "VersionLabel", {8, 208, 193, 25}, tr8("→Quelvane 3.1.1SJ"));
    makeBlackBold(VersionLabel, 16);
    CancelButton1 = makeButton(Panel1, "CancelButton1", {176, 200, 75, 25}, "キャンセル");
    NextButton1 = makeButton(Panel1, "NextButton1", {256, 200, 73, 25}, "次へ");

    Panel2 = makePanel(this, "Panel2");
    TopImage1 = makePicture(Panel2, "TopImage1", {3, 4}, header.arg(QStringLiteral("licence")));
    LegalLabel = makeLabel(
        Panel2, "LegalLabel", {8, 32, 321, 33},
        tr8("まずはじめに，以下の使用許諾契約書をよくお読みになり，同意されましたら「同意する」"
            "ボタンを押してください．"));
    LegalText = new QPlainTextEdit(Panel2);
    LegalText->setObjectName(QStringLiteral("LegalText"));
    LegalText->setGeometry(8, 64, 321, 129);
    LegalText->setReadOnly(true);
    LegalText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LegalText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LegalText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    {
        // The block closes the resource file as soon as it has been read. If it can't be opened
        // the text box stays empty and the wizard goes on.
        QFile licence(QStringLiteral(":/updater/licence.txt"));
        if (licence.open(QIODevice::ReadOnly))
            LegalText->setPlainText(QString::fromUtf8(licence.readAll()));
    }
    CancelButton2 = makeButton(Panel2, "CancelButton2", {176, 200, 75, 25}, "キャンセル");
    NextButton2 = makeButton(Panel2, "NextButton2", {254, 200, 75, 25}, "同意する");

    Panel4 = makePanel(this, "Panel4");
    TopImage3 = makePicture(Panel4, "TopImage3", {3, 4}, header.arg(QStringLiteral("version")));
    Step4Label2 = makeLabel(
        Panel4, "Step4Label2", {8, 72, 321, 65},
        tr8("次にアップデートした後にご使用になる製品を選択してください．このアップデータではど"
            "ちらのバージョンへのアップデートも可能ですが，PalmOS3.5以降のPalm Computing "
            "Platformでは3.5版，それ以外では3.x版のQuelvaneのみをご利用いただけます．"));
    Step4Label3 = makeLabel(Panel4, "Step4Label3", {8, 144, 321, 17},
                            tr8("これからご使用になるバージョン："));
    NewVersionCombo = new QComboBox(Panel4);
    NewVersionCombo->setObjectName(QStringLiteral("NewVersionCombo"));
    NewVersionCombo->setGeometry(48, 160, 233, 20);
    NewVersionCombo->setEditable(false);
    // The combo box doesn't take ownership of a delegate, so it is made its parent to have it
    // deleted along with the box.
    NewVersionCombo->setItemDelegate(new FixedHeightDelegate(12, NewVersionCombo));
    // The prompt must stay the first item: NextButton4Click takes index 0 as "nothing chosen" and
    // subtracts 1 from the others.
    NewVersionCombo->addItem(tr8("-- 製品を選択してください --"));
    CancelButton4 = makeButton(Panel4, "CancelButton4", {176, 200, 75, 25}, "キャンセル");
    NextButton4 = makeButton(Panel4, "NextButton4", {254, 200, 75, 25}, "次へ");

    Panel5 = makePanel(this, "Panel5");
    TopImage4 = makePicture(Panel5, "TopImage4", {3, 4}, header.arg(QStringLiteral("destination")));
    Step5Label1 = makeLabel(
        Panel5, "Step5Label1", {8, 32, 321, 41},
        tr8("それでは新バージョンのQuelvaneをハードディスクに保存します．下の「参照...」ボタン"
            "を押し，保存したい場所を指定しましたら「次へ」を押してください．"));
    NewVersionLabel = makeLabel(Panel5, "NewVersionLabel", {8, 104, 321, 17}, QString());
    // Replaces the left alignment that makeLabel gives to its labels.
    NewVersionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    makeBlackBold(NewVersionLabel, 0, true);
    Step5Label3 =
        makeLabel(Panel5, "Step5Label3", {8, 136, 321, 17}, tr8("Quelvane(新バージョン)の位置："));
    NewPSEdit = new QLineEdit(Panel5);
    NewPSEdit->setObjectName(QStringLiteral("NewPSEdit"));
    NewPSEdit->setGeometry(24, 152, 241, 20);
    NewPSEditBtn = makeButton(Panel5, "NewPSEditBtn", {264, 152, 49, 20}, "参照...");
    CancelButton5 = makeButton(Panel5, "CancelButton5", {176, 200, 75, 25}, "キャンセル");
    NextButton5 = makeButton(Panel5, "NextButton5", {254, 200, 75, 25}, "次へ");

    Panel6 = makePanel(this, "Panel6");
    TopImage5 = makePicture(Panel6, "TopImage5", {3, 4}, header.arg(QStringLiteral("done")));
    Step6Label1 = makeLabel(Panel6, "Step6Label1", {8, 32, 321, 17}, tr8("おめでとうございます！"));
    Step6Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    makeBlackBold(Step6Label1, 16);
    Step6Label2 = makeLabel(
        Panel6, "Step6Label2", {8, 56, 321, 33},
        tr8("アップデートが完了しました．下の「インストール」ボタンを押すと自動的にPalmへの"
            "インストールを行います．"));
    InstallButton = makeButton(Panel6, "InstallButton", {176, 200, 75, 25}, "インストール");
    FinishButton = makeButton(Panel6, "FinishButton", {254, 200, 75, 25}, "完了");

    // One dialog serves all uses of the browse button; NewPSEditBtnClick sets its folder and file
    // name anew before it is opened.
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(QStringLiteral("prc"));
    // "All files" is "*", which also matches names without a dot on every system.
    SaveDialog1->setNameFilters({tr8("PRCファイル (*.prc)"), tr8("すべてのファイル (*)")});
    SaveDialog1->selectFile(QStringLiteral("Quelvane"));

    connect(NextButton1, &QPushButton::clicked, this, &TVerUpMain::NextButton1Click);
    connect(NextButton2, &QPushButton::clicked, this, &TVerUpMain::NextButton2Click);
    connect(NextButton4, &QPushButton::clicked, this, &TVerUpMain::NextButton4Click);
    connect(NextButton5, &QPushButton::clicked, this, &TVerUpMain::NextButton5Click);
    // The cancel buttons share one slot, which asks before it ends the program. The last page has
    // none, as the file is already saved by then.
    for (QPushButton* cancel : {CancelButton1, CancelButton2, CancelButton4, CancelButton5})
        connect(cancel, &QPushButton::clicked, this, &TVerUpMain::CancelButtonClick);
    connect(NewPSEditBtn, &QPushButton::clicked, this, &TVerUpMain::NewPSEditBtnClick);
    connect(InstallButton, &QPushButton::clicked, this, &TVerUpMain::InstallButtonClick);
    connect(FinishButton, &QPushButton::clicked, this, &TVerUpMain::FinishButtonClick);
}

// Puts the start values in place and loads the package before a page is shown. The path set here
// is provisional: NextButton4Click writes it again with the save name of the chosen version.
void TVerUpMain::FormCreate() {
    m_lists = {};
    // The callback may be unset; calling an empty std::function would throw.
    m_desktopDir = m_host.desktopFolder ? m_host.desktopFolder() : QString();
    NewPSEdit->setText(m_desktopDir + QDir::separator() + tr8(kDefaultSaveName));
    NewPSEditBtn->setFixedHeight(NewPSEdit->height());
    NewVersionCombo->setCurrentIndex(0);
    // The window takes the size of a panel, and with a fixed size the user can't pull it larger
    // than the pages.
    setFixedSize(Panel1->size());
    centreOnScreen();
    m_completed = false;
    LoadPackage();
    // LoadPackage has already told the user and closed the window, so no page is to be brought up.
    if (m_ended) return;
    ShowPage(Panel1);
}

// Reads the package once and keeps its lists for the life of the window. A package that can't be
// read ends the program after the message, since no page has anything to offer without it.
void TVerUpMain::LoadPackage() {
    pMain::PackageResult result =
        pMain::readPackage(QFile::encodeName(m_host.packageFile).toStdString());
    if (result.status != pMain::PackageStatus::Ok) {
        warn(tr8(pMain::packageMessage(result.status)));
        endProgram();
        return;
    }
    m_lists = std::move(result.lists);
    // Items are added in the order of OutputList behind the prompt, so item n belongs to entry n -
    // 1. Sorting or filtering the box would break that link.
    for (const pMain::TOutputData& offered : m_lists.OutputList)
        NewVersionCombo->addItem(packageText(offered.VersionName));
    // Comes after the items are in, because the size the box asks for depends on its contents.
    fitVersionCombo();
}

void TVerUpMain::fitVersionCombo() {
    // The designed 233 x 20 pixels clip a version name in the fonts installed
    // outside Windows: the box grows to what its longest item needs, on the
    // same centre line below its label and within the page's margins.
    const QRect designed(48, 160, 233, 20);
    // The page is 337 pixels wide; with a margin of 8 on each side, 321 are left.
    const int widest = Panel4->width() - 2 * 8;
    NewVersionCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const QSize needed = NewVersionCombo->sizeHint();
    // Never narrower than designed and never wider than the margins allow. The designed width of
    // 233 is below 321, so the limits of the clamp are in order.
    const int width = std::clamp(needed.width(), designed.width(), widest);
    const int height = std::max(needed.height(), designed.height());
    // Half of the growth goes to each side. A width of 300 gives 48 + (233 - 300) / 2 = 15. At the
    // full 321 the sum would be 4, and the clamp moves it to the margin at 8.
    const int left = std::clamp(designed.left() + (designed.width() - width) / 2, 8, 8 + widest - width);
    NewVersionCombo->setGeometry(left, designed.top(), width, height);
}

// Hides all pages before showing the wanted one, so it works from any page to any other. A new
// panel has to be added to this list, or it would stay visible over the rest.
void TVerUpMain::ShowPage(QWidget* panel) {
    for (QWidget* page : {Panel1, Panel2, Panel4, Panel5, Panel6}) page->hide();
    panel->show();
    panel->move(0, 0);
}

void TVerUpMain::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to centre on, and the window keeps its place.
    if (!screen) return;
    const QSize area = screen->geometry().size();
    // Before the window is shown this is its bare size; showEvent calls again when the frame can
    // be measured. A window of 337 pixels on a screen 1024 wide goes to x = 343.
    const QSize outer = frameGeometry().size();
    // Integer division truncates toward zero, also for a window wider than the screen.
    move((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2);
}

void TVerUpMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame is known only once the window is on screen; centre again with it.
    if (!m_centredWithFrame && frameGeometry().size() != size()) {
        m_centredWithFrame = true;
        centreOnScreen();
    }
}

void TVerUpMain::NextButton1Click() {
    ShowPage(Panel2);
}

void TVerUpMain::NextButton2Click() {
    ShowPage(Panel4);
}

void TVerUpMain::NextButton4Click() {
    const int item = NewVersionCombo->currentIndex();
    // Covers the prompt at index 0 and the -1 of a box with no current item. The user stays on the
    // page, and the subtraction below can't go under 0.
    if (item <= 0) {
        warn(tr8(kChooseVersion));
        return;
    }
    // Item 1 is entry 0 of OutputList. selectedSaveName and NextButton5Click use this index
    // unchecked, so the destination page must not be reachable without passing here.
    m_selectedIndex = item - 1;
    const pMain::TOutputData& chosen =
        m_lists.OutputList[static_cast<std::size_t>(m_selectedIndex)];
    NewVersionLabel->setText(packageText(chosen.VersionName));
    // Replaces what the field held with the desktop folder and the name from the package, reduced
    // to a bare file name.
    NewPSEdit->setText(m_desktopDir + QDir::separator() + selectedSaveName());
    ShowPage(Panel5);
}

// Valid once NextButton4Click has set m_selectedIndex.
QString TVerUpMain::selectedSaveName() const {
    return bareSaveName(
        packageText(m_lists.OutputList[static_cast<std::size_t>(m_selectedIndex)].SaveName));
}

// Opens the dialog in the folder of the path now in the field, but offers the package's file name,
// not one the user typed. If the user cancels, the field keeps its text.
void TVerUpMain::NewPSEditBtnClick() {
    if (!NewPSEdit->text().isEmpty()) {
        const QString folder = pathFolder(NewPSEdit->text());
        // A bare file name has no folder; the dialog then stays in the folder it had.
        if (!folder.isEmpty()) SaveDialog1->setDirectory(folder);
    }
    SaveDialog1->selectFile(selectedSaveName());
    const QString chosen = runSaveDialog();
    if (!chosen.isEmpty()) NewPSEdit->setText(QDir::toNativeSeparators(chosen));
}

// Returns the accepted path with Qt's forward slashes, or an empty string if the user gives up;
// the caller turns it into native form.
QString TVerUpMain::runSaveDialog() {
    // The dialog itself asks before an existing file is replaced; these checks
    // refuse a missing folder and a read-only file and ask before a new file is
    // made, each sending the user back to the dialog.
    for (;;) {
        if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
            return {};
        const QString path = SaveDialog1->selectedFiles().constFirst();
        const QFileInfo info(path);
        const QString shown = QDir::toNativeSeparators(path);
        if (!info.absoluteDir().exists()) {
            warn(shown + tr8("\nパスが存在しません。\n正しいパスを指定してください。"));
            continue;
        }
        // An existing folder is refused with the same message as a read-only file, as neither can
        // be replaced by the payload.
        if (info.exists() && (!info.isWritable() || info.isDir())) {
            warn(shown + tr8("\nこのファイルは読み取り専用です。\n別の名前を使用してください。"));
            continue;
        }
        if (!info.exists()) {
            QMessageBox box(QMessageBox::Question, tr8("名前を付けて保存"),
                            shown + tr8("\nこのファイルは存在しません。\nファイルを作成しますか？"),
                            QMessageBox::Yes | QMessageBox::No, SaveDialog1);
            box.button(QMessageBox::Yes)->setText(tr8("はい(&Y)"));
            box.button(QMessageBox::No)->setText(tr8("いいえ(&N)"));
            if (box.exec() != QMessageBox::Yes) continue;
        }
        return path;
    }
}

// Checks the path as it stands in the field, since the user may have typed it without using the
// dialog. A wrong extension leaves the user on the page to correct it, but a failed write ends the
// program.
void TVerUpMain::NextButton5Click() {
    const QString path = NewPSEdit->text();
    // Compared in lower case, so "A.PRC" passes; a name without an extension does not.
    if (pathExtension(path).toLower() != QLatin1String(".prc")) {
        warn(tr8(kWrongExtension));
        return;
    }
    // The payload goes to a temporary file beside the destination, which is
    // renamed over it only when the whole payload is on disk; a failed write
    // leaves no partial file behind and an existing file untouched.
    const std::vector<unsigned char>& payload =
        m_lists.OutputList[static_cast<std::size_t>(m_selectedIndex)].Payload;
    // Opening, writing and committing are joined by &&, so the first failure skips the rest, and a
    // short write counts as one. The file object goes away at the end of the lambda, which clears
    // up its temporary file before the message is shown.
    const bool written = [&] {
        QSaveFile file(path);  // removes its temporary file unless committed
        const auto size = static_cast<qint64>(payload.size());
        return file.open(QIODevice::WriteOnly) &&
               file.write(reinterpret_cast<const char*>(payload.data()), size) == size &&
               file.commit();
    }();
    if (!written) {
        warn(tr8(kWriteFailed));
        endProgram();
        return;
    }
    // Set only after the commit has succeeded; from now on the window closes without the question
    // about an unfinished update.
    m_completed = true;
    ShowPage(Panel6);
}

void TVerUpMain::InstallButtonClick() {
    // The path field is on a hidden page by now, so it still holds the path that was just written.
    // An unset callback makes the button do nothing.
    if (m_host.shellOpen) m_host.shellOpen(this, NewPSEdit->text());
}

void TVerUpMain::FinishButtonClick() {
    endProgram();
}

void TVerUpMain::CancelButtonClick() {
    // Asks first and then goes through endProgram, whose mark keeps closeEvent from asking a
    // second time.
    if (warn(tr8(kQuitQuestion), true)) endProgram();
}

// Says whether the window may close: at once when the file is saved, otherwise after the user
// confirms. The order matters, as the right side opens the message box.
bool TVerUpMain::FormCloseQuery() {
    return m_completed || warn(tr8(kQuitQuestion), true);
}

void TVerUpMain::closeEvent(QCloseEvent* event) {
    // The end has been announced already, by endProgram or an earlier close, so there is neither a
    // question nor a second signal.
    if (m_ended) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // This is the way out through the window's own close button; the mark and the signal match
    // those of endProgram, so both ways end alike.
    m_ended = true;
    emit programEnded();
}

// Shows a modal message and returns true if it was answered with OK. Leaving the box by Escape
// counts as Cancel when that button is there, so quitting needs a clear yes. Callers that only
// inform ignore the result.
bool TVerUpMain::warn(const QString& text, bool withCancel) {
    QMessageBox box(QMessageBox::Warning, tr8("警告"), text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
    // The captions are set here so that they don't depend on whether Qt's own translations were
    // loaded.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    if (withCancel) box.button(QMessageBox::Cancel)->setText(tr8("キャンセル"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void TVerUpMain::endProgram() {
    // Must come before close(), which leads into closeEvent: with the mark set, that accepts at
    // once instead of asking and sending the signal again.
    m_ended = true;
    emit programEnded();
    close();
}

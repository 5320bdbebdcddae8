/*
 * Runs the main panel: it lays out toolbar, canvas and bottom row, and turns button presses,
 * canvas gestures and window commands into RequestControl actions. Request threads report back
 * through onGui, which moves the work to the GUI thread, where the button states, the running
 * count and the windows are kept. The progress reports put the panel into the processing state,
 * and the request counter's callback, actionFinished, brings it back to the working state. The
 * constructor builds the widgets, but setParent must follow before any command, because it creates
 * the layer stack and the URL history. Leaving goes the other way: dialogs are silenced, windows
 * closed and threads joined before the layers go.
 */
#include "ui/PanelOrvessa.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QMouseEvent>
#include <QThread>
#include <QUrl>

#include "app/AppPreference.h"
#include "app/CanvasResizeChecker.h"
#include "app/Main.h"
#include "app/RequestControl.h"
#include "app/RequestCounter.h"
#include "draw/DrawingManager.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/ProcessList.h"
#include "render/QueryDataList.h"
#include "render/RequestHistory.h"
#include "render/URLManager.h"
#include "render/XlinkInformation.h"
#include "resources/ResourceBundle.h"
#include "ui/DialogInfo.h"
#include "ui/DialogMessage.h"
#include "ui/DialogPreference.h"
#include "ui/DialogSelectMRL.h"
#include "ui/FrameMRL.h"
#include "ui/FramePanels.h"
#include "ui/FramePosition.h"
#include "ui/PanelQuery.h"
// FrameUserDrawing keeps a guarded pointer to its curve window.
#include "ui/FrameCurveControl.h"
#include "ui/FrameUserDrawing.h"
#include "ui/ImageButton.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelScale.h"
#include "ui/PanelStatus.h"
#include "ui/PanelToolbar.h"
#include "util/Console.h"
#include "util/Mutex.h"
#include "util/Numbers.h"

namespace {

constexpr const char* kClassName = "PanelOrvessa";
// The map system's about page, opened by About in the embedded client.
constexpr const char* kAboutPage = "https://www.example.org/orvessa/about.html";

// stripX and width select a button's picture in the one toolbar image. The 24-pixel cut-outs start
// 22 pixels apart, so neighbours share two columns: the first covers 0 to 23 and the second starts
// at 22.
struct ButtonSpec {
    int stripX;
    int width;
    const char* tipKey;
};

// Strip position, width and tool-tip key of each button, by Button.
constexpr std::array<ButtonSpec, PanelOrvessa::BUTTON_COUNT> kButtons = {{
    {0, 24, "Tips_ButtonBack"},
    {22, 24, "Tips_ButtonForward"},
    {44, 24, "Tips_ButtonZoomIn"},
    {66, 24, "Tips_ButtonZoomOut"},
    {88, 24, "Tips_ButtonZoomArea"},
    {110, 24, "Tips_ButtonCentering"},
    {132, 24, "Tips_ButtonMove"},
    {154, 24, "Tips_ButtonCancel"},
    {176, 24, "Tips_ButtonStopRequest"},
    {198, 24, "Tips_ButtonReload"},
    {220, 24, "Tips_ButtonShowMRLDialog"},
    {242, 24, "Tips_ButtonShowInformationDialog"},
    {264, 24, "Tips_ButtonShowPreferenceDialog"},
    {286, 24, "Tips_ButtonShowPositionDialog"},
    {308, 24, "Tips_ButtonHelp"},
    {330, 24, "Tips_ButtonExit"},
    {351, 24, "Tips_ButtonConnect"},
    {373, 54, "Tips_ButtonEasterEgg"},
    {745, 24, "Tips_ButtonPalm"},
    {789, 24, "Tips_ButtonSavePDB"},
}};

using B = PanelOrvessa::Button;
// The order of the toolbar: Palm mode's two rows first (Help and About,
// hidden there, last); normal mode's row (Drawing Tools and Save, hidden
// there, last).
constexpr std::array<B, PanelOrvessa::BUTTON_COUNT> kPalmOrder = {
    B::BACK,          B::FORWARD, B::ZOOM_IN,     B::ZOOM_OUT,    B::ZOOM_AREA,
    B::CENTERING,     B::MOVE,    B::CANCEL,      B::CONNECT,     B::STOP_REQUEST,
    B::RELOAD,        B::MRL,     B::INFORMATION, B::PREFERENCES, B::POSITION,
    B::DRAWING_TOOLS, B::SAVE,    B::EXIT,        B::HELP,        B::ABOUT};
// makeButtons places the first 17 entries in a row and treats the last three one by one, so an
// entry moved across that border needs a change there too.
constexpr std::array<B, PanelOrvessa::BUTTON_COUNT> kNormalOrder = {
    B::BACK,      B::FORWARD,     B::ZOOM_IN,     B::ZOOM_OUT,      B::ZOOM_AREA,
    B::CENTERING, B::MOVE,        B::CANCEL,      B::STOP_REQUEST,  B::RELOAD,
    B::MRL,       B::INFORMATION, B::PREFERENCES, B::POSITION,      B::HELP,
    B::EXIT,      B::ABOUT,       B::CONNECT,     B::DRAWING_TOOLS, B::SAVE};

// Gives the application's bundle if there is one, else a bundle for the user's locale that the
// panel then owns.
std::shared_ptr<const ResourceBundle> bundleInForce() {
    // The empty deleter makes this a borrowed pointer: Main::Resources keeps the ownership, so
    // that bundle has to outlive the panel and everything the pointer is handed to.
    if (Main::Resources) return {Main::Resources.get(), [](const ResourceBundle*) {}};
    return std::shared_ptr<const ResourceBundle>(ResourceBundle::forLocale(QLocale()));
}

}  // namespace

// On the GUI thread f runs at once and its effects are there on return; from another thread it is
// queued, and the call returns before f has run. Closures must therefore copy what they need
// instead of referring to the caller's locals. Qt drops queued calls when the panel is destroyed,
// so a captured this can't dangle there.
template <class F>
void PanelOrvessa::onGui(F&& f) {
    if (QThread::currentThread() == thread()) {
        f();
    } else {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }
}

PanelOrvessa::PanelOrvessa(bool palmMode, QWidget* parent)
    : QWidget(parent),
      m_palm(palmMode),
      m_resources(bundleInForce()),
      m_toolbar(new PanelToolbar(this)),
      m_canvas(new PanelDrawing(this)),
      m_caption(new ButtonCaption(m_canvas)),
      m_progress(new ProgressBar(this)),
      m_status(new PanelStatus(this)),
      m_scale(new PanelScale(this)) {
    // Commands, hooks and useProxy dereference the preference store without testing it, so a panel
    // without one is refused here.
    if (!Main::prefer)
        throw std::logic_error("PanelOrvessa needs the preference store (Main::prefer)");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(198, 198, 198));
    setPalette(p);
    QFont font(QStringLiteral("Dialog"));
    font.setPointSize(12);
    setFont(font);
    // Palm mode gets no frame, and layoutPanel takes the null pointer as the sign to give the
    // canvas the whole width.
    if (!m_palm) m_canvasFrame = new PanelRect(this);
    // The frame was created after the canvas and so lies above it among the siblings; without the
    // raise it would cover the map.
    m_canvas->raise();
    // The counter's callback may come from a request thread. Through onGui, actionFinished runs on
    // the GUI thread and behind the reports which that same thread has queued before.
    m_counter = std::make_unique<RequestCounter>(m_reports,
                                                 [this] { onGui([this] { actionFinished(); }); });
    m_resize = std::make_unique<CanvasResizeChecker>(*this);
    makeButtons();
    resize(m_palm ? QSize(252, 317) : QSize(551, 398));

    // The function members set from here on are defaults that can be replaced, for instance to run
    // without real dialogs. Most users test theirs for empty first, but showDialog calls
    // showMessage untested, so that one must stay set.
    showMessage = [this](int type, const QString& title, const QString& body) {
        DialogMessage dialog(*m_resources, QWidget::window());
        dialog.setParam(type, title, body);
        dialog.exec();
        return dialog.getModalResult();
    };
    // No value means the user cancelled. An empty text means Connect was chosen without a request
    // list, which connectCommand reports as an error.
    chooseRequestList = [this](QWidget* parent) -> std::optional<QString> {
        DialogSelectMRL dialog(parent, Main::app_path, Main::prefer->isUseXML(), *m_resources);
        dialog.exec();
        if (dialog.getResult() != DialogSelectMRL::RESULT_CONNECT) return std::nullopt;
        return dialog.getMRL().value_or(QString());
    };
    askSaveFile = [](QWidget* parent, const QString& title) {
        return QFileDialog::getSaveFileName(parent, title, QDir::currentPath());
    };
    windows.makeUserDrawingWindow = [](PanelOrvessa& panel, QWidget* openedFrom) -> QWidget* {
        return new FrameUserDrawing(panel, openedFrom, panel.isDrawingPalmMode(), panel.m_resources);
    };
    windows.makeMRLWindow = [](PanelOrvessa& panel) -> QWidget* {
        auto* frame =
            new FrameMRL(panel, panel.m_toolbarImage, panel.m_manager.get(), *panel.m_resources);
        frame->loadButtonImages(panel.m_toolbarImage);
        // Beside the main window where the screen has room (at 100, 50 when
        // embedded), not wherever the window system puts a new window.
        frame->showBeside(panel.QWidget::window(), Main::IsEmbedded);
        return frame;
    };
    // The code says what to refresh: 0 the request list, 1 the parameters, 2 the query. Any other
    // value, such as the -1 passed by actionFinished and openDialogMRL, hands over the layer
    // manager itself. A window of another type is left alone.
    windows.refreshMRLWindow = [](QWidget& window, int what, LayerManager* manager) {
        auto* frame = dynamic_cast<FrameMRL*>(&window);
        if (frame == nullptr) return;
        switch (what) {
            case 0:
                frame->updateDialogMRL(manager);
                break;
            case 1:
                frame->updateDialogParam(manager);
                break;
            case 2:
                frame->updateDialogQuery(manager);
                break;
            default:
                frame->setLayerManager(manager);
        }
    };
    windows.runPreferenceDialog = [](PanelOrvessa& panel, QWidget* parent, LayerManager& manager) {
        DialogPreference dialog(panel, *Main::prefer, *panel.m_resources, Main::IsEmbedded);
        // The flags are passed along because the one-argument setParent of QWidget clears the
        // window flags, which would turn the dialog into a plain child drawn inside its parent.
        dialog.setParent(parent, dialog.windowFlags());
        dialog.setLayerManager(&manager);
        dialog.exec();
    };
    windows.makePositionWindow = [](PanelOrvessa& panel) -> QWidget* {
        auto* frame = new FramePosition(panel, *panel.m_resources);
        frame->showBelow(*panel.QWidget::window());
        return frame;
    };
    windows.asFramePosition = [](QWidget& window) { return dynamic_cast<FramePosition*>(&window); };
    windows.showPosition = [](QWidget& window, const UTDoublePoint& position) {
        if (auto* frame = dynamic_cast<FramePosition*>(&window)) frame->setCoordinates(position);
    };
    windows.setQueryPosition = [](PanelPosition* field, const UTDoublePoint& position) {
        field->setCoordinates(position);
    };
}

PanelOrvessa::~PanelOrvessa() {
    // Set before anything else: stopAllAndJoin still processes events, and a message queued by a
    // request thread must get Cancel at once instead of opening a dialog on a dying panel.
    m_closing = true;
    // The windows refer to the panel and its canvas: they go first.
    delete m_userDrawing;
    delete m_dialogMRL;
    delete m_positionDialog;
    m_resize->stop();
    stopAllAndJoin();
    // The counter joins what is left before the layers and the history go.
    m_counter.reset();
    // The canvas is a child widget, deleted by the QWidget base after the members, and so after
    // the layer manager. It must not keep the borrowed pointer until then.
    m_canvas->setLayerManager(nullptr);
    if (m_manager) {
        m_manager->setPanelDrawing(nullptr);
        m_manager->setParentWindow(nullptr);
    }
}

QString PanelOrvessa::text(const char* key) const {
    return QString::fromStdString(m_resources->getString(key));
}

// Creates the buttons in the order of the enum, which is also the index into kButtons and
// m_buttons; OnClicked relies on it when it turns an index back into a Button.
void PanelOrvessa::makeButtons() {
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        auto* b = new ImageButton(m_toolbar);
        b->resize(kButtons[i].width, 24);
        m_buttons[i] = b;
    }
    // The fixed places before the first relayout.
    if (m_palm) {
        // Two rows of nine at a pitch of 25 pixels, a 24-pixel button and a gap of one. For k = 10
        // the column is 1 and the row the second, which gives x = 31 and y = 30.
        for (int k = 0; k < 18; ++k)
            m_buttons[kPalmOrder[k]]->move(6 + 25 * (k % 9), k < 9 ? 4 : 30);
        m_buttons[HELP]->hide();
        m_buttons[ABOUT]->hide();
        m_toolbar->setGeometry(0, 0, 252, 60);
    } else {
        // The seventeenth button (k = 16) starts at x = 406. CONNECT goes to 465 instead of the
        // next regular place, 431, so even a 54-pixel button at 406, ending at 460, stays clear of
        // it.
        for (int k = 0; k < 17; ++k) m_buttons[kNormalOrder[k]]->move(6 + 25 * k, 4);
        m_buttons[CONNECT]->move(465, 4);
        m_buttons[DRAWING_TOOLS]->hide();
        m_buttons[SAVE]->hide();
        m_toolbar->setGeometry(0, 0, 551, 32);
    }
}

// A toolbar image that can't be read is only logged: the buttons still get their sizes and tool
// tips, and the panel stays usable.
void PanelOrvessa::loadButtonImages() {
    m_toolbarImage = QImage(QStringLiteral(":/toolbar.gif"));
    if (m_toolbarImage.isNull()) console().line("failed to load icon image!!!");
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        m_buttons[i]->setImage(this, m_toolbarImage, kButtons[i].width, 24, kButtons[i].stripX, 0,
                               1.5);
        m_buttons[i]->setCaption(this, text(kButtons[i].tipKey));
    }
}

// Second half of the construction. The preferences are loaded first, since the layer settings, the
// thinning and the URL settings are read from them; the canvas is then tied to the layer manager
// in both directions before the first layout.
void PanelOrvessa::setParent(FrameMap* frame) {
    m_frame = frame;
    loadButtonImages();
    try {
        // A failed load is shown to the user but doesn't stop the setup, which goes on with the
        // values the store holds at that moment.
        Main::prefer->load();
    } catch (const std::exception& e) {
        errorMessage(e.what());
    }
    m_scale->setScale();
    // The layer stack reads request lists with the separator of the
    // preferences just read.
    LayerSettings layers;
    layers.viewSettingTitle = text("ProgramString_ViewSetting").toStdU16String();
    layers.useXML = Main::prefer->isUseXML();
    m_manager = std::make_unique<LayerManager>(layers);
    m_canvas->setLayerManager(m_manager.get());
    m_canvas->setParent(static_cast<CanvasHost*>(this), static_cast<MessageHandler*>(this));
    m_canvas->setResources(m_resources);
    m_manager->setPanelDrawing(m_canvas);
    m_manager->setParentWindow(&m_parentWindow);
    m_manager->setThinout(Main::prefer->getThinout());
    URLManager::Settings settings;
    settings.appPath = QString::fromStdString(Main::app_path).toStdU16String();
    settings.fileSeparator =
        QString::fromStdString(Main::FSP.empty() ? "/" : Main::FSP).toStdU16String();
    settings.embedded = Main::IsEmbedded;
    // The function reads the preferences at each call, so switching authentication on or off, or
    // changing the user name, needs no new URLManager. No value means that authentication is off.
    settings.credentials = []() -> std::optional<URLManager::Credentials> {
        if (!Main::prefer || !Main::prefer->isUseHTTPAuthentication()) return std::nullopt;
        return URLManager::Credentials{Main::prefer->getUsername(), Main::prefer->getPassword()};
    };
    m_urls = std::make_unique<URLManager>(settings);
    m_buttons[CONNECT]->setVisible(!Main::IsEmbedded);
    // The checker is given the present canvas size before it starts, so it has a size to compare
    // with from its first round.
    m_resize->publishSize(m_canvas->width(), m_canvas->height());
    m_resize->start();
    m_attached = true;
    // The not-connected state comes before updateURLManager, which then sets Reload, Back and
    // Forward from the still new history.
    notConnectedState();
    updateURLManager();
    layoutPanel();
}

// ---- layout ----

void PanelOrvessa::resizeEvent(QResizeEvent* event) {
    // The layout comes first because the size published below is that of the canvas, which
    // layoutPanel has just changed. The size is published only with a connection and outside the
    // user-drawing modes; otherwise a resize moves the widgets and nothing more.
    QWidget::resizeEvent(event);
    layoutPanel();
    if (m_attached && m_connected &&
        m_canvas->getFunction() != FunctionHandler::FUNCTION_USERDRAWING &&
        m_canvas->getFunction() != FunctionHandler::FUNCTION_USERDRAWING_IDLING) {
        m_resize->publishSize(m_canvas->width(), m_canvas->height());
        m_resize->ready();
    }
}

// Splits the panel into the toolbar, whose height PanelToolbar::layout decides, the canvas, and a
// bottom row of 20 pixels. It depends only on the present size and on which buttons are hidden, so
// it can be repeated at any time.
void PanelOrvessa::layoutPanel() {
    const int w = width();
    const int h = height();
    const auto& order = m_palm ? kPalmOrder : kNormalOrder;
    int needed = 3;
    std::vector<int> widths;
    std::vector<ImageButton*> shown;
    for (const B b : order) {
        // Hidden buttons count towards the needed width although they get no place, so the figure
        // handed to the toolbar layout doesn't change when Connect is hidden. With the widths of
        // kButtons it comes to 3 + 19 * 25 + 55 = 533.
        needed += m_buttons[b]->width() + 1;
        // isHidden is true just for buttons hidden explicitly. Testing isVisible instead would
        // leave out the whole toolbar while the window hasn't been shown yet.
        if (m_buttons[b]->isHidden()) continue;
        widths.push_back(m_buttons[b]->width());
        shown.push_back(m_buttons[b]);
    }
    const PanelToolbar::Layout layout = PanelToolbar::layout(widths, needed, w, m_palm);
    for (size_t i = 0; i < shown.size(); ++i) shown[i]->move(layout.positions[i]);
    m_toolbar->setGeometry(0, 0, w, layout.height);
    const int top = layout.height;
    const int bottom = h - 20;
    m_progress->setGeometry(0, bottom, 98, 20);
    m_scale->setGeometry(w - 127, bottom, 127, 20);
    // The status line takes what the progress bar (98) and the scale (127) leave: at a width of
    // 551 that is 326 pixels. The lower limit of 0 keeps a very narrow window from producing a
    // negative width.
    m_status->setGeometry(98, bottom, std::max(0, w - 98 - 127), 20);
    if (m_canvasFrame != nullptr) {
        m_canvasFrame->setGeometry(0, top, w, std::max(0, bottom - top));
        // The canvas lies one pixel inside the frame on each side so that the border stays
        // visible. It keeps at least one pixel each way, since its size is published to the resize
        // checker and used for requests.
        m_canvas->setGeometry(1, top + 1, std::max(1, w - 2), std::max(1, bottom - top - 2));
    } else {
        m_canvas->setGeometry(0, top, w, std::max(1, bottom - top));
    }
}

Dimension PanelOrvessa::getMapCanvasSize() const {
    return Dimension{m_canvas->width(), m_canvas->height()};
}

// ---- button states ----

void PanelOrvessa::setButtons(std::initializer_list<Button> buttons, bool enabled) {
    for (const Button b : buttons) m_buttons[b]->setEnabled(enabled);
}

// Sets only what depends on the connection. Back, Forward, the window buttons and Drawing Tools
// keep the state they had, and stopRequest relies on that when it calls this right after
// workingState.
void PanelOrvessa::notConnectedState() {
    setButtons({CONNECT, EXIT}, true);
    setButtons({ZOOM_IN, ZOOM_OUT, ZOOM_AREA, CENTERING, MOVE, CANCEL, STOP_REQUEST, RELOAD},
               false);
    if (Main::IsEmbedded) {
        m_buttons[ABOUT]->setEnabled(true);
        if (Main::HelpURL) m_buttons[HELP]->setEnabled(true);
    } else {
        setButtons({HELP, ABOUT}, false);
    }
}

// While requests run, Stop is the way out: commands that would start another request or open a
// window are disabled. Since runCommand looks at the buttons, this blocks its commands as well.
void PanelOrvessa::processingState() {
    m_buttons[STOP_REQUEST]->setEnabled(true);
    setButtons({CONNECT, BACK, FORWARD, ZOOM_IN, ZOOM_OUT, ZOOM_AREA, CENTERING, MOVE, CANCEL,
                RELOAD, POSITION, MRL, INFORMATION, PREFERENCES, HELP, EXIT, ABOUT, DRAWING_TOOLS},
               false);
    m_scale->setScale();
}

// Callers come here with m_processCount at 0; otherwise the updateURLManager at the end does
// nothing. That last call is needed because Back and Forward aren't set here and Reload is enabled
// without asking whether the history has an entry.
void PanelOrvessa::workingState() {
    setButtons({CONNECT, ZOOM_IN, ZOOM_OUT, ZOOM_AREA, CENTERING, MOVE, CANCEL, RELOAD, POSITION,
                MRL, INFORMATION, PREFERENCES, EXIT},
               true);
    m_buttons[STOP_REQUEST]->setEnabled(false);
    if (Main::IsEmbedded) {
        m_buttons[ABOUT]->setEnabled(true);
        if (Main::HelpURL) m_buttons[HELP]->setEnabled(true);
        m_buttons[DRAWING_TOOLS]->setEnabled(false);
    } else {
        m_buttons[DRAWING_TOOLS]->setEnabled(true);
        setButtons({ABOUT, HELP}, false);
    }
    updateURLManager();
}

void PanelOrvessa::updateURLManager() {
    onGui([this] {
        // While requests run the buttons stay in the processing state; the
        // working state refreshes them at the end.
        if (m_processCount > 0 || !m_urls) return;
        const int n = m_urls->size();
        const int p = m_urls->getPresentIndex();
        m_buttons[RELOAD]->setEnabled(n > 0);
        // With fewer than two entries there is nowhere to go. This is tested first, since a single
        // entry (n = 1, p = 0) would also match p == n - 1 and enable Back. With n = 3, p = 2
        // gives Back alone, p = 0 Forward alone and p = 1 both.
        if (n - 1 <= 0) {
            setButtons({BACK, FORWARD}, false);
        } else if (p == n - 1) {
            m_buttons[BACK]->setEnabled(true);
            m_buttons[FORWARD]->setEnabled(false);
        } else if (p == 0) {
            m_buttons[BACK]->setEnabled(false);
            m_buttons[FORWARD]->setEnabled(true);
        } else {
            setButtons({BACK, FORWARD}, true);
        }
    });
}

// ---- messages ----

int PanelOrvessa::showDialog(int type, const char* titleKey, const std::string& body) {
    // GUI thread only. Once the panel is closing, the answer is Cancel and nothing is shown. An
    // open dialog runs its own event loop, so queued reports of request threads are handled while
    // it is up.
    if (m_closing) return MODAL_CANCEL;
    const QString shown = body.empty() ? QStringLiteral("Error!!") : QString::fromStdString(body);
    return showMessage(type, text(titleKey), shown);
}

// The text is copied into the closure. A request thread goes on at once and doesn't wait until the
// user has seen the message; confirmMessage is the call that waits.
void PanelOrvessa::alertMessage(const std::string& body) {
    onGui([this, body] { showDialog(DLG_ALERT, "Title_Alert", body); });
}

void PanelOrvessa::errorMessage(const std::string& body) {
    onGui([this, body] { showDialog(DLG_ALERT, "Title_Error", body); });
}

// On the GUI thread the question is asked directly, because waiting there for a queued call would
// block the very thread that has to run it. Another thread sleeps until the answer comes, so it
// must not hold a lock the GUI thread may want, such as the layer lock.
int PanelOrvessa::confirmMessage(const std::string& body) {
    // The question can be declined: OK and Cancel.
    if (QThread::currentThread() == thread())
        return showDialog(DLG_OKCANCEL, "Title_Confirm", body);
    if (m_closing) return MODAL_CANCEL;
    // The caller waits for the answer. Should the panel go before it asks,
    // the dropped call breaks the promise: Cancel.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, body, answer] {
            answer->set_value(showDialog(DLG_OKCANCEL, "Title_Confirm", body));
        },
        Qt::QueuedConnection);
    // Gives up this thread's share of the promise, so that the queued closure holds the last one.
    // If Qt discards the closure, the promise dies with it and get() throws; with a share kept
    // here, get() would wait forever.
    answer.reset();
    try {
        return result.get();
    } catch (const std::future_error&) {
        return MODAL_CANCEL;
    }
}

// An empty text is ignored and the line keeps what it shows; the panel itself clears it with a
// single blank.
void PanelOrvessa::statusMessage(const std::string& body) {
    if (body.empty()) return;
    onGui([this, body] { m_status->setMessage(QString::fromStdString(body)); });
}

void PanelOrvessa::debugMessage(const std::string& body) {
    if (!body.empty()) console().line(body);
}

// m_connected also lets resizeEvent publish new canvas sizes from now on.
void PanelOrvessa::connectSuccess() {
    onGui([this] {
        m_connected = true;
        // While layers still load the buttons stay in the processing
        // state; the finish sets the working state.
        if (m_processCount == 0) workingState();
    });
}

void PanelOrvessa::connectFailure() {
    onGui([this] {
        m_connected = false;
        notConnectedState();
    });
}

// ---- progress ----

void PanelOrvessa::progressInitializer() {
    // The count of running requests is the counter's and stays exact when
    // a new action begins while an older one runs.
    onGui([this] { m_queryIndex = -1; });
}

void PanelOrvessa::progressStart() {
    onGui([this] {
        // A start after Stop belongs to a new action, whose end must be announced, so the mark
        // that makes actionFinished keep quiet is taken back.
        m_stopped = false;
        // The batch begins only when nothing is counted and the bar stands still. The count can
        // fall to 0 between two layers of one action (1, 0, 1) while the bar still runs until
        // actionFinished resets it; the second layer must then not reset the received count or
        // hold the painting again.
        if (m_processCount == 0 && !m_progress->isAnimating()) {
            m_receiveCount = 0;
            setSpinCursor();
            m_progress->startScroll();
            m_canvas->processStarted();
        }
        ++m_processCount;
        processingState();
        m_resize->processStart();
    });
}

// Each fifth report adds a block, so 12 reports give two. The count runs over the whole batch and
// starts at 0 again with the next one.
void PanelOrvessa::processForward() {
    onGui([this] {
        ++m_receiveCount;
        m_progress->setBlockMode();
        if (m_receiveCount % 5 == 0) m_progress->addBlock();
    });
}

void PanelOrvessa::progressEnd() {
    onGui([this] {
        // stopRequest sets the count to 0 while layers already under way may still report their
        // ends. The lower limit keeps those late reports from making it negative, which would
        // spoil the count of the next action.
        m_processCount = std::max(0, m_processCount - 1);
        // Layers of the action may still be started; the counter says when
        // the action is over (actionFinished).
        if (m_processCount > 0) processingState();
    });
}

// Only remembers the layer; actionFinished starts the run for it once the action is over. A later
// call replaces an earlier index, and progressInitializer and stopRequest drop it.
void PanelOrvessa::queryFinished(int layerIndex) {
    onGui([this, layerIndex] { m_queryIndex = layerIndex; });
}

// Called by way of the request counter when an action is over. It restores the buttons, the cursor
// and the painting, announces the end, and then may start a follow-up run for the layer noted by
// queryFinished.
void PanelOrvessa::actionFinished() {
    // Another action has started its layers since: it finishes later.
    if (m_processCount > 0) return;
    // stopRequest has already restored the display. The finish of the stopped action is used up
    // here, so that no end is announced and the next action reports normally.
    if (m_stopped) {
        m_stopped = false;
        return;
    }
    workingState();
    m_progress->reset();
    m_status->setMessage(QStringLiteral(" "));
    setDefaultCursor();
    const QString finished = text("Proces_finished");
    m_status->setMessage(finished);
    debugMessage(finished.toStdString());
    // The hold on painting must end before the repaint: while a request holds the picture,
    // repaintMap would show the old one again instead of painting the new layers.
    m_canvas->processEnd();
    m_canvas->repaintMap();
    m_resize->processEnd();
    if (onFinished) onFinished();
    if (m_queryIndex != -1) {
        const int index = m_queryIndex;
        // Cleared before the run starts, so that the end of this run, which comes back through
        // this method, doesn't start it a second time.
        m_queryIndex = -1;
        // An empty pointer means there is nothing to run. The returned action isn't started here
        // but only registered, so that Stop and the exit can reach it.
        if (std::shared_ptr<RequestControl> exec = RequestControl::startExec(*this, index)) {
            keepAction(exec);
        }
    }
    // The count is tested again because the run just started may have reported its first layer
    // directly; the request list window is then refreshed when that run finishes.
    if (m_dialogMRL && m_processCount == 0) {
        // Raised, not activated: the user may be typing elsewhere.
        m_dialogMRL->raise();
        if (windows.refreshMRLWindow) windows.refreshMRLWindow(*m_dialogMRL, -1, m_manager.get());
        m_dialogMRL->update();
    }
}

// ---- cursors ----

void PanelOrvessa::setCursorBoth(Qt::CursorShape shape) {
    // Both are set because a widget with a cursor of its own doesn't follow its window's cursor.
    QWidget::window()->setCursor(shape);
    m_canvas->setCursor(shape);
}

void PanelOrvessa::setPanelCursor(Qt::CursorShape shape) {
    QWidget::window()->setCursor(shape);
}
void PanelOrvessa::setCrossHairCursor() {
    setCursorBoth(Qt::CrossCursor);
}
void PanelOrvessa::setHandCursor() {
    setCursorBoth(Qt::PointingHandCursor);
}

void PanelOrvessa::setSpinCursor() {
    setCursorBoth(Qt::WaitCursor);
    // More than a cursor: m_processing makes openRequestList refuse new lists. Showing the default
    // cursor clears it, so the two calls also open and close that period.
    m_processing = true;
}

void PanelOrvessa::setDefaultCursor() {
    setCursorBoth(Qt::ArrowCursor);
    m_processing = false;
}

// ---- tool tips ----

bool PanelOrvessa::isShowCaption() {
    return m_caption->isVisible();
}

// Hides the tip while requests run, when there is no text, and for the point (0, 0), for which
// isNull is true; callers can therefore pass an empty point to remove it. The text is set before
// the width is read for the placing, and placeFor gets the canvas width because the tip is a child
// of the canvas.
void PanelOrvessa::showButtonCaption(const std::string& body, const QPoint& point) {
    if (m_progress->isAnimating() || body.empty() || point.isNull()) {
        m_caption->hide();
        return;
    }
    m_caption->setText(QString::fromStdString(body));
    m_caption->move(ButtonCaption::placeFor(point, m_caption->width(), m_canvas->width()));
    m_caption->show();
    m_caption->raise();
}

// ---- requests ----

bool PanelOrvessa::useProxy() const {
    return Main::prefer->getUseProxy();
}

// Runs on the calling thread and not through onGui, since the canvas lets request threads paint
// its buffer. The caller must not hold the layer lock.
void PanelOrvessa::forceRepaintMap() {
    m_canvas->forceRepaintMap();
}

// The action is registered before it starts, so that a Stop arriving right after the first report
// already finds it.
void PanelOrvessa::startRequest(const std::shared_ptr<RequestControl>& control) {
    keepAction(control);
    control->start();
}

// The list holds weak pointers and so doesn't keep finished actions alive; the expired ones are
// swept out at each new action. Only the newest is held strongly, until it is stopped or another
// replaces it.
void PanelOrvessa::keepAction(const std::shared_ptr<RequestControl>& control) {
    std::erase_if(m_actions, [](const std::weak_ptr<RequestControl>& a) { return a.expired(); });
    m_actions.push_back(control);
    m_newest = control;
}

// Text containing "://" or starting with "file:" in any case counts as an address and is passed on
// unchanged; the second test is for the form with a single slash. Anything else is a local path,
// made absolute against the current directory and percent-encoded, so a blank becomes %20.
QString PanelOrvessa::requestListAddress(const QString& location) {
    if (location.contains(QLatin1String("://")) ||
        location.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        return location;
    }
    return QUrl::fromLocalFile(QFileInfo(location).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

void PanelOrvessa::newConnection(const QString& location) {
    auto control = std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_NEW);
    control->setMrlHost(requestListAddress(location).toStdU16String());
    startRequest(control);
}

// Does nothing, without a message, while a request runs or when the location is empty.
void PanelOrvessa::openRequestList(const QString& location) {
    if (m_processing || location.isEmpty()) return;
    newConnection(location);
}

// Connects with the addresses, common parameters and unit of the preferences instead of a request
// list. Each missing part raises one alert, up to three, but the request is started all the same
// with what the MRL information then holds.
void PanelOrvessa::connectFromMRLInformation() {
    try {
        const AppPreference& prefer = *Main::prefer;
        const std::vector<std::string> urls = prefer.getURLList();
        const QString common = QString::fromStdString(prefer.getCommon());
        const std::string unit = prefer.getUnit();
        // The alerts wait until the layer lock is given back.
        int missing = 0;
        {
            // The MRL information belongs to the layer stack, so it is changed under the layer
            // lock. On the GUI thread an alert opens a dialog whose event loop can run code that
            // needs this lock, hence the counting inside and the alerts outside.
            const mcutil::MutexLock held(m_manager->mutex());
            MRLInformation& mrl = *m_manager->MRL;
            if (!urls.empty()) {
                std::string joined;
                // Joins the addresses with commas and no leading one: "a" and "b" become "a,b".
                for (const std::string& u : urls) joined += (joined.empty() ? "" : ",") + u;
                mrl.Protocol = u"http://";
                mrl.setURLParameter(QString::fromStdString(joined).toStdU16String());
            } else {
                ++missing;
            }
            if (!common.isEmpty()) {
                // Each part is set on its own and trimmed, so "A=1& B=2" results in two calls,
                // with "A=1" and "B=2".
                for (const QString& part : common.split(QLatin1Char('&'))) {
                    mrl.setCommon(part.trimmed().toStdU16String());
                }
            } else {
                ++missing;
            }
            // The unit is the substitute when the common parameters aren't set by now; when they
            // are, an empty unit isn't counted as missing.
            if (!mrl.isSetCommon()) {
                if (!unit.empty()) {
                    mrl.setUnit(QString::fromStdString(unit).toStdU16String());
                } else {
                    ++missing;
                }
            }
        }
        for (int i = 0; i < missing; ++i)
            alertMessage(m_resources->getString("Message_InvalidHPParameter"));
        startRequest(std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_NEW));
    } catch (const std::exception& e) {
        errorMessage(std::string(e.what()) + "  << " + kClassName + " >>");
        console().line(std::string("Error Application Exit. [ ") + e.what() + " ]");
    }
}

// Expresses a zoom factor as a pair of sizes, starting from half the canvas width. A width of 800
// and a threshold of 1.5 give 400 and 600; an odd width loses its half pixel, so 551 gives 275.
std::pair<int, int> PanelOrvessa::zoomSizes(int canvasWidth, double threshold) {
    const int oldSize = canvasWidth / 2;
    return {oldSize, mcutil::toInt(oldSize * threshold)};
}

void PanelOrvessa::zoomCommand(int type, double threshold) {
    const auto [oldSize, newSize] = zoomSizes(m_canvas->width(), threshold);
    auto control = std::make_shared<RequestControl>(*this, type);
    control->setZoomRatio(oldSize, newSize);
    startRequest(control);
}

// This method and the request methods after it follow one pattern: make an action of one type,
// give it the data of that type, then start it. The data must be set before startRequest, because
// the work may begin at once.
void PanelOrvessa::zoomViewArea(const Coordinates& pixels) {
    auto control = std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_ZOOM_AREA);
    control->setZoomArea(pixels);
    startRequest(control);
}

// Sends a centering request with a zoom ratio, not the zoom-area type that zoomViewArea uses.
void PanelOrvessa::zoomArea(int oldSize, int newSize) {
    auto control = std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_CENTERING);
    control->setZoomRatio(oldSize, newSize);
    startRequest(control);
}

void PanelOrvessa::scrollViewArea(const Point& offset) {
    auto control = std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_SCROLL);
    control->setShift(offset);
    startRequest(control);
}

void PanelOrvessa::connectHyperLink(const XlinkInformation& link) {
    auto control = std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_HYPERLINK);
    control->setXlinkInformation(link);
    startRequest(control);
}

void PanelOrvessa::requestQuery(const ProcessList& processList, const QueryDataList& queryList) {
    auto control = std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_QUERY);
    control->setCurrentProcessList(processList);
    control->setCurrentQueryDataList(queryList);
    startRequest(control);
}

// Parameters travel in the same fields as a query; the request type alone tells the two apart.
void PanelOrvessa::requestParam(const ProcessList& processList, const QueryDataList& paramList) {
    auto control = std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_PARAM);
    control->setCurrentProcessList(processList);
    control->setCurrentQueryDataList(paramList);
    startRequest(control);
}

void PanelOrvessa::uploadToBBSServer(const ProcessList& processList,
                                     const QueryDataList& queryList) {
    auto control =
        std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_UPLOAD_DRAWING_DATA);
    control->setUploadInfo(processList, queryList);
    startRequest(control);
}

// Restores the display at once, without waiting for the threads to end. The mark set here makes
// actionFinished ignore the finish that may still come, and the count goes to 0 before
// workingState, whose history update does nothing while requests are counted.
void PanelOrvessa::stopRequest() {
    m_stopped = true;
    m_queryIndex = -1;
    m_processCount = 0;
    // The display as after the last request, but nothing is announced and
    // no exec run starts.
    workingState();
    m_progress->reset();
    m_status->setMessage(QStringLiteral(" "));
    setDefaultCursor();
    m_canvas->processEnd();
    m_resize->processEnd();
    // Run after workingState to take the view tools away again: the window buttons and Connect
    // stay usable. Reload is then enabled separately, so the user can ask for the interrupted view
    // once more.
    notConnectedState();
    m_buttons[RELOAD]->setEnabled(true);
    // Stops the newest action only; at exit, stopAllAndJoin goes through the whole list.
    if (m_newest) {
        m_newest->stopRequest();
        m_newest.reset();
    }
}

// Callers set m_closing first, because the events processed below may include messages that would
// otherwise open dialogs.
void PanelOrvessa::stopAllAndJoin() {
    for (const std::weak_ptr<RequestControl>& a : m_actions) {
        if (const std::shared_ptr<RequestControl> action = a.lock()) action->stopRequest();
    }
    m_actions.clear();
    m_newest.reset();
    // The counter also stops what no action registered for Stop (reload,
    // exec layers) and starts nothing more; the join follows below.
    m_counter->stopAll(std::chrono::milliseconds(0));
    // Reports already queued are let through (no dialog is shown any more)
    // so that a thread waiting for an answer can end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(EXIT_WAIT_MS);
    // Waits in slices of 20 ms and handles events in between. A thread inside confirmMessage waits
    // for the GUI thread, so a plain join here would leave both waiting for each other.
    while (!m_counter->waitIdle(std::chrono::milliseconds(20))) {
        QCoreApplication::processEvents();
        // Past the time limit the method returns with threads still running; in the destructor,
        // the release of the counter that follows joins them.
        if (std::chrono::steady_clock::now() > end) {
            console().line("Exit: request threads still running after the time limit");
            return;
        }
    }
}

// The order matters: stopRequest resets the display while the panel is still whole, m_closing then
// silences dialogs, and the windows close before the threads are joined. onExit comes last, when
// the owner may take the panel down.
void PanelOrvessa::exitCommand() {
    stopRequest();
    m_closing = true;
    closeDialogMRL();
    closePositionDialog();
    closeDialogInformation();
    m_resize->stop();
    stopAllAndJoin();
    if (onExit) onExit();
}

// ---- commands ----

void PanelOrvessa::OnClicked(QMouseEvent*) {
    ImageButton* source = ImageButton::clickSource();
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        if (m_buttons[i] == source) {
            runButton(static_cast<Button>(i));
            return;
        }
    }
}

void PanelOrvessa::runCommand(Command command) {
    Button b = RELOAD;
    switch (command) {
        case Command::ZoomIn:
            b = ZOOM_IN;
            break;
        case Command::ZoomOut:
            b = ZOOM_OUT;
            break;
        case Command::Back:
            b = BACK;
            break;
        case Command::Forward:
            b = FORWARD;
            break;
        case Command::Reload:
            b = RELOAD;
            break;
        case Command::StopRequest:
            b = STOP_REQUEST;
            break;
    }
    // A command given without the mouse obeys the same rule as a click: the enabled state of the
    // button decides whether it is possible now.
    if (m_buttons[b]->isEnabled()) runButton(b);
}

// An exception from any command ends here as an error message, so it doesn't escape into the event
// loop.
void PanelOrvessa::runButton(Button b) {
    try {
        switch (b) {
            case BACK:
            case FORWARD: {
                const std::shared_ptr<RequestHistory> entry =
                    b == BACK ? m_urls->getPrevious() : m_urls->getNext();
                // At the end of the history there is no entry, and no request is made.
                if (!entry) return;
                auto control =
                    std::make_shared<RequestControl>(*this, RequestControl::TYPE_REQUEST_HISTORY);
                control->setRequestHistory(entry);
                startRequest(control);
                return;
            }
            case ZOOM_IN:
                zoomCommand(RequestControl::TYPE_REQUEST_ZOOM_IN,
                            Main::prefer->getZoomInThreshold());
                return;
            case ZOOM_OUT:
                zoomCommand(RequestControl::TYPE_REQUEST_ZOOM_OUT,
                            Main::prefer->getZoomOutThreshold());
                return;
            case ZOOM_AREA:
                m_canvas->executeZoomArea();
                return;
            case CENTERING:
                m_canvas->executeCenteringMap();
                return;
            case MOVE:
                m_canvas->executeMoveMap();
                return;
            case CANCEL:
                if (m_canvas->getFunction() != FunctionHandler::FUNCTION_IDLING)
                    m_canvas->toProcessIdle();
                return;
            case STOP_REQUEST:
                stopRequest();
                return;
            case RELOAD:
                if (m_urls->getPresent()) {
                    startRequest(std::make_shared<RequestControl>(
                        *this, RequestControl::TYPE_REQUEST_RELOAD));
                }
                return;
            case MRL:
                openDialogMRL();
                return;
            case INFORMATION:
                informationCommand();
                return;
            case PREFERENCES:
                if (!windows.runPreferenceDialog) return;
                // Disabled while the dialog is open, since its event loop still delivers events to
                // the panel and a second dialog could be asked for.
                m_buttons[PREFERENCES]->setEnabled(false);
                windows.runPreferenceDialog(*this, QWidget::window(), *m_manager);
                m_buttons[PREFERENCES]->setEnabled(true);
                return;
            case POSITION:
                // Starts the reading mode on the canvas before the window opens;
                // closePositionDialog ends that mode again.
                m_canvas->startReadPosition();
                openPositionDialog();
                return;
            case HELP:
                if (Main::IsEmbedded && Main::Parent && Main::HelpURL && !Main::HelpURL->empty()) {
                    try {
                        Main::Parent->showDocument(*Main::HelpURL);
                    } catch (const std::exception&) {
                        // A help page that can't be opened is not worth a message.
                    }
                }
                return;
            case EXIT:
                exitCommand();
                return;
            case ABOUT:
                if (Main::IsEmbedded && Main::Parent) {
                    try {
                        Main::Parent->showDocument(kAboutPage);
                    } catch (const std::exception& e) {
                        console().line(std::string("Connect Error! [ ") + e.what() + " ]");
                    }
                }
                return;
            case CONNECT:
                connectCommand();
                return;
            case DRAWING_TOOLS:
                // The toolbar's drawing tools are a handheld's; the request
                // list window's take the panel's mode.
                m_drawingPalm = true;
                openDialogUserDrawing(QWidget::window());
                return;
            case SAVE:
                savePDBCommand();
                return;
            // Not a button but their number, listed so that the switch covers the whole enum.
            case BUTTON_COUNT:
                return;
        }
    } catch (const std::exception& e) {
        errorMessage(*e.what() != '\0' ? e.what() : "Error!!");
    }
}

void PanelOrvessa::connectCommand() {
    m_buttons[CONNECT]->setEnabled(false);
    const std::optional<QString> chosen =
        chooseRequestList ? chooseRequestList(QWidget::window()) : std::nullopt;
    if (chosen) {
        if (chosen->isEmpty()) {
            errorMessage(std::string("file not found.  << ") + kClassName + " >>");
        } else {
            newConnection(*chosen);
        }
    }
    m_buttons[CONNECT]->setEnabled(true);
}

// exec returns only when the dialog closes. The test of m_info keeps a second call, arriving
// through the dialog's own event loop, from opening another one.
void PanelOrvessa::informationCommand() {
    if (m_info) return;
    m_info = new DialogInfo(*m_resources, *m_manager, QWidget::window());
    m_info->onClose = [this] { closeDialogInformation(); };
    m_buttons[INFORMATION]->setEnabled(false);
    m_info->exec();
    m_buttons[INFORMATION]->setEnabled(true);
}

void PanelOrvessa::closeDialogInformation() {
    if (!m_info) return;
    DialogInfo* info = m_info;
    // Cleared before done(), so that a close reported again by the dialog finds nothing to do. The
    // object is freed later, because exec may still be on the stack and the call may come from one
    // of the dialog's own handlers.
    m_info = nullptr;
    info->done(0);
    info->deleteLater();
}

// "roads" becomes "roads.PDB", while " roads.pdb " loses its blanks and keeps its own ending,
// since the case isn't compared.
QString PanelOrvessa::pdbFileName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.endsWith(QLatin1String(".PDB"), Qt::CaseInsensitive)) return trimmed;
    return trimmed + QStringLiteral(".PDB");
}

void PanelOrvessa::savePDBCommand() {
    DrawingManager drawing(nullptr, this, *m_canvas, *m_manager, isDrawingPalmMode());
    const QString chosen =
        askSaveFile ? askSaveFile(QWidget::window(), QStringLiteral("Save PDB File")) : QString();
    const QFileInfo file(chosen);
    // A cancelled dialog and a path without a file name both end here without a message.
    if (file.fileName().trimmed().isEmpty()) return;
    drawing.savePDBFormat(file.absolutePath(), pdbFileName(file.fileName()));
}

// ---- windows ----

void PanelOrvessa::openDialogMRL() {
    onGui([this] {
        // A window that is already open is given the current layers instead of being created
        // again. The button stays disabled while the window exists, and closeDialogMRL enables it.
        if (m_dialogMRL) {
            if (windows.refreshMRLWindow)
                windows.refreshMRLWindow(*m_dialogMRL, -1, m_manager.get());
            return;
        }
        if (!windows.makeMRLWindow) return;
        m_dialogMRL = windows.makeMRLWindow(*this);
        if (!m_dialogMRL) return;
        m_dialogMRL->show();
        m_buttons[MRL]->setEnabled(false);
    });
}

void PanelOrvessa::closeDialogMRL() {
    onGui([this] {
        if (m_dialogMRL) {
            m_dialogMRL->hide();
            // Deleted from the event loop and not here, because the window itself may have asked
            // to be closed and its handler still has to return.
            m_dialogMRL->deleteLater();
            m_dialogMRL = nullptr;
        }
        m_buttons[MRL]->setEnabled(true);
    });
}

// The window is looked up inside the closure, since it may have closed before a queued call runs.
// The manager is captured as a plain pointer and has to live until then; the same goes for the two
// methods below.
void PanelOrvessa::updateDialogMRL(LayerManager* manager) {
    onGui([this, manager] {
        if (m_dialogMRL && windows.refreshMRLWindow)
            windows.refreshMRLWindow(*m_dialogMRL, 0, manager);
    });
}

void PanelOrvessa::updateDialogParam(LayerManager* manager) {
    onGui([this, manager] {
        if (m_dialogMRL && windows.refreshMRLWindow)
            windows.refreshMRLWindow(*m_dialogMRL, 1, manager);
    });
}

void PanelOrvessa::updateDialogQuery(LayerManager* manager) {
    onGui([this, manager] {
        if (m_dialogMRL && windows.refreshMRLWindow)
            windows.refreshMRLWindow(*m_dialogMRL, 2, manager);
    });
}

void PanelOrvessa::openPositionDialog() {
    if (m_positionDialog || !windows.makePositionWindow) return;
    m_positionDialog = windows.makePositionWindow(*this);
    if (!m_positionDialog) return;
    m_positionDialog->setWindowTitle(QStringLiteral("Position"));
    m_positionDialog->show();
    m_buttons[POSITION]->setEnabled(false);
}

// The reading mode ends and the button is enabled even if no window is open, so the call also
// serves as a plain reset at exit.
void PanelOrvessa::closePositionDialog() {
    if (m_positionDialog) {
        m_positionDialog->hide();
        m_positionDialog->deleteLater();
        m_positionDialog = nullptr;
    }
    m_buttons[POSITION]->setEnabled(true);
    m_canvas->endReadPosition();
}

FramePosition* PanelOrvessa::getPositionDialog() {
    if (!m_positionDialog || !windows.asFramePosition) return nullptr;
    return windows.asFramePosition(*m_positionDialog);
}

void PanelOrvessa::showPosition(const UTDoublePoint& position) {
    if (m_positionDialog && windows.showPosition) windows.showPosition(*m_positionDialog, position);
}

void PanelOrvessa::setQueryPosition(PanelPosition* field, const UTDoublePoint& position) {
    if (field != nullptr && windows.setQueryPosition) windows.setQueryPosition(field, position);
}

// There is one drawing window at a time. If it exists it is shown again as it is, and openedFrom
// has no effect.
void PanelOrvessa::openDialogUserDrawing(QWidget* openedFrom) {
    if (!m_userDrawing && windows.makeUserDrawingWindow) {
        m_userDrawing = windows.makeUserDrawingWindow(*this, openedFrom);
    }
    if (m_userDrawing) m_userDrawing->show();
}

void PanelOrvessa::closeDialogUserDrawing() {
    if (!m_userDrawing) return;
    m_userDrawing->hide();
    m_userDrawing->deleteLater();
    m_userDrawing = nullptr;
}

// ---- the scale display and the picture ----

void PanelOrvessa::ParentWindow::setScale(const std::string& scale) {
    // Captures the panel and not this helper object: a queued call is tied to the panel and
    // dropped with it, and the text is copied for the time after the caller has returned.
    m_panel.onGui(
        [panel = &m_panel, scale] { panel->m_scale->setScale(QString::fromStdString(scale)); });
}

void PanelOrvessa::ParentWindow::setVisible(bool visible) {
    m_panel.onGui([panel = &m_panel, visible] {
        panel->QWidget::setVisible(visible);
        // Laid out again on showing, so that the places fit the buttons hidden or shown in the
        // meantime.
        if (visible) panel->layoutPanel();
    });
}

// Writes PNG data whatever the file's ending and returns false on failure. screenImage gives a
// copy, so painting can go on while the file is written; the picture is the one on screen, with
// any rubber band drawn into it.
bool PanelOrvessa::saveCanvasImage(const QString& path) const {
    QImageWriter writer(path, "png");
    return writer.write(m_canvas->screenImage());
}

DialogInfo* PanelOrvessa::informationDialog() const {
    return m_info;
}

// The main map panel offscreen: its layouts, the button state tables, the
// progress counted through the request counter (overlapping actions, Stop),
// messages carried over from request threads, tool tips, commands and Exit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include "app/AppPreference.h"
#include "app/Main.h"
#include "app/PasswordProtector.h"
#include "app/RequestCounter.h"
#include "platform/credentials.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/ProcessList.h"
#include "render/URLManager.h"
#include "resources/ResourceBundle.h"
#include "ui/FrameCurveControl.h"
#include "ui/FrameMRL.h"
#include "ui/FrameMap.h"
#include "ui/FramePosition.h"
#include "ui/FrameUserDrawing.h"
#include "ui/ImageButton.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelOrvessa.h"
#include "ui/PanelScale.h"
#include "ui/PanelStatus.h"
#include "ui/PanelToolbar.h"
#include "util/Mutex.h"

namespace {

using namespace std::chrono_literals;
using B = PanelOrvessa::Button;
using Token = RequestCounter::Token;
using Report = RequestCounter::Report;

// Runs f on a thread of its own (as a request thread would) and waits for it.
void onThread(const std::function<void()>& f) {
    // The join ends the thread before the caller goes on, so the tests can read tokens and flags
    // set in f without a lock. Calls that f queued to the GUI thread are still waiting then and
    // need a pump.
    std::thread(f).join();
}

// Lets queued calls reach the panel until done() holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    // Must run on the GUI thread. The condition is tested before the time, so one that already
    // holds returns true without handling any event. Each round handles events for at most about
    // 20 ms before the condition is looked at again.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void pumpFor(std::chrono::milliseconds time) {
    // The condition never holds, so the full time passes and the result says nothing. The tests
    // use this to give an unwanted message time to arrive before they check that it did not.
    pumpUntil([] { return false; }, time);
}

// A loopback port that takes connections and never answers: listening,
// never accepting.
class SilentServer {
  public:
    // The zeroed address leaves port 0, which lets the system choose a free port; getsockname then
    // reads which one it was. The kernel completes connections waiting in the listen queue, so a
    // client connects, sends its request and then waits for an answer.
    SilentServer() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The calls run in this order and stop at the first failure. The port then stays 0, which
        // the test using the server checks for.
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(m_fd, 8) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            // The port in the address is in network byte order.
            port = ntohs(a.sin_port);
        }
    }
    ~SilentServer() { close(m_fd); }
    int port = 0;

  private:
    int m_fd = -1;
};

// One dialog the panel wanted to show, kept with its type, title and text instead of being opened.
struct Shown {
    int type;
    std::string title;
    std::string text;
};

// Gives each test a fresh application state in a temporary folder and a panel in its window. Tests
// get the panel from make(), steer the replies of its dialogs through answer and read them back
// from shown. Main holds static state that outlives a test, so SetUp and TearDown both put it
// back.
class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(m_dir.isValid());
        Main::IsEmbedded = false;
        Main::HelpURL.reset();
        Main::Parent.reset();
        Main::FSP = "/";
        // Settings and keys go into the temporary folder, so the tests neither read nor change
        // those of the user.
        Main::app_path = m_dir.path().toStdString();
        Main::Resources =
            ResourceBundle::forLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        auto protector = std::make_shared<PasswordProtector>(
            platform::fileCredentialStore(m_dir.filePath("keys").toStdString()));
        Main::prefer = std::make_unique<AppPreference>(false, Main::app_path, nullptr, protector);
    }
    void TearDown() override {
        // The window is destroyed first, while the preferences and the other values in Main are
        // still there.
        m_frame.reset();
        Main::prefer.reset();
        Main::IsEmbedded = false;
        Main::HelpURL.reset();
    }

    // A panel in its window, at the panel size of its mode; dialogs are
    // written down instead of shown and answer `answer`.
    PanelOrvessa& make(bool palm, bool embedded = false) {
        // The mode and the preferences are set before the window is made, so the panel is built
        // with them in place.
        Main::IsEmbedded = embedded;
        if (embedded)
            Main::prefer = std::make_unique<AppPreference>(true, Main::app_path, nullptr, nullptr);
        // A second call in one test replaces the window: the new one is built, then the old one is
        // destroyed. References to the earlier panel must not be used after that.
        m_frame = std::make_unique<FrameMap>(palm);
        PanelOrvessa& p = *m_frame->getOrvessaPanel();
        // The lambda reads answer when a dialog comes up, so a test can change the reply between
        // two dialogs of the same panel.
        p.showMessage = [this](int type, const QString& title, const QString& text) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread()) << "dialogs only on the GUI thread";
            shown.push_back({type, title.toStdString(), text.toStdString()});
            return answer;
        };
        m_frame->resize(palm ? QSize(252, 317) : QSize(551, 398));
        m_frame->show();
        return p;
    }

    static std::string status(const PanelOrvessa& p) {
        return p.statusLine()->message().toStdString();
    }

    // Buttons of `names` whose state is not `enabled`.
    static std::vector<int> differing(const PanelOrvessa& p, const std::set<B>& names,
                                      bool enabled) {
        // Returns the buttons that are wrong rather than a bool, so a failed comparison with the
        // empty list prints their numbers.
        std::vector<int> out;
        for (const B b : names) {
            if (p.button(b)->isEnabled() != enabled) out.push_back(b);
        }
        return out;
    }

    // Declared before the window, so the folder is removed only after the window is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<FrameMap> m_frame;
    std::vector<Shown> shown;
    int answer = ButtonClickHandler::MODAL_OK;
};

// Save is left out because it stays enabled in every state, which the state tables check on their
// own.
const std::set<B> kAllButSave = {B::BACK,         B::FORWARD,   B::ZOOM_IN,      B::ZOOM_OUT,
                                 B::ZOOM_AREA,    B::CENTERING, B::MOVE,         B::CANCEL,
                                 B::STOP_REQUEST, B::RELOAD,    B::MRL,          B::INFORMATION,
                                 B::PREFERENCES,  B::POSITION,  B::HELP,         B::EXIT,
                                 B::CONNECT,      B::ABOUT,     B::DRAWING_TOOLS};

// The set is taken by value, so erasing leaves kAllButSave as it was.
std::set<B> without(std::set<B> all, std::initializer_list<B> out) {
    for (const B b : out) all.erase(b);
    return all;
}

TEST(PanelToolbarLayout, RowsAndHeights) {
    // One toolbar to lay out: the button widths and panel width go in, the row count, the height
    // and some positions are compared. Only the leading positions are listed, so a case need not
    // spell out the last ones.
    struct Case {
        const char* name;
        std::vector<int> widths;
        int panelWidth;
        bool palm;
        int rows;
        int height;
        std::vector<QPoint> first;  // the first positions laid out
    };
    const std::vector<int> four(4, 24);
    // Buttons of 24 take 25 pixels each and start at x = 3; rows are 25 apart. One row is 32 high,
    // more rows 28 each. At width 100 both modes give the same picture for different reasons: in
    // Palm mode the fourth button would start at 78, past 74; in normal mode the third ends at 77,
    // past 74, and stays, and the fourth wraps.
    const std::vector<Case> cases = {
        // 3 + 4 × 25 = 103 < 120: one row of 32.
        {"fits", four, 120, false, 1, 32, {{3, 4}, {28, 4}, {53, 4}, {78, 4}}},
        // limit 74: Palm wraps the button that would start past it.
        {"palm wraps before", four, 100, true, 2, 56, {{3, 4}, {28, 4}, {53, 4}, {3, 29}}},
        // normal: the button that passes the limit stays, the next wraps.
        {"normal wraps after", four, 100, false, 2, 56, {{3, 4}, {28, 4}, {53, 4}, {3, 29}}},
        // Six rows of one button: all six are reserved.
        {"six rows", std::vector<int>(6, 24), 40, true, 6, 6 * 28, {{3, 4}, {3, 29}, {3, 54}}},
        // Normal mode wrapping after its last button opens no empty row.
        {"no empty last row", std::vector<int>(2, 24), 50, false, 2, 56, {{3, 4}, {3, 29}}},
    };
    for (const Case& c : cases) {
        // The width of all buttons in one row: a margin of 3 and one pixel of gap after each
        // button, so four buttons of 24 need 103.
        int needed = 3;
        for (const int w : c.widths) needed += w + 1;
        const PanelToolbar::Layout l = PanelToolbar::layout(c.widths, needed, c.panelWidth, c.palm);
        EXPECT_EQ(l.rows, c.rows) << c.name;
        EXPECT_EQ(l.height, c.height) << c.name;
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(l.positions.at(i), c.first[i]) << c.name << " " << i;
    }
}

TEST_F(PanelTest, LayoutsOfBothModes) {
    PanelOrvessa& normal = make(false);
    EXPECT_EQ(normal.toolbar()->height(), 32);
    // The window is 551 wide, so the canvas is two pixels narrower than it.
    EXPECT_EQ(normal.getMapCanvasSize().width, 549);
    EXPECT_EQ(normal.getMapCanvasSize().height, 344);
    EXPECT_EQ(normal.button(B::ABOUT)->width(), 54);
    // isVisibleTo asks whether the button would show with its panel, so the answer does not depend
    // on the window itself.
    EXPECT_TRUE(normal.button(B::ABOUT)->isVisibleTo(&normal));
    EXPECT_FALSE(normal.button(B::DRAWING_TOOLS)->isVisibleTo(&normal));
    EXPECT_FALSE(normal.button(B::SAVE)->isVisibleTo(&normal));
    EXPECT_TRUE(normal.button(B::CONNECT)->isVisibleTo(&normal)) << "standalone shows Connect";
    EXPECT_EQ(normal.progressBar()->width(), 98);
    EXPECT_EQ(normal.scaleBar()->width(), 127);
    // Narrower than its buttons: the toolbar wraps; widening returns it to
    // one row of 32.
    m_frame->resize(300, 398);
    EXPECT_GT(normal.toolbar()->height(), 32);
    // A y above 4 means that the last button has left the first row.
    EXPECT_GT(normal.button(B::ABOUT)->y(), 4);
    m_frame->resize(551, 398);
    EXPECT_EQ(normal.toolbar()->height(), 32);
    EXPECT_EQ(normal.button(B::ABOUT)->y(), 4);

    // The pictures are written for looking at; no check depends on them or on whether saving
    // worked.
    normal.grab().save(QStringLiteral(UI_TEST_OUTPUT "/panel-normal-en.png"));

    // Replaces the window, so the normal panel above is gone from here on.
    PanelOrvessa& palm = make(true);
    palm.grab().save(QStringLiteral(UI_TEST_OUTPUT "/panel-palm-en.png"));
    EXPECT_EQ(palm.toolbar()->height(), 56) << "two rows";
    // 203 = 3 + 8 × 25, the ninth place in a row of buttons 24 wide.
    EXPECT_EQ(palm.button(B::CONNECT)->pos(), QPoint(203, 4)) << "last of the first row";
    EXPECT_EQ(palm.button(B::STOP_REQUEST)->pos(), QPoint(3, 29)) << "first of the second row";
    EXPECT_FALSE(palm.button(B::HELP)->isVisibleTo(&palm));
    EXPECT_FALSE(palm.button(B::ABOUT)->isVisibleTo(&palm));
    EXPECT_TRUE(palm.button(B::SAVE)->isVisibleTo(&palm));
    EXPECT_TRUE(palm.button(B::BACK)->hasIcon()) << "icons from :/toolbar.gif";
    EXPECT_EQ(palm.getToolbarImage().size(), QSize(812, 44));
}

TEST_F(PanelTest, ButtonStateTables) {
    // act brings a new panel into the state under test. The two sets need not cover every button:
    // those in neither, such as Back and Forward in the working cases, are not checked there.
    struct Case {
        const char* name;
        bool embedded;
        bool helpURL;
        std::function<void(PanelOrvessa&)> act;
        std::set<B> enabled;
        std::set<B> disabled;
    };
    const std::vector<Case> cases = {
        {"not connected, standalone",
         false,
         false,
         [](PanelOrvessa&) {},
         {B::CONNECT, B::EXIT},
         {B::ZOOM_IN, B::ZOOM_OUT, B::ZOOM_AREA, B::CENTERING, B::MOVE, B::CANCEL, B::STOP_REQUEST,
          B::RELOAD, B::HELP, B::ABOUT}},
        {"not connected, embedded with HelpURL",
         true,
         true,
         [](PanelOrvessa&) {},
         {B::CONNECT, B::EXIT, B::ABOUT, B::HELP},
         {B::ZOOM_IN, B::ZOOM_OUT, B::ZOOM_AREA, B::CENTERING, B::MOVE, B::CANCEL, B::STOP_REQUEST,
          B::RELOAD}},
        {"processing",
         false,
         false,
         [](PanelOrvessa& p) { p.progressStart(); },
         {B::STOP_REQUEST},
         without(kAllButSave, {B::STOP_REQUEST})},
        {"working, standalone",
         false,
         false,
         [](PanelOrvessa& p) { p.connectSuccess(); },
         {B::CONNECT, B::ZOOM_IN, B::ZOOM_OUT, B::ZOOM_AREA, B::CENTERING, B::MOVE, B::CANCEL,
          B::POSITION, B::MRL, B::INFORMATION, B::PREFERENCES, B::EXIT, B::DRAWING_TOOLS},
         {B::STOP_REQUEST, B::ABOUT, B::HELP}},
        {"working, embedded with HelpURL",
         true,
         true,
         [](PanelOrvessa& p) { p.connectSuccess(); },
         {B::CONNECT, B::ZOOM_IN, B::ZOOM_OUT, B::ZOOM_AREA, B::CENTERING, B::MOVE, B::CANCEL,
          B::POSITION, B::MRL, B::INFORMATION, B::PREFERENCES, B::EXIT, B::ABOUT, B::HELP},
         {B::STOP_REQUEST, B::DRAWING_TOOLS}},
        {"failure after success",
         false,
         false,
         [](PanelOrvessa& p) {
             // Success comes first so that the failure has enabled buttons to turn off again; on a
             // new panel they would be disabled anyway.
             p.connectSuccess();
             p.connectFailure();
         },
         {B::CONNECT, B::EXIT},
         {B::ZOOM_IN, B::ZOOM_OUT, B::ZOOM_AREA, B::CENTERING, B::MOVE, B::CANCEL, B::STOP_REQUEST,
          B::RELOAD}},
    };
    for (const Case& c : cases) {
        // Set before the panels are made, kept for both modes, and reset after them so that the
        // next case starts without it.
        if (c.helpURL) Main::HelpURL = std::string();
        for (const bool palm : {true, false}) {
            PanelOrvessa& p = make(palm, c.embedded);
            c.act(p);
            EXPECT_EQ(differing(p, c.enabled, true), std::vector<int>{})
                << c.name << (palm ? " palm" : " normal");
            EXPECT_EQ(differing(p, c.disabled, false), std::vector<int>{})
                << c.name << (palm ? " palm" : " normal");
            EXPECT_TRUE(p.button(B::SAVE)->isEnabled()) << "Save is never disabled";
            // The expected status is taken from the case name: names beginning with "working" must
            // be connected, all others not. Renaming a case can therefore change what is tested.
            EXPECT_EQ(p.getConnectStatus(), std::string(c.name).starts_with("working")) << c.name;
        }
        Main::HelpURL.reset();
    }
}

TEST_F(PanelTest, HistoryButtons) {
    // A history of some entries and a position in it. With three entries, two steps back reach the
    // oldest, so only Forward is on; one step back stands in the middle and both are on. Reload
    // needs just one entry.
    struct Case {
        int entries;
        int back;  // getPrevious calls after adding
        bool backOn, forwardOn, reloadOn;
    };
    const std::vector<Case> cases = {
        {0, 0, false, false, false}, {1, 0, false, false, true}, {3, 0, true, false, true},
        {3, 2, false, true, true},   {3, 1, true, true, true},
    };
    for (const Case& c : cases) {
        PanelOrvessa& p = make(false);
        // The same object is added each time; the cases rely on equal entries being counted
        // separately.
        const MRLInformation mrl;
        for (int i = 0; i < c.entries; ++i) p.getURLManager().addHistory(mrl);
        for (int i = 0; i < c.back; ++i) p.getURLManager().getPrevious();
        // The history is changed here without going through a command, so the panel is told to
        // bring its buttons in line.
        p.updateURLManager();
        const std::string name =
            std::to_string(c.entries) + " entries, " + std::to_string(c.back) + " back";
        EXPECT_EQ(p.button(B::BACK)->isEnabled(), c.backOn) << name;
        EXPECT_EQ(p.button(B::FORWARD)->isEnabled(), c.forwardOn) << name;
        EXPECT_EQ(p.button(B::RELOAD)->isEnabled(), c.reloadOn) << name;
    }
}

TEST_F(PanelTest, ActionFinishesWhenItsLastLayerEnds) {
    PanelOrvessa& p = make(false);
    RequestCounter& counter = p.requestCounter();
    // Optional because the tokens are started on one thread and ended on another later on, so they
    // have to live in the test between the two calls.
    std::optional<Token> action, first, second;
    // The action's control starts layer 1; layer 1 ends before layer 2 has
    // started: the action is not over.
    onThread([&] {
        // Two tokens are open but the panel counts one process: a Quiet token keeps the action
        // alive without being reported as progress.
        action = counter.start(Report::Quiet);
        first = counter.start(Report::Progress);
    });
    ASSERT_TRUE(pumpUntil([&] { return p.getProcessCount() == 1; }));
    EXPECT_TRUE(p.isProcessing());
    EXPECT_TRUE(p.progressBar()->isAnimating());
    // The only reported request ends, but the quiet token still holds the counter above zero, so
    // no finish may be announced and Stop stays usable.
    onThread([&] { first->end(); });
    pumpFor(100ms);
    EXPECT_NE(status(p), "Process finished.");
    EXPECT_TRUE(p.button(B::STOP_REQUEST)->isEnabled());
    onThread([&] {
        // Layer 2 starts before the action's own token ends. The other order would bring the
        // counter to zero in between and end the action early.
        second = counter.start(Report::Progress);
        action->end();
    });
    ASSERT_TRUE(pumpUntil([&] { return p.getProcessCount() == 1; }));
    pumpFor(100ms);
    EXPECT_NE(status(p), "Process finished.") << "layer 2 still runs";
    EXPECT_EQ(differing(p, {B::STOP_REQUEST}, true), std::vector<int>{});
    EXPECT_EQ(differing(p, without(kAllButSave, {B::STOP_REQUEST}), false), std::vector<int>{});
    // The last open token ends, the counter reaches zero, and only now does the finish message
    // appear and the button state change back.
    onThread([&] { second->end(); });
    ASSERT_TRUE(pumpUntil([&] { return status(p) == "Process finished."; }));
    EXPECT_EQ(p.getProcessCount(), 0);
    EXPECT_FALSE(p.isProcessing());
    EXPECT_FALSE(p.progressBar()->isAnimating());
    EXPECT_FALSE(p.button(B::STOP_REQUEST)->isEnabled());
    EXPECT_TRUE(p.button(B::ZOOM_IN)->isEnabled());
}

TEST_F(PanelTest, ArchivePiecesAddABlockEveryFifth) {
    PanelOrvessa& p = make(false);
    p.progressStart();
    // Four pieces are enough to turn the running animation into block mode but give no block yet.
    // The fifth brings the first one, while the receive count goes on counting single pieces.
    for (int i = 0; i < 4; ++i) p.processForward();
    EXPECT_TRUE(p.progressBar()->isBlockMode());
    EXPECT_FALSE(p.progressBar()->isAnimating());
    EXPECT_EQ(p.progressBar()->blockCount(), 0);
    p.processForward();
    EXPECT_EQ(p.progressBar()->blockCount(), 1);
    EXPECT_EQ(p.getReceiveCount(), 5);
}

// A map layer whose document asks for an exec run.
void addLayerWithExec(PanelOrvessa& p) {
    // Layers are added until index 1 exists, so the function works on a new panel as well as on
    // one with layers. The new process list replaces what layer 1 had, all of it under the
    // manager's mutex.
    LayerManager& m = p.getLayerManager();
    const mcutil::MutexLock held(m.mutex());
    while (m.size() < 2) m.addLayer(1, m.size());
    LayerDataList* layer = m.getLayerDataList(1);
    layer->procList = std::make_unique<ProcessList>();
    layer->procList->addExecData();
}

TEST_F(PanelTest, FinishStartsThePendingExecRun) {
    PanelOrvessa& p = make(false);
    addLayerWithExec(p);
    std::optional<Token> layer;
    onThread([&] { layer = p.requestCounter().start(Report::Progress); });
    // Reports that layer 1 has read its document. The exec run it asks for has to wait until the
    // open token ends and the counter reaches zero.
    p.queryFinished(1);
    onThread([&] { layer->end(); });
    ASSERT_TRUE(pumpUntil([&] { return status(p) == "Process finished."; }));
    EXPECT_NE(p.newestRequest(), nullptr) << "an exec run was started";
    // The pending index is cleared once its run has started, so the next finish does not start it
    // again.
    EXPECT_EQ(p.getQueryIndex(), -1);
    // Waits until the run that was just started has ended, so that it is not still at work when
    // the fixture is taken down.
    EXPECT_TRUE(p.requestCounter().waitIdle(10s));
}

TEST_F(PanelTest, StopShowsNoFinishAndStartsNoExecRun) {
    PanelOrvessa& p = make(false);
    addLayerWithExec(p);
    // Puts the panel into the working state, so that Stop has enabled zoom buttons to turn off.
    p.connectSuccess();
    RequestCounter& counter = p.requestCounter();
    std::optional<Token> action, first, second;
    onThread([&] {
        action = counter.start(Report::Quiet);
        first = counter.start(Report::Progress);
        second = counter.start(Report::Progress);
        first->end();
    });
    ASSERT_TRUE(pumpUntil([&] { return p.getProcessCount() == 1; }));
    // A known text in the status line, so that a finish message appearing later can only come from
    // what follows.
    p.statusMessage("loading");
    pumpUntil([&] { return status(p) == "loading"; });
    // Runs the command itself, without a mouse click. Its effect must be complete on return, as no
    // events are processed before the checks.
    p.runButton(B::STOP_REQUEST);
    EXPECT_EQ(differing(p, {B::CONNECT, B::RELOAD, B::EXIT}, true), std::vector<int>{});
    EXPECT_EQ(differing(p,
                        {B::ZOOM_IN, B::ZOOM_OUT, B::ZOOM_AREA, B::CENTERING, B::MOVE, B::CANCEL,
                         B::STOP_REQUEST},
                        false),
              std::vector<int>{});
    EXPECT_FALSE(p.isProcessing());
    EXPECT_FALSE(p.progressBar()->isAnimating());
    // A layer that had read its document reports late; the stopped layer
    // ends silently and the control normally, which brings the counter to
    // zero after a reported request.
    p.queryFinished(1);
    onThread([&] {
        second->endSilently();
        action->end();
    });
    // The ends above were reported from another thread; this gives their queued calls time to
    // arrive, so that a wrong finish would show.
    pumpFor(200ms);
    EXPECT_NE(status(p), "Process finished.");
    EXPECT_EQ(p.newestRequest(), nullptr) << "no exec run";
    EXPECT_EQ(p.getProcessCount(), 0);
    EXPECT_FALSE(p.button(B::ZOOM_IN)->isEnabled()) << "Stop's not-connected state stays";
}

TEST_F(PanelTest, MessagesFromRequestThreads) {
    PanelOrvessa& p = make(false);
    // The four calls return without waiting for a dialog; the messages are handled only when the
    // GUI thread pumps. They arrive in call order, so the error is shown[0] and the alert
    // shown[1].
    onThread([&] {
        p.errorMessage("");
        p.alertMessage("careful");
        p.statusMessage("");
        p.statusMessage("reading");
    });
    ASSERT_TRUE(pumpUntil([&] { return shown.size() == 2 && status(p) == "reading"; }));
    EXPECT_EQ(shown[0].type, ButtonClickHandler::DLG_ALERT);
    EXPECT_EQ(shown[0].title, "Error occured !!");
    EXPECT_EQ(shown[0].text, "Error!!") << "an empty error shows Error!!";
    EXPECT_EQ(shown[1].title, "Alert !");
    EXPECT_EQ(shown[1].text, "careful");

    // A confirmation can be declined, from either thread; off the GUI
    // thread the caller waits for the answer.
    answer = ButtonClickHandler::MODAL_CANCEL;
    // Asked on the GUI thread, the answer comes back from the call directly and no pumping is
    // needed.
    EXPECT_EQ(p.confirmMessage("go on?"), ButtonClickHandler::MODAL_CANCEL);
    EXPECT_EQ(shown.back().type, ButtonClickHandler::DLG_OKCANCEL);
    EXPECT_EQ(shown.back().title, "Please make sure ...");
    answer = ButtonClickHandler::MODAL_OK;
    // -1 means that no answer has come yet; the thread overwrites it with the dialog's result.
    std::atomic<int> result{-1};
    std::thread asker([&] { result = p.confirmMessage("really?"); });
    // The GUI thread has to pump while the other one waits, because the dialog is answered here.
    // Joining first would leave both waiting for each other.
    ASSERT_TRUE(pumpUntil([&] { return result.load() != -1; }));
    asker.join();
    EXPECT_EQ(result.load(), ButtonClickHandler::MODAL_OK);
    EXPECT_EQ(shown.back().text, "really?");
}

TEST_F(PanelTest, StatusTextTooWideKeepsThePreviousOne) {
    PanelOrvessa& p = make(false);
    p.statusMessage("short");
    EXPECT_EQ(status(p), "short");
    // Far wider than the status line, so the text is refused as a whole, not cut short, and the
    // older one stays.
    p.statusMessage(std::string(400, 'W'));
    EXPECT_EQ(status(p), "short");
    PanelStatus line;
    line.resize(100, 20);
    EXPECT_TRUE(line.setMessage(QStringLiteral("a")));
    // The text grows by one letter at a time until one more would reach 100 - 16 = 84 pixels. This
    // finds the edge for whatever font is in use: fits lies just below it, fits with one more
    // letter at or above it.
    const QString edge(1, QLatin1Char('m'));
    QString fits;
    while (line.textWidth(fits + edge) < 100 - 16) fits += edge;
    EXPECT_TRUE(line.setMessage(fits)) << "narrower than width - 16";
    EXPECT_FALSE(line.setMessage(fits + edge)) << "reaching width - 16";
    EXPECT_EQ(line.message(), fits);
}

TEST_F(PanelTest, ToolTipsWaitAndNeverShowWhileAnimating) {
    PanelOrvessa& p = make(false);
    ImageButton* zoom = p.button(B::ZOOM_IN);
    EXPECT_EQ(zoom->delayMs(), 1500);
    EXPECT_EQ(zoom->caption(), QStringLiteral("Zoom in"));
    // Sent by hand, as no real pointer enters the button. It only starts the delay; the caption
    // must not be there yet.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(zoom, &enter);
    EXPECT_FALSE(p.isShowCaption());
    EXPECT_TRUE(zoom->isDelayRunning());
    const auto entered = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil([&] { return p.isShowCaption(); }, 10s));
    // The lower bound leaves room below the 1500 ms: the clock is read only after the event was
    // sent, and Qt's coarse timers may fire slightly early.
    EXPECT_GE(std::chrono::steady_clock::now() - entered, 1400ms);
    EXPECT_EQ(p.caption()->text(), QStringLiteral("Zoom in"));
    EXPECT_EQ(p.caption()->pos(),
              ButtonCaption::placeFor(zoom->pos(), p.caption()->width(), p.width()));
    QEvent leave(QEvent::Leave);
    // Leaving hides the caption at once, without any events being pumped.
    QCoreApplication::sendEvent(zoom, &leave);
    EXPECT_FALSE(p.isShowCaption());

    p.progressStart();
    ASSERT_TRUE(p.progressBar()->isAnimating());
    // Asks for the caption directly, past the button's delay, so the refusal has to come from the
    // panel itself.
    p.showButtonCaption("Zoom in", QPoint(56, 4));
    EXPECT_FALSE(p.isShowCaption()) << "never while the animation runs";
}

TEST(ButtonCaptionPlace, KeptInsideThePanel) {
    // x = point.x - w / 2 + 10, at most parent width - 10 - w, at least 10.
    EXPECT_EQ(ButtonCaption::placeFor({100, 4}, 40, 500), QPoint(90, 11));
    // 480 - 20 + 10 = 470 would pass the right limit of 500 - 10 - 40 = 450, so 450 is used. In
    // the next case 0 - 20 + 10 = -10 is raised to 10. The y value is the point's plus 7.
    EXPECT_EQ(ButtonCaption::placeFor({480, 4}, 40, 500), QPoint(450, 11));
    EXPECT_EQ(ButtonCaption::placeFor({0, 30}, 40, 500), QPoint(10, 37));
}

TEST(ZoomSizes, HalfTheCanvasTimesTheThreshold) {
    // Both steps cut off the fraction: 549 / 2 gives 274, 274 × 1.1 = 301.4 gives 301, and 274 ×
    // 0.9 = 246.6 gives 246, where rounding would give 247.
    EXPECT_EQ(PanelOrvessa::zoomSizes(549, 1.1), std::make_pair(274, 301));
    EXPECT_EQ(PanelOrvessa::zoomSizes(549, 0.9), std::make_pair(274, 246));
}

TEST_F(PanelTest, ConnectWithoutAFile) {
    PanelOrvessa& p = make(true);
    bool asked = false;
    // The chooser has two ways to bring no file: an optional holding an empty name means the
    // dialog was confirmed without a choice and leads to a message, while an optional without a
    // value means it was cancelled.
    p.chooseRequestList = [&](QWidget*) -> std::optional<QString> {
        asked = true;
        // Checked inside the callback, because the button is disabled only while the chooser runs
        // and is enabled again after it.
        EXPECT_FALSE(p.button(B::CONNECT)->isEnabled()) << "disabled while the dialog is open";
        return QString();
    };
    p.runButton(B::CONNECT);
    EXPECT_TRUE(asked);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "file not found.  << PanelOrvessa >>");
    EXPECT_TRUE(p.button(B::CONNECT)->isEnabled());
    p.chooseRequestList = [](QWidget*) { return std::optional<QString>(); };
    p.runButton(B::CONNECT);
    EXPECT_EQ(shown.size(), 1u) << "cancelled: no message";
    EXPECT_TRUE(p.button(B::CONNECT)->isEnabled());
}

TEST(RequestListAddress, FilesBecomeFileUrls) {
    // Addresses that already have a scheme pass unchanged. Only plain paths are turned into file
    // URLs, where blank, # and % are encoded as %20, %23 and %25, and a relative name is first
    // completed with the current folder.
    EXPECT_EQ(PanelOrvessa::requestListAddress(QStringLiteral("http://host/japan.mrl")),
              QStringLiteral("http://host/japan.mrl"));
    EXPECT_EQ(PanelOrvessa::requestListAddress(QStringLiteral("file:/tmp/a.mrl")),
              QStringLiteral("file:/tmp/a.mrl"));
    EXPECT_EQ(PanelOrvessa::requestListAddress(QStringLiteral("/tmp/my maps/#1 100%.mrl")),
              QStringLiteral("file:///tmp/my%20maps/%231%20100%25.mrl"));
    EXPECT_EQ(PanelOrvessa::requestListAddress(QStringLiteral("japan.mrl")),
              QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("japan.mrl")))
                  .toString());
}

TEST(PdbFileName, EndingComparedWithoutCase) {
    // Blanks around the name are removed. An ending of .pdb in any case is kept as typed,
    // otherwise .PDB is appended; "map.pdbx" merely begins its ending that way, so it becomes
    // "map.pdbx.PDB".
    const std::vector<std::pair<QString, QString>> cases = {
        {"map", "map.PDB"},     {"map.pdb", "map.pdb"},       {" Map.Pdb ", "Map.Pdb"},
        {"map.PDB", "map.PDB"}, {"map.pdbx", "map.pdbx.PDB"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(PanelOrvessa::pdbFileName(given), expected) << given.toStdString();
}

TEST_F(PanelTest, SavePdbWritesTheNamedFile) {
    PanelOrvessa& p = make(true);
    p.getLayerManager().resetLayerData();
    QString title;
    // The blanks surround the file name inside a full path. The leading one stands after the last
    // slash, where trimming the whole path would not reach it, so the name has to be trimmed on
    // its own.
    p.askSaveFile = [&](QWidget*, const QString& t) {
        title = t;
        return QDir(m_dir.path()).filePath(QStringLiteral(" drawing.pdb "));
    };
    p.runButton(B::SAVE);
    EXPECT_EQ(title, QStringLiteral("Save PDB File"));
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown[0].text);
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("drawing.pdb"))))
        << "trimmed, .pdb kept";
    // The name already ends in .pdb, so no second ending may be added.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("drawing.pdb.PDB"))));
    EXPECT_EQ(p.getPanelDrawing().getFunction(), FunctionHandler::FUNCTION_IDLING)
        << "the drawing manager is gone";
}

TEST_F(PanelTest, EmbeddedConnectionWithoutPageParameters) {
    PanelOrvessa& p = make(false, true);
    // Each alert is shown with the layer lock free: another thread takes it
    // at once.
    std::vector<std::future<void>> takers;
    std::vector<bool> lockFree;
    p.showMessage = [&](int, const QString& title, const QString& text) {
        shown.push_back({0, title.toStdString(), text.toStdString()});
        LayerManager& m = p.getLayerManager();
        // The lock is tried on another thread, because a test from this one would not show whether
        // the caller still holds it against others.
        takers.push_back(
            std::async(std::launch::async, [&m] { const mcutil::MutexLock held(m.mutex()); }));
        lockFree.push_back(takers.back().wait_for(2s) == std::future_status::ready);
        return int(ButtonClickHandler::MODAL_OK);
    };
    p.connectFromMRLInformation();
    // No urls, no Common and no Unit: three alerts, and the connection still
    // starts.
    ASSERT_EQ(shown.size(), 3u);
    for (const Shown& s : shown) {
        EXPECT_EQ(s.title, "Alert !");
        EXPECT_EQ(s.text, "Invalid Homepage Parameter.");
    }
    EXPECT_EQ(lockFree, std::vector<bool>(3, true));
    EXPECT_NE(p.newestRequest(), nullptr);
    // The helper threads use the layer manager, so they must be through before the panel goes.
    for (std::future<void>& t : takers) t.wait();
    EXPECT_TRUE(p.requestCounter().waitIdle(10s));
}

TEST_F(PanelTest, RequestListAndPositionWindows) {
    PanelOrvessa& p = make(false);
    p.connectSuccess();
    p.runButton(B::MRL);
    int open = 0;
    // Looks through all top level windows of the application, since the number of open windows is
    // what matters. Each match adds 1, and closed or hidden windows are not counted.
    for (QWidget* w : QApplication::topLevelWidgets())
        open += dynamic_cast<FrameMRL*>(w) && w->isVisible();
    EXPECT_EQ(open, 1);
    EXPECT_FALSE(p.button(B::MRL)->isEnabled());
    // A second opening while the window is there must reuse it, so the count stays 1.
    p.openDialogMRL();
    open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        open += dynamic_cast<FrameMRL*>(w) && w->isVisible();
    EXPECT_EQ(open, 1) << "only given the layer manager again";
    // The refresh comes from another thread, as after a finished request. The pump after it lets
    // the queued call run while the window is still open.
    onThread([&] { p.updateDialogMRL(&p.getLayerManager()); });
    pumpFor(50ms);
    p.closeDialogMRL();
    EXPECT_TRUE(p.button(B::MRL)->isEnabled());

    p.runButton(B::POSITION);
    ASSERT_NE(p.getPositionDialog(), nullptr);
    EXPECT_TRUE(p.getPositionDialog()->isVisible());
    EXPECT_FALSE(p.button(B::POSITION)->isEnabled());
    EXPECT_EQ(p.getPanelDrawing().getFunction(), FunctionHandler::FUNCTION_READ_POSITION);
    // The point is written in the order given, x first, with no extra digits.
    p.showPosition(UTDoublePoint(135.5, 35.25));
    EXPECT_EQ(p.getPositionDialog()->field()->text(), QStringLiteral("135.5, 35.25"));
    p.closePositionDialog();
    // Closing drops the dialog, frees its button and takes the drawing panel out of the position
    // reading function that opening it had set.
    EXPECT_EQ(p.getPositionDialog(), nullptr);
    EXPECT_TRUE(p.button(B::POSITION)->isEnabled());
    EXPECT_NE(p.getPanelDrawing().getFunction(), FunctionHandler::FUNCTION_READ_POSITION);
}

TEST_F(PanelTest, DrawingToolsOpenOnceAndClose) {
    PanelOrvessa& p = make(true);
    p.getLayerManager().resetLayerData();
    p.runButton(B::DRAWING_TOOLS);
    QList<FrameUserDrawing*> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = dynamic_cast<FrameUserDrawing*>(w); f != nullptr && f->isVisible())
            open.append(f);
    }
    ASSERT_EQ(open.size(), 1);
    // The first window is still open, so the command must find it and show it again.
    p.runButton(B::DRAWING_TOOLS);
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        visible += dynamic_cast<FrameUserDrawing*>(w) && w->isVisible();
    EXPECT_EQ(visible, 1) << "shown again, not made twice";
    p.closeDialogUserDrawing();
    // Objects given to deleteLater go only when their DeferredDelete event is handled. Sending
    // these events here removes the closed window now, before the windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        visible += dynamic_cast<FrameUserDrawing*>(w) && w->isVisible();
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(p.getPanelDrawing().getFunction(), FunctionHandler::FUNCTION_IDLING);
}

// The request list window opens the drawing tools in the panel's mode: all
// of them in normal mode, until the Drawing Tools command has set Palm mode.
TEST_F(PanelTest, DrawingToolsTakeThePanelsMode) {
    PanelOrvessa& p = make(false);
    p.getLayerManager().resetLayerData();
    // Finds the open tool window or gives null. It is looked up anew for each check, because
    // closing and opening replaces the window. The cast in the last return gives both returns the
    // same type, which the lambda needs.
    const auto openTools = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<FrameUserDrawing*>(w); f != nullptr && f->isVisible())
                return f;
        return static_cast<FrameUserDrawing*>(nullptr);
    };
    using F = FrameUserDrawing;
    p.openDialogUserDrawing(nullptr);
    ASSERT_NE(openTools(), nullptr);
    // These three are tools that Palm mode can switch off, so they tell the two modes apart; the
    // later checks use the circle for this.
    for (F::ButtonIndex i : {F::BT_CIRCLE, F::BT_CURVE, F::BT_HYPERLINK})
        EXPECT_TRUE(openTools()->button(i)->isEnabled()) << i;
    EXPECT_FALSE(p.isDrawingPalmMode());
    p.closeDialogUserDrawing();
    // Without this the old window could still exist when the next one is opened and be found in
    // its place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    p.runButton(B::DRAWING_TOOLS);
    ASSERT_NE(openTools(), nullptr);
    EXPECT_FALSE(openTools()->button(F::BT_CIRCLE)->isEnabled());
    EXPECT_TRUE(p.isDrawingPalmMode());
    p.closeDialogUserDrawing();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Opened the same way as the first time, but the command in between has changed the mode, so
    // the circle is now disabled.
    p.openDialogUserDrawing(nullptr);
    ASSERT_NE(openTools(), nullptr);
    EXPECT_FALSE(openTools()->button(F::BT_CIRCLE)->isEnabled()) << "Palm mode stays set";
    p.closeDialogUserDrawing();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PanelTest, ExitStopsAndJoinsEveryRequest) {
    // A server that takes connections and never answers.
    const SilentServer silent;
    // Port 0 means that the server could not be set up; without it the test would prove nothing
    // about waiting requests.
    ASSERT_NE(silent.port, 0);
    PanelOrvessa& p = make(true);
    bool exited = false;
    p.onExit = [&] { exited = true; };
    const QString address = QStringLiteral("http://127.0.0.1:%1/japan.mrl").arg(silent.port);
    // The second connection starts while the first still waits. The count of 2 below shows that
    // the first is not replaced or dropped.
    p.newConnection(address);
    p.newConnection(address);
    // Time for both requests to start and reach the server before the window is closed.
    pumpFor(300ms);
    ASSERT_EQ(p.requestCounter().count(), 2) << "both actions wait for the server";
    const auto start = std::chrono::steady_clock::now();
    m_frame->close();  // closing the window is Exit
    EXPECT_TRUE(exited);
    // Exit has its own longest wait. Staying below it shows that the requests were broken off and
    // not waited out, since the server never answers.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(PanelOrvessa::EXIT_WAIT_MS));
    EXPECT_EQ(p.requestCounter().count(), 0);
    // With no time to wait, this only reports whether the counter is idle already at this moment.
    EXPECT_TRUE(p.requestCounter().waitIdle(0ms)) << "every thread has ended";
    EXPECT_TRUE(shown.empty()) << "a stopped request says nothing";
}

}  // namespace

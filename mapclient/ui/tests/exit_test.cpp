// Closing the main window is Exit: the program's event loop ends with 0
// and every request thread is joined, within the Exit wait, also while a
// request hangs and while message dialogs are shown or still queued.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "app/AppPreference.h"
#include "app/Main.h"
#include "app/PasswordProtector.h"
#include "app/RequestCounter.h"
#include "platform/credentials.h"
#include "resources/ResourceBundle.h"
#include "ui/DialogMessage.h"
#include "ui/FrameMap.h"
#include "ui/PanelOrvessa.h"

namespace {

using namespace std::chrono_literals;

// A loopback port that takes connections and never answers.
class HangingServer {
  public:
    HangingServer() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(m_fd, 8) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
        }
    }
    ~HangingServer() { close(m_fd); }
    HangingServer(const HangingServer&) = delete;
    HangingServer& operator=(const HangingServer&) = delete;
    int port = 0;

  private:
    int m_fd = -1;
};

int visibleMessages() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += dynamic_cast<DialogMessage*>(w) && w->isVisible();
    return n;
}

TEST(CloseIsExit, EndsTheLoopWithZeroAndJoinsTheRequests) {
    struct Case {
        const char* name;
        int messages;  // error messages sent from a request thread before the close
    };
    for (const Case& c : {Case{"loading", 0}, Case{"messages shown and queued", 3}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        Main::IsEmbedded = false;
        Main::FSP = "/";
        Main::app_path = dir.path().toStdString();
        Main::Resources = ResourceBundle::forLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        auto protector =
            std::make_shared<PasswordProtector>(platform::fileCredentialStore(dir.filePath("keys").toStdString()));
        Main::prefer = std::make_unique<AppPreference>(false, Main::app_path, nullptr, protector);

        const HangingServer server;
        ASSERT_NE(server.port, 0);
        auto frame = std::make_unique<FrameMap>(true);
        PanelOrvessa& panel = *frame->getOrvessaPanel();
        // As the program does; the real modal message dialogs stay.
        panel.onExit = [] { QCoreApplication::exit(0); };
        frame->show();
        panel.newConnection(QStringLiteral("http://127.0.0.1:%1/japan.mrl").arg(server.port));

        std::thread([&panel, n = c.messages] {
            for (int i = 0; i < n; ++i) panel.errorMessage("failure " + std::to_string(i));
        }).join();
        int shownAtClose = -1;
        QTimer::singleShot(500, frame.get(), [&] {
            shownAtClose = visibleMessages();
            frame->close();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(20000);
        const auto start = std::chrono::steady_clock::now();
        const int status = QCoreApplication::exec();
        const auto took = std::chrono::steady_clock::now() - start;
        guard.stop();

        EXPECT_EQ(status, 0);
        // Each queued message stands over the one before it.
        EXPECT_EQ(shownAtClose, c.messages);
        EXPECT_LT(took, 500ms + std::chrono::milliseconds(PanelOrvessa::EXIT_WAIT_MS));
        EXPECT_TRUE(panel.requestCounter().waitIdle(0ms)) << "every request thread has ended";
        EXPECT_EQ(visibleMessages(), 0);
        frame.reset();
        Main::prefer.reset();
    }
}

}  // namespace

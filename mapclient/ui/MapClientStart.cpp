/*
 * Starts the program as a plain map window, as a snapshot run that writes the map to an image, or
 * embedded in a host page. run reads the arguments and hands a page to runEmbedded; otherwise it
 * fills the shared settings in Main, builds the window on them and enters Qt's event loop.
 * Callbacks on the panel leave that loop through QCoreApplication::exit, whose code becomes the
 * loop's result. Before a panel is shut down with exitCommand its onExit is cleared, so the
 * callback can't act on a program that is already ending.
 */
#include "ui/MapClientStart.h"

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include "app/AppPreference.h"
#include "app/Main.h"
#include "app/PasswordProtector.h"
#include "app/UserFolders.h"
#include "platform/credentials.h"
#include "render/LayerManager.h"
#include "resources/ResourceBundle.h"
#include "ui/EmbeddedStart.h"
#include "ui/FrameMap.h"
#include "ui/PageArea.h"
#include "ui/PanelOrvessa.h"
#include "util/Console.h"

namespace mapclientstart {
namespace {

constexpr const char* kHelp =
    "Usage: mapclient [--snapshot OUT.png] [-palm] [-help] [MRL]\n"
    "       mapclient --page FILE|URL\n"
    "A viewer for vector maps from map servers. Opens the map window; with MRL\n"
    "(a map request list, as a file or an http:// address) it connects to it at\n"
    "once, otherwise the Connect button asks for one.\n"
    "  --snapshot OUT.png  connect to MRL, wait until the map is loaded, write the\n"
    "                      map canvas to OUT.png and exit; needs no display\n"
    "  --page FILE|URL     start as embedded in that host page: its parameters are\n"
    "                      the settings, its page area shows the map or a start\n"
    "                      button\n"
    "  -palm               Palm screen mode (always on)\n"
    "  -?, -help           list these program parameters on the console\n"
    "  --help              show this text and exit\n"
    "  --version           show the version and exit\n"
    "Exit status: 0 after Exit or a written snapshot, 1 when the program can't\n"
    "start (no display) or the snapshot fails.\n";

// The answer to -? and -help. The program goes on after it, unlike after --help.
void helpBlock(const mcutil::Console& console) {
    console.line("");
    console.line("--------------- OrvessaClient program parameter ---------------");
    console.line(" -palm         :  Palm Screen Mode");
    console.line(" -?, -help     :  Program Parameter Help");
    console.line("--------------------------------------------------------------");
    console.line("");
}

// The embedded start from a host page: the page area shows the main map
// panel (taken from a hidden main window) or the start button, which opens
// the main window in a frame of its own.
int runEmbedded(const QString& page, std::ostream& err) {
    const mcutil::Console console;
    // The hidden window whose panel the page area holds, and the window of
    // the start button.
    std::unique_ptr<FrameMap> holder;
    std::unique_ptr<FrameMap> popup;
    // The functions set below capture the local windows by reference, so they may be called only
    // while this function runs. The event loop is entered from here, which keeps the windows alive
    // for as long as the page is in use.
    EmbeddedWindow window;
    window.createPanel = [&]() -> QWidget* {
        // This window is never shown. It stays the owner that the panel came from, so it has to
        // live as long as the page area uses the panel.
        holder = std::make_unique<FrameMap>(false);
        PanelOrvessa* panel = holder->getOrvessaPanel();
        // Exit: the panel goes, and with it the program.
        panel->onExit = [panel] {
            panel->hide();
            QCoreApplication::exit(0);
        };
        return panel;
    };
    window.connect = [&] {
        // Before createPanel has run there is no panel to connect, and the call does nothing.
        if (holder) holder->getOrvessaPanel()->connectFromMRLInformation();
    };
    // The start button's action. A press while the window is open reloads the preferences and
    // leaves the window as it is.
    window.startApplet = [&] {
        try {
            Main::prefer->loadParameter();
            if (popup) return;
            popup = std::make_unique<FrameMap>(false);
            popup->resize(600, 426);
            popup->setWindowTitle(QStringLiteral("Orvessa"));
            PanelOrvessa* panel = popup->getOrvessaPanel();
            // Exit hides and releases the window; the start button makes a
            // new one.
            panel->onExit = [&popup] {
                popup->hide();
                // The call comes from the panel inside this window, so the window can't be deleted
                // on the spot. release empties popup, which is what lets the next press pass the
                // check above.
                popup.release()->deleteLater();
            };
            // Shown first: the connection's alerts stand over it.
            popup->show();
            Main::prefer->loadParameter();
            panel->getLayerManager().resetLayerData();
            panel->connectFromMRLInformation();
            Main::HelpURL = Main::prefer->getHelpURL();
        } catch (const std::exception& e) {
            // Errors end here because exceptions must not travel through Qt's event loop. With a
            // window open they are shown in it, otherwise they go to the console.
            if (popup) {
                popup->getOrvessaPanel()->errorMessage(std::string(e.what()) + "<< Main >>");
            } else {
                console.line(std::string("Error Application Exit. [ ") + e.what() + " ]");
            }
        }
    };
    std::unique_ptr<PageArea> area;
    try {
        area = startEmbeddedPage(page.toStdString(), console, window);
    } catch (const std::exception& e) {
        err << "mapclient: " << e.what() << "\n";
        return 1;
    }
    const int status = QApplication::exec();
    // The start button's window may be gone or never made, hence the null check. Its onExit would
    // release the window in the middle of this clean-up, so it is cleared before exitCommand.
    for (FrameMap* frame : {holder.get(), popup.get()}) {
        if (frame == nullptr) continue;
        frame->getOrvessaPanel()->onExit = nullptr;
        frame->getOrvessaPanel()->exitCommand();
    }
    // The page area holds the panel of the hidden window: it goes first.
    area.reset();
    return status;
}

}  // namespace

// Returns true when the arguments asked for a text and it was written. The first match in argument
// order wins: "--version --help" gives the version. Values are not told apart from options, so
// --help counts even directly after --snapshot.
bool answerInformation(const QStringList& args, std::ostream& out) {
    for (const QString& a : args) {
        if (a == QLatin1String("--help")) {
            out << kHelp;
            return true;
        }
        if (a == QLatin1String("--version")) {
            out << "mapclient " SUITE_VERSION "\n";
            return true;
        }
    }
    return false;
}

// "--snapshot out.png a.mrl b.mrl" gives the snapshot out.png and the request list a.mrl; b.mrl is
// ignored, as only the first plain argument counts. --snapshot and --page take the next argument
// whatever it looks like, and throw std::invalid_argument when there is none.
Options parseArguments(const QStringList& args) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--snapshot")) {
            if (i + 1 >= args.size())
                throw std::invalid_argument("--snapshot needs the file to write");
            // Stepping i here keeps the file name from being read again as the request list.
            o.snapshot = args[++i];
        } else if (a == QLatin1String("--page")) {
            if (i + 1 >= args.size())
                throw std::invalid_argument("--page needs the host page, a file or an address");
            o.page = args[++i];
        } else if (a.compare(QLatin1String("-?")) == 0 ||
                   a.compare(QLatin1String("-help"), Qt::CaseInsensitive) == 0) {
            o.help = true;
        } else if (a.startsWith(QLatin1Char('-'))) {
            // -palm and anything unknown: the program always runs in Palm mode.
        } else if (o.requestList.isEmpty()) {
            o.requestList = a;
        }
    }
    return o;
}

// Returns the exit status of the process. limitSeconds applies to a snapshot run only; a plain
// window stays open until Exit.
int run(const QStringList& args, std::ostream& err, int limitSeconds) {
    Options options;
    try {
        options = parseArguments(args);
    } catch (const std::invalid_argument& e) {
        err << "mapclient: " << e.what() << "\nTry 'mapclient --help' for more information.\n";
        return 1;
    }
    // The embedded start returns before any of the settings below are made.
    if (!options.page.isEmpty()) return runEmbedded(options.page, err);
    const mcutil::Console console;
    std::unique_ptr<FrameMap> frame;
    try {
        writeEnvironmentBlock(console);
        Main::FSP = QString(QDir::separator()).toStdString();
        Main::IsEmbedded = false;
        Main::Resources = ResourceBundle::forLocale(QLocale());
        // The working directory serves as document base, code base and program path alike.
        const std::string cwd = QDir::currentPath().toStdString();
        Main::document_base = cwd;
        Main::code_base = cwd;
        Main::app_path = cwd;
        auto protector = std::make_shared<PasswordProtector>(platform::systemCredentialStore());
        // The preferences live in the user's config folder, not in the
        // working directory.
        Main::prefer = std::make_unique<AppPreference>(false, UserFolders::preferenceFolder(), nullptr, protector);

        // Built after Main has its resources and preferences, so that the window and its panel
        // find them in place.
        frame = std::make_unique<FrameMap>(true);
        frame->resize(235, 301);
        frame->setWindowTitle(QStringLiteral("Orvessa Client [ Palm Mode ]"));
        frame->show();
        console.line("document_base = " + Main::document_base);
        console.line("code_base = " + Main::code_base);
        console.line("app_path = " + Main::app_path);
        if (options.help) helpBlock(console);
    } catch (const std::exception& e) {
        // Once the window exists an error is shown in it and the start goes on. Without a window
        // there is nothing to run, so the status is 1. Past this block frame is therefore never
        // null.
        if (frame) {
            frame->getOrvessaPanel()->errorMessage(e.what());
        } else {
            console.line(std::string("Error Application Exit. [ ") + e.what() + " ]");
            return 1;
        }
    }
    PanelOrvessa& panel = *frame->getOrvessaPanel();
    panel.onExit = [] { QCoreApplication::exit(0); };

    if (options.snapshot.isEmpty()) {
        if (!options.requestList.isEmpty()) panel.newConnection(options.requestList);
        return QApplication::exec();
    }

    // Snapshot: messages go to err instead of dialogs; the first error ends
    // the run.
    std::optional<std::string> failure;
    // An error is recognised by its title, compared with the text of the same resource. Only the
    // first one is kept, as later ones may just follow from it. Other messages are printed and the
    // run goes on; the returned cancel answers a question without a user.
    panel.showMessage = [&](int, const QString& title, const QString& text) {
        if (title == panel.resources().getString("Title_Error").c_str()) {
            if (!failure) failure = text.toStdString();
            QCoreApplication::exit(1);
        } else {
            err << "mapclient: " << text.toStdString() << "\n";
        }
        return static_cast<int>(ButtonClickHandler::MODAL_CANCEL);
    };
    panel.onFinished = [] { QCoreApplication::exit(0); };
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        failure = "no map after " + std::to_string(limitSeconds) + " seconds";
        QCoreApplication::exit(1);
    });
    int status = 0;
    // Without a request list there is nothing to wait for: the loop is skipped, status stays 0 and
    // the canvas is written as it stands.
    if (!options.requestList.isEmpty()) {
        // Started before the connection, so the limit covers the requests as well as the loading.
        limit.start(limitSeconds * 1000);
        panel.newConnection(options.requestList);
        status = QApplication::exec();
    }
    // The map is in or the run has failed, so a later finish has nothing left to end.
    panel.onFinished = nullptr;
    // The image is written only after a run that ended with 0 and without a failure, and while the
    // panel still has its map.
    if (status == 0 && !failure && !panel.saveCanvasImage(options.snapshot)) {
        failure = "cannot write " + options.snapshot.toStdString();
    }
    // Ends every request thread before the window goes.
    panel.onExit = nullptr;
    panel.exitCommand();
    // Both exit(1) calls above set failure first, so it alone decides the status and carries the
    // text to print.
    if (failure) {
        err << "mapclient: " << *failure << "\n";
        return 1;
    }
    return 0;
}

}  // namespace mapclientstart

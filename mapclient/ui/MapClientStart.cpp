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
#include <QSysInfo>
#include <QTimer>

#include "app/AppPreference.h"
#include "app/Main.h"
#include "app/PasswordProtector.h"
#include "platform/credentials.h"
#include "resources/ResourceBundle.h"
#include "ui/FrameMap.h"
#include "ui/PanelOrvessa.h"
#include "util/Console.h"

namespace mapclientstart {
namespace {

constexpr const char* kHelp =
    "Usage: mapclient [--snapshot OUT.png] [-palm] [-help] [MRL]\n"
    "A viewer for vector maps from map servers. Opens the map window; with MRL\n"
    "(a map request list, as a file or an http:// address) it connects to it at\n"
    "once, otherwise the Connect button asks for one.\n"
    "  --snapshot OUT.png  connect to MRL, wait until the map is loaded, write the\n"
    "                      map canvas to OUT.png and exit; needs no display\n"
    "  -palm               Palm screen mode (always on)\n"
    "  -?, -help           list these program parameters on the console\n"
    "  --help              show this text and exit\n"
    "  --version           show the version and exit\n"
    "Exit status: 0 after Exit or a written snapshot, 1 when the program can't\n"
    "start (no display) or the snapshot fails.\n";

void block(const mcutil::Console& console) {
    const std::string line(53, '-');
    console.line(line);
    console.line("OS = " + QSysInfo::kernelType().toStdString() + ", " +
                 QSysInfo::kernelVersion().toStdString() + ", " +
                 QSysInfo::currentCpuArchitecture().toStdString());
    console.line(std::string("VM = The Qt Company, Qt ") + qVersion());
    console.line(line);
}

void helpBlock(const mcutil::Console& console) {
    console.line("");
    console.line("--------------- OrvessaClient program parameter ---------------");
    console.line(" -palm         :  Palm Screen Mode");
    console.line(" -?, -help     :  Program Parameter Help");
    console.line("--------------------------------------------------------------");
    console.line("");
}

}  // namespace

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

Options parseArguments(const QStringList& args) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--snapshot")) {
            if (i + 1 >= args.size())
                throw std::invalid_argument("--snapshot needs the file to write");
            o.snapshot = args[++i];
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

int run(const QStringList& args, std::ostream& err, int limitSeconds) {
    Options options;
    try {
        options = parseArguments(args);
    } catch (const std::invalid_argument& e) {
        err << "mapclient: " << e.what() << "\nTry 'mapclient --help' for more information.\n";
        return 1;
    }
    const mcutil::Console console;
    std::unique_ptr<FrameMap> frame;
    try {
        block(console);
        Main::FSP = QString(QDir::separator()).toStdString();
        Main::IsEmbedded = false;
        Main::Resources = ResourceBundle::forLocale(QLocale());
        const std::string cwd = QDir::currentPath().toStdString();
        Main::document_base = cwd;
        Main::code_base = cwd;
        Main::app_path = cwd;
        auto protector = std::make_shared<PasswordProtector>(platform::systemCredentialStore());
        Main::prefer = std::make_unique<AppPreference>(false, Main::app_path, nullptr, protector);

        frame = std::make_unique<FrameMap>(true);
        frame->resize(235, 301);
        frame->setWindowTitle(QStringLiteral("Orvessa Client [ Palm Mode ]"));
        frame->show();
        console.line("document_base = " + Main::document_base);
        console.line("code_base = " + Main::code_base);
        console.line("app_path = " + Main::app_path);
        if (options.help) helpBlock(console);
    } catch (const std::exception& e) {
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
    if (!options.requestList.isEmpty()) {
        limit.start(limitSeconds * 1000);
        panel.newConnection(options.requestList);
        status = QApplication::exec();
    }
    panel.onFinished = nullptr;
    if (status == 0 && !failure && !panel.saveCanvasImage(options.snapshot)) {
        failure = "cannot write " + options.snapshot.toStdString();
    }
    // Ends every request thread before the window goes.
    panel.onExit = nullptr;
    panel.exitCommand();
    if (failure) {
        err << "mapclient: " << *failure << "\n";
        return 1;
    }
    return 0;
}

}  // namespace mapclientstart

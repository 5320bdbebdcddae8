#pragma once

#include <iosfwd>

#include <QStringList>

// The start of the standalone map client program.
namespace mapclientstart {

// Writes the help or the version to out when args (the arguments after the
// program name) ask for either (--help, --version), and says whether they
// did. Needs no display.
bool answerInformation(const QStringList& args, std::ostream& out);

struct Options {
    bool help = false;    // -?, -help in any case
    QString snapshot;     // --snapshot OUT.png
    QString page;         // --page FILE|URL: the embedded start from that host page
    QString requestList;  // the MRL to connect to at once, file or address
};
// Reads the arguments after the program name. -palm is accepted in any case
// (the program always runs in Palm mode); other arguments beginning with a
// dash are ignored; the first other argument is the request list. Throws
// std::invalid_argument for --snapshot or --page without its value.
Options parseArguments(const QStringList& args);

// The standalone start with a QApplication in place: console block, the
// shared start-up values, the Palm-mode window shown centred, the help
// block when asked, and the connection to the request list given. With
// --snapshot it then waits (at most limitSeconds) for "Process finished.",
// writes the canvas as PNG and returns 0, or returns 1 with the error on
// err. With --page it starts embedded in that host page instead. Otherwise
// it runs the event loop and returns the program's exit status (0 after
// Exit or closing the window).
int run(const QStringList& args, std::ostream& err, int limitSeconds = 60);

}  // namespace mapclientstart

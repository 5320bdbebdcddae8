#pragma once

#include <iosfwd>

#include <QStringList>

// mapclient-render: paints the map of an MRL file (scheme file://) or of one
// map document into a PNG, through the map client's new connection
// (NewConnection). main() answers --help and --version, creates the Qt
// application and calls run().
namespace maprender {

// Writes the help or the version to out when args (the arguments after the
// program name) ask for either, and says whether they did. Needs no Qt
// application.
bool answerInformation(const QStringList& args, std::ostream& out);

// The whole command: parse, render, write. Errors, warnings and the
// console lines of the request list and the builder go to err, errors as
// one line "mapclient-render: <message>"; standard output stays empty.
// Returns 0, 1 for a failed render, 2 for bad arguments (with the usage
// line). Needs a QGuiApplication (fonts).
int run(const QStringList& args, std::ostream& err);

}  // namespace maprender

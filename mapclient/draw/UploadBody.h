#pragma once

#include <string_view>

#include <QByteArray>

// The body of a drawing upload's POST: the full URL text (the address the
// POST goes to, its query string included), then each
// "&"-separated piece of the request string (without a leading "?")
// followed by "&" and a carriage return, the last piece by a carriage
// return alone; in Shift_JIS. The request string is the query string of
// the upload's query block, whose drawing-tools part holds the package
// (DrawingManager::uploadUserDrawingToBBSServer). The connection sends it
// as it stands.
QByteArray makeUploadBody(std::u16string_view url, std::u16string_view requestString);

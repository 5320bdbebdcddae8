#pragma once

#include <QByteArray>
#include <QImage>

namespace maprender {

// Encodes an RGB32 image as PNG with zlib's fastest level and the "sub"
// row filter only. Qt's writer picks a filter per row by trying all five,
// which on a busy map picture costs more than painting it. Returns an
// empty array when encoding fails.
QByteArray encodePng(const QImage& image);

}  // namespace maprender

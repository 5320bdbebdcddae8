#pragma once

#include <QByteArray>
#include <QImage>

namespace maprender {

// Encodes an RGB32 image as PNG with zlib's fastest level and no row
// filter, on the calling thread. A picture of at most 256 colours (a map
// painted without antialiasing has a handful) is written with a palette,
// 4 bits a pixel up to 16 colours, its rows deflated by runs only: fewer
// bytes to deflate and a smaller file, the same pixels. Qt's writer picks a
// filter per row by trying all five at the default level, which on a busy
// map picture costs more than painting it; map pictures of flat colours
// also come out smaller unfiltered. Returns an empty array when encoding
// fails.
QByteArray encodePng(const QImage& image);

}  // namespace maprender

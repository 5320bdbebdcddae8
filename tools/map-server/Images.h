#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace mapserver {

// A GIF picture of width x height palette indexes (row by row) with the
// given palette of 0xRRGGBB colours (at most 256). transparent is the index
// shown as see-through, or -1. The picture data is written uncompressed
// (literal codes only), which every decoder reads.
std::string writeGif(int width, int height, const std::vector<std::uint8_t>& pixels,
                     const std::vector<std::uint32_t>& palette, int transparent = -1);

// The header of a GIF that claims width x height pixels but holds a single
// empty picture: a decoder that believes the size must allocate it.
std::string writeGifHeaderOnly(int width, int height);

// A picture as JPEG bytes; throws std::runtime_error when Qt has no JPEG
// writer.
std::string writeJpeg(const QImage& image, int quality = 80);

}  // namespace mapserver

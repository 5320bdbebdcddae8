#include "PngWriter.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

namespace maprender {
namespace {

constexpr size_t kMaxPalette = 256;

void putU32(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void putChunk(std::string& out, const char* type, const std::string& data) {
    putU32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    putU32(out, static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

// Palette indices of colours, in the order the colours first appear, for
// at most 256 colours. An open-addressing table finds a colour's index; it
// is large enough that a colour nearly always sits in its first slot, so
// the common case is one look-up and one well-predicted comparison.
class ColourIndex {
public:
    ColourIndex() : m_keys(kSlots, kNoColour), m_values(kSlots, 0) { m_palette.reserve(kMaxPalette); }

    // The index of c (24 bits), added when new; -1 when a 257th colour
    // would be needed.
    int indexOf(QRgb c) {
        size_t slot = slotOf(c);
        if (m_keys[slot] != c) {
            while (m_keys[slot] != c && m_keys[slot] != kNoColour) slot = (slot + 1) & (kSlots - 1);
            if (m_keys[slot] == kNoColour) {
                if (m_palette.size() == kMaxPalette) return -1;
                m_keys[slot] = c;
                m_values[slot] = static_cast<unsigned char>(m_palette.size());
                m_palette.push_back(c);
            }
        }
        return m_values[slot];
    }
    const std::vector<QRgb>& palette() const { return m_palette; }

private:
    static constexpr size_t kSlots = 4096;  // a power of two, far above 256
    static constexpr QRgb kNoColour = 0xff000000u;  // never a key: keys keep 24 bits
    static size_t slotOf(QRgb c) { return static_cast<size_t>((c * 0x9E3779B1u) >> 20); }
    std::vector<QRgb> m_keys;
    std::vector<unsigned char> m_values;
    std::vector<QRgb> m_palette;
};

// The picture's rows in PNG form: each row is the filter byte 0 and the
// pixels, as indices into the palette at depth 4 or 8 bits, else (depth 0)
// as R, G, B; deflated into one zlib stream at the fastest level. Palette
// rows of a flat-coloured map are mostly runs of one byte, which run-length
// matching finds faster than the general search, and in fewer bytes; RGB
// rows repeat three bytes apart, which only the general search finds.
// Empty when zlib fails.
std::string deflateRows(const QImage& image, const std::vector<unsigned char>& indices, int depth) {
    z_stream z{};
    const int strategy = depth != 0 ? Z_RLE : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, strategy) != Z_OK) {
        return {};
    }
    const int width = image.width();
    const int height = image.height();
    const auto w = static_cast<size_t>(width);
    const size_t rowBytes = depth == 0 ? 3 * w : depth == 4 ? (w + 1) / 2 : w;
    std::string row(rowBytes + 1, '\0');
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        char* o = row.data() + 1;
        if (depth != 0) {
            const unsigned char* in = indices.data() + static_cast<size_t>(y) * w;
            if (depth == 8) {
                std::copy(in, in + w, o);
            } else {
                // Two pixels a byte, the left one in the high half.
                for (size_t x = 0; x + 1 < w; x += 2) *o++ = static_cast<char>(in[x] << 4 | in[x + 1]);
                if (w % 2 != 0) *o = static_cast<char>(in[w - 1] << 4);
            }
        } else {
            const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                *o++ = static_cast<char>(qRed(px[x]));
                *o++ = static_cast<char>(qGreen(px[x]));
                *o++ = static_cast<char>(qBlue(px[x]));
            }
        }
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return ok ? out : std::string();
}

}  // namespace

QByteArray encodePng(const QImage& source) {
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    const int height = image.height();
    // The pixels as palette indices, in the order the colours first
    // appear, while there are at most 256 colours; without the memory for
    // them the picture is written in RGB.
    ColourIndex colours;
    std::vector<unsigned char> indices;
    bool usePalette = true;
    try {
        indices.resize(static_cast<size_t>(image.width()) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        usePalette = false;
    }
    unsigned char* o = indices.data();
    for (int y = 0; y < height && usePalette; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int index = colours.indexOf(px[x] & 0xffffffu);
            if (index < 0) {
                usePalette = false;
                break;
            }
            *o++ = static_cast<unsigned char>(index);
        }
    }
    if (!usePalette) {
        indices = {};
    }
    const int depth = !usePalette ? 0 : colours.palette().size() <= 16 ? 4 : 8;
    const std::string idat = deflateRows(image, indices, depth);
    if (idat.empty()) {
        return {};
    }

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putU32(ihdr, static_cast<uint32_t>(image.width()));
    putU32(ihdr, static_cast<uint32_t>(height));
    // Bit depth, palette or RGB, deflate, no filter choice, no interlace.
    ihdr.push_back(static_cast<char>(usePalette ? depth : 8));
    ihdr.append(usePalette ? "\x03\x00\x00\x00" : "\x02\x00\x00\x00", 4);
    putChunk(out, "IHDR", ihdr);
    if (usePalette) {
        std::string plte;
        plte.reserve(colours.palette().size() * 3);
        for (const QRgb c : colours.palette()) {
            plte.push_back(static_cast<char>(qRed(c)));
            plte.push_back(static_cast<char>(qGreen(c)));
            plte.push_back(static_cast<char>(qBlue(c)));
        }
        putChunk(out, "PLTE", plte);
    }
    putChunk(out, "IDAT", idat);
    putChunk(out, "IEND", {});
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace maprender

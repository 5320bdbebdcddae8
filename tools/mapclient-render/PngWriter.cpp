#include "PngWriter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

namespace maprender {
namespace {

// Rows per band below which one thread does the whole picture.
constexpr int kMinBandRows = 32;
constexpr int kMaxBands = 8;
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

// The picture as palette indices, one byte per pixel, when it has at most
// 256 colours.
struct Indexed {
    std::vector<QRgb> palette;  // in the order the colours first appear
    std::vector<unsigned char> pixels;
    // Bits per pixel in the PNG rows: 4 for up to 16 colours, as a map
    // painted without antialiasing mostly has, else 8.
    int depth() const { return palette.size() <= 16 ? 4 : 8; }
};

// Indexes the picture's colours; false as soon as a 257th appears. An
// open-addressing table finds a colour's index; it is large enough that a
// colour nearly always sits in its first slot, so the common case is one
// look-up and one well-predicted comparison per pixel.
bool indexColours(const QImage& image, Indexed& out) {
    constexpr size_t kSlots = 4096;  // a power of two, far above 256
    constexpr QRgb kNoColour = 0xff000000u;  // never a key: keys keep 24 bits
    std::vector<QRgb> keys(kSlots, kNoColour);
    std::vector<unsigned char> values(kSlots, 0);
    const auto slotOf = [](QRgb c) { return static_cast<size_t>((c * 0x9E3779B1u) >> 20); };
    const int width = image.width();
    const int height = image.height();
    out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    unsigned char* o = out.pixels.data();
    for (int y = 0; y < height; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb c = px[x] & 0xffffffu;
            size_t slot = slotOf(c);
            if (keys[slot] != c) {
                while (keys[slot] != c && keys[slot] != kNoColour) slot = (slot + 1) & (kSlots - 1);
                if (keys[slot] == kNoColour) {
                    if (out.palette.size() == kMaxPalette) return false;
                    keys[slot] = c;
                    values[slot] = static_cast<unsigned char>(out.palette.size());
                    out.palette.push_back(c);
                }
            }
            *o++ = values[slot];
        }
    }
    return true;
}

struct Band {
    int first = 0;
    int last = 0;  // one past
    std::string deflated;
    uLong adler = 0;
    uLong length = 0;  // bytes fed in
    bool ok = false;
};

// Deflates the rows of one band as a raw stream: each row is the filter
// byte 0 and the pixels, as palette indices when indexed is given, else as
// R, G, B. Every band but the last ends on a byte boundary with an empty
// stored block, so the bands join into one stream.
void deflateBand(const QImage& image, const Indexed* indexed, Band& band, bool finalBand) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    const int width = image.width();
    const auto w = static_cast<size_t>(width);
    const size_t rowBytes = !indexed ? 3 * w : indexed->depth() == 4 ? (w + 1) / 2 : w;
    std::string row(rowBytes + 1, '\0');
    std::vector<unsigned char> buffer(1 << 16);
    band.adler = adler32(0, nullptr, 0);
    bool ok = true;
    for (int y = band.first; y < band.last && ok; ++y) {
        char* o = row.data() + 1;
        if (indexed) {
            const unsigned char* in = indexed->pixels.data() + static_cast<size_t>(y) * w;
            if (indexed->depth() == 8) {
                std::copy_n(in, w, o);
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
        const auto* in = reinterpret_cast<const Bytef*>(row.data());
        band.adler = adler32(band.adler, in, static_cast<uInt>(row.size()));
        band.length += row.size();
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 < band.last ? Z_NO_FLUSH : (finalBand ? Z_FINISH : Z_SYNC_FLUSH);
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            band.deflated.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    band.ok = ok;
}

}  // namespace

QByteArray encodePng(const QImage& source) {
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    Indexed indexed;
    const bool usePalette = indexColours(image, indexed);
    if (!usePalette) {
        indexed = Indexed();
    }

    const int height = image.height();
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(std::min(threads, height / kMinBandRows), 1, kMaxBands);
    std::vector<Band> parts(static_cast<size_t>(bands));
    for (int i = 0; i < bands; ++i) {
        parts[static_cast<size_t>(i)].first = height * i / bands;
        parts[static_cast<size_t>(i)].last = height * (i + 1) / bands;
    }
    const Indexed* rows = usePalette ? &indexed : nullptr;
    std::vector<std::thread> workers;
    for (int i = 1; i < bands; ++i) {
        workers.emplace_back(deflateBand, std::cref(image), rows, std::ref(parts[static_cast<size_t>(i)]),
                             i + 1 == bands);
    }
    deflateBand(image, rows, parts[0], bands == 1);
    for (std::thread& t : workers) {
        t.join();
    }

    // zlib stream: header for the fastest level, the joined bands, and the
    // Adler-32 of all rows.
    std::string idat("\x78\x01", 2);
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& b : parts) {
        if (!b.ok) {
            return {};
        }
        idat.append(b.deflated);
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
    }
    putU32(idat, static_cast<uint32_t>(adler));

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putU32(ihdr, static_cast<uint32_t>(image.width()));
    putU32(ihdr, static_cast<uint32_t>(height));
    // Bit depth, palette or RGB, deflate, no filter choice, no interlace.
    ihdr.push_back(static_cast<char>(usePalette ? indexed.depth() : 8));
    ihdr.append(usePalette ? "\x03\x00\x00\x00" : "\x02\x00\x00\x00", 4);
    putChunk(out, "IHDR", ihdr);
    if (usePalette) {
        std::string plte;
        plte.reserve(indexed.palette.size() * 3);
        for (const QRgb c : indexed.palette) {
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

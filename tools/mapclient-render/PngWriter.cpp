#include "PngWriter.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <new>
#include <string>
#include <system_error>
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

struct Band {
    int first = 0;
    int last = 0;  // one past
    // The band's own palette and its pixels as indices into it, one byte
    // each; none when the band has more than 256 colours.
    std::vector<QRgb> palette;
    std::vector<unsigned char> indices;
    bool indexed = false;
    // Its palette's indices in the picture's palette.
    unsigned char toPicture[kMaxPalette] = {};
    std::string deflated;
    uLong adler = 0;
    uLong length = 0;  // bytes fed in
    bool ok = false;
};

// Indexes the colours of the band's rows into its own palette. Without
// the memory for it, the band is left to be written in RGB.
void indexBand(const QImage& image, Band& band) noexcept try {
    ColourIndex colours;
    const auto width = static_cast<size_t>(image.width());
    band.indices.resize(width * static_cast<size_t>(band.last - band.first));
    unsigned char* o = band.indices.data();
    for (int y = band.first; y < band.last; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (size_t x = 0; x < width; ++x) {
            const int index = colours.indexOf(px[x] & 0xffffffu);
            if (index < 0) {
                band.indices = {};
                return;
            }
            *o++ = static_cast<unsigned char>(index);
        }
    }
    band.palette = colours.palette();
    band.indexed = true;
} catch (const std::bad_alloc&) {
    band.indices = {};
}

// Deflates the rows of one band as a raw stream: each row is the filter
// byte 0 and the pixels, as indices into the picture's palette at depth 4
// or 8 bits, else (depth 0) as R, G, B. Every band but the last ends on a
// byte boundary with an empty stored block, so the bands join into one
// stream. Palette rows of a flat-coloured map are mostly runs of one byte,
// which run-length matching finds faster than the general search, and in
// fewer bytes; RGB rows repeat three bytes apart, which only the general
// search finds.
void deflateBand(const QImage& image, int depth, Band& band, bool finalBand) {
    z_stream z{};
    const int strategy = depth != 0 ? Z_RLE : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
        return;
    }
    const int width = image.width();
    const auto w = static_cast<size_t>(width);
    const size_t rowBytes = depth == 0 ? 3 * w : depth == 4 ? (w + 1) / 2 : w;
    const unsigned char* map = band.toPicture;
    std::string row(rowBytes + 1, '\0');
    std::vector<unsigned char> buffer(1 << 16);
    band.adler = adler32(0, nullptr, 0);
    bool ok = true;
    for (int y = band.first; y < band.last && ok; ++y) {
        char* o = row.data() + 1;
        if (depth != 0) {
            const unsigned char* in = band.indices.data() + static_cast<size_t>(y - band.first) * w;
            if (depth == 8) {
                for (size_t x = 0; x < w; ++x) *o++ = static_cast<char>(map[in[x]]);
            } else {
                // Two pixels a byte, the left one in the high half.
                for (size_t x = 0; x + 1 < w; x += 2) *o++ = static_cast<char>(map[in[x]] << 4 | map[in[x + 1]]);
                if (w % 2 != 0) *o = static_cast<char>(map[in[w - 1]] << 4);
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
    const int height = image.height();
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(std::min(threads, height / kMinBandRows), 1, kMaxBands);
    std::vector<Band> parts(static_cast<size_t>(bands));
    for (int i = 0; i < bands; ++i) {
        parts[static_cast<size_t>(i)].first = height * i / bands;
        parts[static_cast<size_t>(i)].last = height * (i + 1) / bands;
    }

    // Each band indexes its colours; once all have, their palettes join in
    // band order, which keeps the colours in the order they first appear,
    // and each band deflates its rows in the picture's palette. The threads
    // take bands as they come, so that fewer threads still do all.
    ColourIndex pictureColours;
    bool usePalette = true;
    const auto joinPalettes = [&]() noexcept {
        for (Band& band : parts) {
            usePalette = usePalette && band.indexed;
            for (size_t k = 0; usePalette && k < band.palette.size(); ++k) {
                const int index = pictureColours.indexOf(band.palette[k]);
                usePalette = index >= 0;
                band.toPicture[k] = static_cast<unsigned char>(index);
            }
        }
    };
    const auto depth = [&] { return !usePalette ? 0 : pictureColours.palette().size() <= 16 ? 4 : 8; };
    std::atomic<int> nextIndex{0};
    std::atomic<int> nextDeflate{0};
    std::barrier sync(bands, joinPalettes);
    const auto work = [&] {
        for (int i = nextIndex++; i < bands; i = nextIndex++) {
            indexBand(image, parts[static_cast<size_t>(i)]);
        }
        sync.arrive_and_wait();
        for (int i = nextDeflate++; i < bands; i = nextDeflate++) {
            deflateBand(image, depth(), parts[static_cast<size_t>(i)], i + 1 == bands);
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(static_cast<size_t>(bands - 1));
        for (int i = 1; i < bands; ++i) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error&) {
                // Fewer threads share the bands.
                sync.arrive_and_drop();
            }
        }
        work();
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
    ihdr.push_back(static_cast<char>(usePalette ? depth() : 8));
    ihdr.append(usePalette ? "\x03\x00\x00\x00" : "\x02\x00\x00\x00", 4);
    putChunk(out, "IHDR", ihdr);
    if (usePalette) {
        std::string plte;
        plte.reserve(pictureColours.palette().size() * 3);
        for (const QRgb c : pictureColours.palette()) {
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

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

struct Band {
    int first = 0;
    int last = 0;  // one past
    std::string deflated;
    uLong adler = 0;
    uLong length = 0;  // bytes fed in
    bool ok = false;
};

// Deflates the rows of one band as a raw stream: each row is the filter
// byte 0 and the pixels as R, G, B. Every band but the last ends on a byte
// boundary with an empty stored block, so the bands join into one stream.
void deflateBand(const QImage& image, Band& band, bool finalBand) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    const int width = image.width();
    std::string row(static_cast<size_t>(width) * 3 + 1, '\0');
    std::vector<unsigned char> buffer(1 << 16);
    band.adler = adler32(0, nullptr, 0);
    bool ok = true;
    for (int y = band.first; y < band.last && ok; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        char* o = row.data() + 1;
        for (int x = 0; x < width; ++x) {
            *o++ = static_cast<char>(qRed(px[x]));
            *o++ = static_cast<char>(qGreen(px[x]));
            *o++ = static_cast<char>(qBlue(px[x]));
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
    std::vector<std::thread> workers;
    for (int i = 1; i < bands; ++i) {
        workers.emplace_back(deflateBand, std::cref(image), std::ref(parts[static_cast<size_t>(i)]), i + 1 == bands);
    }
    deflateBand(image, parts[0], bands == 1);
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
    ihdr.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
    putChunk(out, "IHDR", ihdr);
    putChunk(out, "IDAT", idat);
    putChunk(out, "IEND", {});
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace maprender

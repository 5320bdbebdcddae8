#include "PngWriter.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>

namespace maprender {
namespace {

struct Sink {
    unsigned char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool failed = false;
};

void writeBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (sink->size + length > sink->capacity) {
        size_t capacity = sink->capacity ? sink->capacity * 2 : 65536;
        while (capacity < sink->size + length) {
            capacity *= 2;
        }
        void* grown = std::realloc(sink->data, capacity);
        if (!grown) {
            sink->failed = true;
            png_error(png, "out of memory");
        }
        sink->data = static_cast<unsigned char*>(grown);
        sink->capacity = capacity;
    }
    std::memcpy(sink->data + sink->size, bytes, length);
    sink->size += length;
}

void flushNothing(png_structp) {}

// Only plain C objects live in this frame, since libpng reports errors by
// longjmp.
bool encode(const QImage& image, Sink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, writeBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // RGB32 pixels are 0xffRRGGBB words: B, G, R, 0xff in memory on little
    // endian hosts, 0xff, R, G, B on big endian ones.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(png, image.constScanLine(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return !sink.failed;
}

}  // namespace

QByteArray encodePng(const QImage& image) {
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    Sink sink;
    QByteArray out;
    if (encode(rgb, sink)) {
        out = QByteArray(reinterpret_cast<const char*>(sink.data), static_cast<qsizetype>(sink.size));
    }
    std::free(sink.data);
    return out;
}

}  // namespace maprender

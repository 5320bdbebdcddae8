/*
 * Builds GIF files byte by byte and JPEG files through Qt, returning both as strings. The GIF
 * functions append the parts in the order the format demands: screen and palette, an optional
 * transparency block, the image descriptor, the code size, the coded data and the closing
 * semicolon. CodeWriter packs the codes into bytes and length-prefixed blocks, and its finish must
 * follow the last code.
 */
#include "Images.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <stdexcept>

namespace mapserver {

namespace {

// GIF stores the low byte first: 600 is 0x0258 and becomes 58 02.
void put16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void putScreen(std::string& out, int width, int height, const std::vector<std::uint32_t>& palette) {
    out += "GIF89a";
    put16(out, width);
    put16(out, height);
    out.push_back(static_cast<char>(0xf7));  // global table of 256 colours, 8 bits per primary
    out.push_back(0);                        // background index
    out.push_back(0);                        // no aspect ratio
    // The flags above promise 256 entries, so a shorter palette is filled up with black.
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t c = i < palette.size() ? palette[i] : 0;
        out.push_back(static_cast<char>((c >> 16) & 0xff));
        out.push_back(static_cast<char>((c >> 8) & 0xff));
        out.push_back(static_cast<char>(c & 0xff));
    }
}

void putImageDescriptor(std::string& out, int width, int height) {
    out.push_back(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.push_back(0);  // no local table, not interlaced
}

// Writes codes of a fixed width into GIF data sub-blocks.
class CodeWriter {
  public:
    explicit CodeWriter(std::string& out) : m_out(out) {}
    // Codes fill each byte from its low bits, and up to 7 bits wait for the next call. Code 256 at
    // 9 bits emits a zero byte and leaves a single 1 bit. A code must fit its width, as it is not
    // masked.
    void put(unsigned code, int width) {
        m_bits |= static_cast<std::uint32_t>(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            byte(static_cast<char>(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    void finish() {
        if (m_count > 0) {
            byte(static_cast<char>(m_bits & 0xff));
        }
        flushBlock();
        m_out.push_back(0);  // block terminator
    }

  private:
    void byte(char b) {
        m_block.push_back(b);
        // A block's length is stored in one byte, so 255 is the most it can hold.
        if (m_block.size() == 255) {
            flushBlock();
        }
    }
    void flushBlock() {
        // An empty block would write a zero length, which a decoder takes for the end of the data.
        if (!m_block.empty()) {
            m_out.push_back(static_cast<char>(m_block.size()));
            m_out += m_block;
            m_block.clear();
        }
    }
    std::string& m_out;
    std::string m_block;
    std::uint32_t m_bits = 0;
    int m_count = 0;
};

}  // namespace

std::string writeGif(int width, int height, const std::vector<std::uint8_t>& pixels,
                     const std::vector<std::uint32_t>& palette, int transparent) {
    // The format's size fields have 16 bits, and the product is taken in std::size_t because it
    // can exceed an int.
    if (width <= 0 || height <= 0 || width > 0xffff || height > 0xffff ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::runtime_error("writeGif: pixels do not match the size");
    }
    std::string out;
    putScreen(out, width, height, palette);
    // Index 0 is a valid choice, so only negative values mean none. The block must precede the
    // image it applies to.
    if (transparent >= 0) {
        out += "\x21\xf9\x04";
        out.push_back(1);  // transparent index given
        put16(out, 0);
        out.push_back(static_cast<char>(transparent));
        out.push_back(0);
    }
    putImageDescriptor(out, width, height);
    out.push_back(8);  // minimum code size
    // With 8-bit literals the codes are 9 bits wide; the decoder's table
    // grows by one entry per code after the first, so a clear code before
    // it reaches 512 entries keeps every code at 9 bits.
    constexpr unsigned kClear = 256;
    constexpr unsigned kEnd = 257;
    // New entries start at 258; 250 literals add 249 of them, up to 506, which stays below 512.
    constexpr int kLiteralsPerClear = 250;
    CodeWriter codes(out);
    // Starting at the limit makes the first code written a clear code.
    int sinceClear = kLiteralsPerClear;
    for (std::uint8_t p : pixels) {
        if (sinceClear == kLiteralsPerClear) {
            codes.put(kClear, 9);
            sinceClear = 0;
        }
        codes.put(p, 9);
        ++sinceClear;
    }
    codes.put(kEnd, 9);
    codes.finish();
    out.push_back(';');
    return out;
}

std::string writeGifHeaderOnly(int width, int height) {
    std::string out;
    putScreen(out, width, height, {0x000000, 0xffffff});
    putImageDescriptor(out, width, height);
    out.push_back(8);
    CodeWriter codes(out);
    // A clear and an end code make three bytes of data, whatever size is claimed.
    codes.put(256, 9);
    codes.put(257, 9);
    codes.finish();
    out.push_back(';');
    return out;
}

std::string writeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        throw std::runtime_error("cannot write JPEG: " + writer.errorString().toStdString());
    }
    // The length is passed explicitly because JPEG data contains zero bytes.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace mapserver

// The PNG writer's pictures decode to exactly the pixels they were made
// from, whichever row format the colours choose.
#include <gtest/gtest.h>

#include <QImage>

#include "PngWriter.h"

namespace {

// A picture of width x height whose pixel (x, y) takes colour
// palette[(x * 7 + y * 3) % colours], mixing the colours in every row.
QImage pattern(int width, int height, int colours) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int k = (x * 7 + y * 3) % colours;
            image.setPixel(x, y, qRgb(k & 0xff, (k * 37) & 0xff, k >> 8));
        }
    }
    return image;
}

// A picture of stripes of 32 rows, each with colours of its own:
// perStripe colours in stripe k are k * perStripe and up, so that later
// rows bring colours the earlier ones have not shown.
QImage stripes(int width, int height, int perStripe) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int k = (y / 32) * perStripe + (x + y) % perStripe;
            image.setPixel(x, y, qRgb(k & 0xff, (k * 37) & 0xff, k >> 8));
        }
    }
    return image;
}

struct Case {
    const char* what;
    int width;
    int height;
    int colours;
    int depth;      // bits per pixel the PNG header should give
    int colourType; // 3 palette, 2 RGB
    int perStripe = 0;  // stripes of their own colours instead of the mixed pattern
};

TEST(PngWriterTest, DecodesToTheSamePixels) {
    const Case cases[] = {
        {"one colour", 5, 3, 1, 4, 3},
        {"few colours, odd width", 33, 40, 16, 4, 3},
        {"17 colours", 64, 64, 17, 8, 3},
        {"256 colours, tall", 300, 700, 256, 8, 3},
        {"257 colours", 300, 90, 257, 8, 2},
        {"many colours, tall", 257, 500, 5000, 8, 2},
        {"new colours every 32 rows, 240 in all", 61, 256, 240, 8, 3, 30},
        {"new colours every 32 rows, 320 in all", 61, 256, 320, 8, 2, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage source = c.perStripe > 0 ? stripes(c.width, c.height, c.perStripe)
                                              : pattern(c.width, c.height, c.colours);
        const QByteArray png = maprender::encodePng(source);
        ASSERT_GT(png.size(), 33);
        // IHDR follows the 8-byte signature and its length and type.
        EXPECT_EQ(static_cast<unsigned char>(png[24]), c.depth);
        EXPECT_EQ(static_cast<unsigned char>(png[25]), c.colourType);
        const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(decoded.size(), source.size());
        int wrong = 0;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                wrong += (decoded.pixel(x, y) & 0xffffff) != (source.pixel(x, y) & 0xffffff);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace

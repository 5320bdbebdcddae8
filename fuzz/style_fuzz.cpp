// Feeds arbitrary style strings to DrawingStyle: a value that is not an
// integer may fail with MapException, nothing else may go wrong, and colour
// components stay between 0 and 1. The first four bytes also make a colour
// for the colour setters.
#include "render/DrawingStyle.h"
#include "util/MapException.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkComponents(const std::array<double, 3>& rgb) {
    for (double v : rgb) check(v >= 0.0 && v <= 1.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string style(data, data + size);
    DrawingStyle s;
    try {
        s.parseStyle(style);
    } catch (const mcutil::MapException&) {
    }
    checkComponents(s.StrokeColor);
    checkComponents(s.FillColor);

    if (size >= 4) {
        const QColor color(data[0], data[1], data[2], data[3]);
        const auto hex = DrawingStyle::toColorHexString(color);
        check(hex && (hex->empty() || hex->size() == 6));
        s.setStrokeColor(color);
        s.setFillColor(color);
        checkComponents(s.StrokeColor);
        checkComponents(s.FillColor);
    }
    return 0;
}

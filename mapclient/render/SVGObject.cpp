#include "render/SVGObject.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QString>

#include "render/MapFont.h"

namespace {

int clampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void SVGObject::setFontSize(int n) {
    if (n <= 0) {
        n = 8;
    }
    FontSize = n;
    font = createMapFont(u"Dialog", n);
}

bool SVGObject::calcFontRect(int px, int py) {
    if (Text.empty() || !font) {
        return false;
    }
    // Font metrics need the GUI application's font database.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    const QFontMetrics metrics(*font);
    setFontRect(px, py, metrics.lineSpacing(), metrics.horizontalAdvance(QString::fromStdU16String(Text)));
    return true;
}

void SVGObject::setFontRect(int px, int py, int height, int width) {
    TextHeight = height;
    TextWidth = width;
    // Anchors near the ends of the int range (clamped display points) must
    // not overflow.
    TextRect = Rectangle(px, clampToInt(int64_t{py} - TextHeight), clampToInt(int64_t{px} + TextWidth), py);
}

#include "render/MapFont.h"

#include <QString>
#include <QStringList>

QFont createMapFont(std::u16string_view family, int pointSize) {
    const QString name = QString::fromUtf16(family.data(), static_cast<qsizetype>(family.size()));
    QFont font(name);
    // The Japanese faces stand behind the two logical families, so that
    // map texts measure and draw the same on every system.
    if (name == QStringLiteral("Serif")) {
        font.setFamilies({name, QStringLiteral("IPAMincho")});
    } else {
        font.setFamilies({name, QStringLiteral("IPAGothic")});
    }
    font.setStyle(QFont::StyleNormal);
    font.setWeight(QFont::Normal);
    font.setPixelSize(pointSize > 0 ? pointSize : 1);
    return font;
}

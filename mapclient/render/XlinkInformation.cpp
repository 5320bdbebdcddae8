/*
 * Fills the link's optional parts on demand: layerList stays unset until a non-blank address
 * arrives, and each new display polygon replaces the last.
 */
#include "render/XlinkInformation.h"

#include "render/ValueText.h"

void XlinkInformation::addLayer(std::u16string_view s) {
    const std::u16string_view trimmed = valuetext::trim(s);
    if (trimmed.empty()) {
        return;
    }
    if (!layerList) {
        layerList.emplace();
        layerList->reserve(5);
    }
    layerList->emplace_back(trimmed);
}

Polygon& XlinkInformation::createDisplayXlinkPolygon() {
    DisplayPolygon.emplace();
    return *DisplayPolygon;
}

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trans/Geometry.h"

// One hyperlink area of a map document: a single target or, for an extended
// link, a set of map layer addresses with a common-area text.
class XlinkInformation {
public:
    static constexpr int TYPE_XLINK_SINGLE = 0;
    static constexpr int TYPE_XLINK_EXTENDED = 1;

    int TYPE = TYPE_XLINK_SINGLE;
    std::u16string xlinkhref;
    // The link's area in local points: the vertices of all objects of the
    // link group in document order.
    Polygon LocalPolygon;
    // The same area in display points, rebuilt by the painter on each paint.
    std::optional<Polygon> DisplayPolygon;
    int layerIndex = 0;
    // Map addresses of an extended link; made by the first addLayer.
    std::optional<std::vector<std::u16string>> layerList;
    // Common-area text of an extended link.
    std::optional<std::u16string> common;

    // Appends s without the blanks and control characters at its ends; a
    // text that is empty after trimming is ignored.
    void addLayer(std::u16string_view s);
    // Replaces DisplayPolygon by a new empty polygon and returns it.
    Polygon& createDisplayXlinkPolygon();
};

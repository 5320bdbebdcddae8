/*
 * Maps a drawing word to its type code and lower-case name: " GIF " gives TYPE_GIF and "gif",
 * while blank text falls through to SVG.
 */
#include "render/GraphicsData.h"

#include "render/ValueText.h"

void GraphicsData::setType(std::optional<std::u16string_view> s) {
    if (!s) {
        TYPE = TYPE_SVG;
        return;
    }
    const std::u16string_view word = valuetext::trim(*s);
    if (valuetext::equalsIgnoreCase(word, u"jpeg")) {
        TYPE = TYPE_JPEG;
        str_type = u"jpeg";
    } else if (valuetext::equalsIgnoreCase(word, u"gif")) {
        TYPE = TYPE_GIF;
        str_type = u"gif";
    } else {
        TYPE = TYPE_SVG;
        str_type = u"svg";
    }
}

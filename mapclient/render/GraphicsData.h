#pragma once

#include <optional>
#include <string>
#include <string_view>

// The drawing reference of a map document: which kind of drawing it has and
// the archive entry that holds it.
class GraphicsData {
public:
    static constexpr int TYPE_SVG = 0;
    static constexpr int TYPE_JPEG = 1;
    static constexpr int TYPE_GIF = 2;

    int TYPE = TYPE_SVG;
    std::u16string Link;
    // Upper-case name of the drawing or picture inside the received archive.
    std::u16string Href;
    // "svg", "jpeg" or "gif" once setType has seen a word.
    std::u16string str_type;

    // None gives TYPE_SVG and leaves str_type alone. Otherwise the trimmed
    // word is compared without regard to case with "svg", "jpeg" and "gif";
    // any other word counts as "svg".
    void setType(std::optional<std::u16string_view> s);
};

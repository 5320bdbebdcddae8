#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trans/Coordinates.h"

// One exec entry of a map document: a pause, or an access to further map
// data with its behaviour, its target address or layer list and its common
// area and unit. Filled by the document builder, read by the exec run and
// the map request list. Not thread-safe: the caller holds the lock that
// guards the layer's process list.
class ExecData {
public:
    // Entry kinds (TYPE_EXEC).
    static constexpr int EXEC_ACCESS = 0;
    static constexpr int EXEC_PAUSE = 1;
    // Room made for layer addresses on the first addLayer.
    static constexpr std::size_t LAYERS_RESERVED = 5;

    int TYPE_EXEC = 0;
    // Seconds to wait (pause).
    int Time = 0;
    // Behaviour code: one of ProcessList's BH_ codes.
    int TYPE_BEHAVIOR = 0;
    // 0: one target (access_url); 1: a list of layers (layerList).
    int TYPE_LINK = 0;
    std::optional<std::u16string> access_url;
    std::optional<std::vector<std::u16string>> layerList;
    // After the builder's calls: a unit such as D/WGS84, or an upper-cased
    // path.
    std::u16string Common;
    // Common area in global coordinates; all 0 when the entry has none.
    Coordinates CommonCoord;

    // The behaviour word, trimmed and without regard to case: "stay" 0,
    // "replace_all" 1, "replace" 2, "add" 3, "auto" 4, "reload_all" 6,
    // "delete" 7; any other word 0.
    void setBehavior(std::u16string_view word);
    // Time = text as an integer, 0 when it is not one.
    void setTime(std::u16string_view text);
    // Sets the single target address.
    void setXlink(std::u16string_view address);
    // Appends the trimmed address to layerList (made on first use) and sets
    // TYPE_LINK to 1.
    void addLayer(std::u16string_view address);
    // Reads a common text: an area "?bl=L,B&tr=R,T" into CommonCoord, a
    // "unit=..." text as its upper-cased unit, a path beginning with ".",
    // "/" or "http://" upper-cased into Common and access_url; anything else
    // is kept trimmed in Common. Throws mcutil::MapException when an area
    // is malformed; then CommonCoord is left as it was.
    void setCommon(std::u16string_view text);

    // The access path: access_url without a leading "http://", or with base
    // put in front when it begins with "/" or ".", else unchanged; none
    // without a target. The result is stored back in access_url, so a
    // second call applies the rule again to the result.
    std::optional<std::u16string> getAccessURL(std::u16string_view base);
    // The target without a leading "http://"; none without a target.
    std::optional<std::u16string> getXlink() const;
    // The layer addresses, or none when no layer was added.
    const std::vector<std::u16string>* getLayerList() const;
    const Coordinates& getCommonCoordinates() const { return CommonCoord; }
    // True when the sum of the four edges of CommonCoord is not 0.
    bool isCommonExits() const;
};

#pragma once

#include <optional>
#include <string>

// One choice item of a GUI part: the label shown to the user and the value
// sent in requests. Either may be missing. A value type; the parts that hold
// an item share it (see QueryData).
class ItemSet {
public:
    std::optional<std::u16string> Guititle;
    std::optional<std::u16string> Item;
};

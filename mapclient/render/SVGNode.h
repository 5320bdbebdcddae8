#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/SVGObject.h"

// A drawing group or a symbol definition: an ordered list of objects the
// node owns. Objects keep their address for the node's lifetime.
class SVGNode {
public:
    static constexpr int TYPE_DEFS = 0;
    static constexpr int TYPE_GROUP = 1;

    int TYPE = TYPE_GROUP;
    std::vector<std::unique_ptr<SVGObject>> objectList;
    // The symbol's identifier; empty for groups.
    std::u16string ID;

    // An empty node of the given kind, with room for 1000 objects.
    explicit SVGNode(int type = TYPE_GROUP);
    SVGNode(const SVGNode&) = delete;
    SVGNode& operator=(const SVGNode&) = delete;

    // Appends a new object with the defaults and returns it.
    SVGObject& addObject();
    // Object i, or none outside 0 to size - 1.
    SVGObject* getObject(int i) const;
    int getObjectSize() const;
};

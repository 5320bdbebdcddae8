#include "render/SVGNode.h"

SVGNode::SVGNode(int type) : TYPE(type) { objectList.reserve(1000); }

SVGObject& SVGNode::addObject() {
    objectList.push_back(std::make_unique<SVGObject>());
    return *objectList.back();
}

SVGObject* SVGNode::getObject(int i) const {
    if (i < 0 || i >= getObjectSize()) {
        return nullptr;
    }
    return objectList[static_cast<size_t>(i)].get();
}

int SVGNode::getObjectSize() const { return static_cast<int>(objectList.size()); }

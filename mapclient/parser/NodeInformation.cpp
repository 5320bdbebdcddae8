#include "parser/NodeInformation.h"

void NodeInformation::destructor() {
    tagList.clear();
    readData = nullptr;
    name = {};
}

const std::u16string_view* NodeInformation::startChunk() const {
    if (readData == nullptr || start < 0 || static_cast<std::size_t>(start) >= readData->size())
        return nullptr;
    return &(*readData)[static_cast<std::size_t>(start)];
}

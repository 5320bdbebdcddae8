#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/QueryData.h"

// One parameter or query block: its title, its name and its GUI parts in
// document order. Owns its parts. Not thread-safe (see QueryData).
class QueryDataList {
public:
    std::u16string Guititle;
    std::u16string Name;
    std::vector<std::unique_ptr<QueryData>> GuiPartsList;

    QueryDataList() = default;
    // A copy of other, as clone() makes it.
    QueryDataList(const QueryDataList& other);
    QueryDataList& operator=(const QueryDataList&) = delete;

    // Appends a new part of block kind procType and kind code type and
    // returns it; it lives as long as the block keeps it.
    QueryData& addGuiParts(int procType, int type);
    // Part i, or none when i is outside the list.
    QueryData* getGuiParts(int i) const;
    int getGuiPartsCount() const;

    // Takes other's title and name and replaces the parts by copies of
    // other's parts, in order (QueryData's copy rules). Cloning a block from
    // itself leaves it as it was, with fresh copies of its parts.
    void clone(const QueryDataList& other);
    // Empties title and name and drops every part.
    void reset();
};

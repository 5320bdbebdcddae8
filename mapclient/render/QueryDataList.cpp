/*
 * Manages the ordered parts of one block, each allocated on its own, so that references from
 * addGuiParts stay valid while the list grows. Copy construction goes through clone, which makes
 * new parts that share their choice items with the source.
 */
#include "render/QueryDataList.h"

QueryDataList::QueryDataList(const QueryDataList& other) { clone(other); }

QueryData& QueryDataList::addGuiParts(int procType, int type) {
    return *GuiPartsList.emplace_back(std::make_unique<QueryData>(procType, type));
}

QueryData* QueryDataList::getGuiParts(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= GuiPartsList.size()) return nullptr;
    return GuiPartsList[static_cast<size_t>(i)].get();
}

int QueryDataList::getGuiPartsCount() const { return static_cast<int>(GuiPartsList.size()); }

void QueryDataList::clone(const QueryDataList& other) {
    // The copies are made before anything is replaced, so that cloning from
    // itself works.
    std::vector<std::unique_ptr<QueryData>> parts;
    parts.reserve(other.GuiPartsList.size());
    for (const auto& part : other.GuiPartsList) parts.push_back(std::make_unique<QueryData>(*part));
    Guititle = other.Guititle;
    Name = other.Name;
    // Destroys the old parts, so pointers to them from getGuiParts or addGuiParts are invalid
    // after this.
    GuiPartsList = std::move(parts);
}

void QueryDataList::reset() {
    Guititle.clear();
    Name.clear();
    GuiPartsList.clear();
}

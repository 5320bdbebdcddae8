/*
 * Keeps the blocks and exec entries of a process list as separately allocated objects in vectors
 * of owning pointers. The add methods append and return a reference, the indexed getters share one
 * bounds-checked lookup, and removal or reset destroys the objects. Growth of a vector moves only
 * pointers, so references handed out earlier survive later additions.
 */
#include "render/ProcessList.h"

#include <algorithm>

#include "render/DatasetData.h"

namespace {

// Index 0 of an empty list gives null too, which is how getExecData() reports that there is no
// entry.
template <typename T>
T* at(const std::vector<std::unique_ptr<T>>& list, int i) {
    if (i < 0 || static_cast<size_t>(i) >= list.size()) return nullptr;
    return list[static_cast<size_t>(i)].get();
}

}  // namespace

ProcessList::ProcessList() : dataset(std::make_unique<DatasetData>()) {}

// Defined here because unique_ptr needs the complete DatasetData type to delete it.
ProcessList::~ProcessList() = default;

QueryDataList& ProcessList::addParamDataList() {
    return *paramList.emplace_back(std::make_unique<QueryDataList>());
}

QueryDataList& ProcessList::addParamDataList(const QueryDataList& block) {
    return *paramList.emplace_back(std::make_unique<QueryDataList>(block));
}

QueryDataList& ProcessList::addQueryDataList() {
    return *queryList.emplace_back(std::make_unique<QueryDataList>());
}

QueryDataList& ProcessList::addQueryDataList(const QueryDataList& block) {
    return *queryList.emplace_back(std::make_unique<QueryDataList>(block));
}

QueryDataList* ProcessList::getParamDataList(int i) const { return at(paramList, i); }

QueryDataList* ProcessList::getQueryDataList(int i) const { return at(queryList, i); }

int ProcessList::getParamListSize() const { return static_cast<int>(paramList.size()); }

int ProcessList::getQueryListSize() const { return static_cast<int>(queryList.size()); }

ExecData& ProcessList::addExecData() {
    return *execList.emplace_back(std::make_unique<ExecData>());
}

ExecData* ProcessList::getExecData() const { return at(execList, 0); }

ExecData* ProcessList::getExecData(int i) const { return at(execList, i); }

int ProcessList::getExecListSize() const { return static_cast<int>(execList.size()); }

void ProcessList::removeExecData(const ExecData* entry) {
    // Matches by address, not by content, so a different entry with equal content stays. The
    // caller's pointer dangles once its entry is erased.
    const auto it = std::find_if(execList.begin(), execList.end(),
                                 [entry](const auto& e) { return e.get() == entry; });
    if (it != execList.end()) execList.erase(it);
}

void ProcessList::deleteExecDataList() { execList.clear(); }

// Leaves layerManager as it is. Pointers to the old data set, blocks and entries are invalid
// afterwards.
void ProcessList::reset() {
    dataset = std::make_unique<DatasetData>();
    paramList.clear();
    queryList.clear();
    execList.clear();
    XMLDocumentHeader::reset();
}

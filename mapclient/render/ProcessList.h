#pragma once

#include <memory>
#include <vector>

#include "render/ExecData.h"
#include "render/QueryDataList.h"
#include "util/XMLDocumentHeader.h"

class DatasetData;
class LayerManager;

// The process part of a map document: its data-set record, its parameter
// and query blocks and its exec entries, in document order. Each layer
// record owns one. Not thread-safe: a parse, the dialogs and the exec run
// use it under the lock that guards the layer's data.
class ProcessList : public XMLDocumentHeader {
public:
    // Behaviour codes of access entries (ExecData::TYPE_BEHAVIOR).
    static constexpr int BH_STAY = 0;
    static constexpr int BH_REPLACE_ALL = 1;
    static constexpr int BH_REPLACE = 2;
    static constexpr int BH_ADD = 3;
    static constexpr int BH_AUTO = 4;
    static constexpr int BH_NONE = 5;
    static constexpr int BH_RELOAD_ALL = 6;
    static constexpr int BH_DELETE = 7;

    // Never null.
    std::unique_ptr<DatasetData> dataset;
    // The first block is the layer's parameter block.
    std::vector<std::unique_ptr<QueryDataList>> paramList;
    std::vector<std::unique_ptr<QueryDataList>> queryList;
    std::vector<std::unique_ptr<ExecData>> execList;
    // Not owned; set by the layer record that owns this list.
    LayerManager* layerManager = nullptr;

    ProcessList();
    ~ProcessList() override;
    ProcessList(const ProcessList&) = delete;
    ProcessList& operator=(const ProcessList&) = delete;

    // Append a new empty block, or a copy of block, and return it. The
    // reference stays valid until the block is removed by reset().
    QueryDataList& addParamDataList();
    QueryDataList& addParamDataList(const QueryDataList& block);
    QueryDataList& addQueryDataList();
    QueryDataList& addQueryDataList(const QueryDataList& block);
    // Block i, or none when i is outside the list.
    QueryDataList* getParamDataList(int i) const;
    QueryDataList* getQueryDataList(int i) const;
    int getParamListSize() const;
    int getQueryListSize() const;

    // Appends a new entry and returns it.
    ExecData& addExecData();
    // The first entry, or none when there is none.
    ExecData* getExecData() const;
    // Entry i, or none when i is outside the list.
    ExecData* getExecData(int i) const;
    int getExecListSize() const;
    // Removes (and destroys) that very entry if the list holds it.
    void removeExecData(const ExecData* entry);
    void deleteExecDataList();

    // A fresh data-set record, no blocks, no entries, the header restored.
    void reset();
};

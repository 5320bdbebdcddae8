#include "render/DatasetData.h"
#include "render/ProcessList.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessList, NewListIsEmpty) {
    const ProcessList list;
    ASSERT_NE(list.dataset, nullptr);
    EXPECT_EQ(list.getParamListSize(), 0);
    EXPECT_EQ(list.getQueryListSize(), 0);
    EXPECT_EQ(list.getExecListSize(), 0);
    EXPECT_EQ(list.getParamDataList(0), nullptr);
    EXPECT_EQ(list.getQueryDataList(0), nullptr);
    EXPECT_EQ(list.getExecData(), nullptr);
    EXPECT_EQ(list.getExecData(0), nullptr);
    EXPECT_EQ(list.layerManager, nullptr);
}

TEST(ProcessList, BlocksInOrderAndNoneOutside) {
    ProcessList list;
    QueryDataList& first = list.addQueryDataList();
    first.Name = u"first";
    first.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_TEXT).Name = u"t";
    QueryDataList& second = list.addQueryDataList(first);
    QueryDataList& param = list.addParamDataList();

    ASSERT_EQ(list.getQueryListSize(), 2);
    EXPECT_EQ(list.getQueryDataList(0), &first);
    EXPECT_EQ(list.getQueryDataList(1), &second);
    EXPECT_EQ(list.getQueryDataList(2), nullptr);  // index equal to the size
    EXPECT_EQ(list.getQueryDataList(-1), nullptr);
    EXPECT_EQ(list.getParamListSize(), 1);
    EXPECT_EQ(list.getParamDataList(0), &param);
    EXPECT_EQ(list.getParamDataList(1), nullptr);

    // The appended copy has its own parts.
    EXPECT_EQ(second.Name, u"first");
    ASSERT_EQ(second.getGuiPartsCount(), 1);
    EXPECT_NE(second.getGuiParts(0), first.getGuiParts(0));
    EXPECT_EQ(second.getGuiParts(0)->Name, u"t");
    QueryDataList& paramCopy = list.addParamDataList(first);
    EXPECT_EQ(list.getParamDataList(1), &paramCopy);
    EXPECT_EQ(paramCopy.getGuiPartsCount(), 1);
}

TEST(ProcessList, ExecEntriesAreRemovedByIdentity) {
    ProcessList list;
    ExecData& a = list.addExecData();
    ExecData& b = list.addExecData();
    ExecData& c = list.addExecData();
    EXPECT_EQ(list.getExecData(), &a);
    EXPECT_EQ(list.getExecData(2), &c);
    EXPECT_EQ(list.getExecData(3), nullptr);

    const ExecData lookalike;  // equal values, but not an entry of the list
    list.removeExecData(&lookalike);
    list.removeExecData(nullptr);
    EXPECT_EQ(list.getExecListSize(), 3);

    list.removeExecData(&b);
    ASSERT_EQ(list.getExecListSize(), 2);
    EXPECT_EQ(list.getExecData(0), &a);
    EXPECT_EQ(list.getExecData(1), &c);
    list.removeExecData(&a);
    EXPECT_EQ(list.getExecData(), &c);

    list.addExecData();
    list.deleteExecDataList();
    EXPECT_EQ(list.getExecListSize(), 0);
    EXPECT_EQ(list.getExecData(), nullptr);
}

TEST(ProcessList, ResetStartsAgain) {
    ProcessList list;
    list.dataset->Name = u"roads";
    list.dataset->Copyright = u"(c)";
    list.Version = u"1.0";
    list.setEncoding(u"SJIS");
    list.addParamDataList().Name = u"p";
    list.addQueryDataList();
    list.addExecData();

    list.reset();
    ASSERT_NE(list.dataset, nullptr);
    EXPECT_TRUE(list.dataset->Name.empty());
    EXPECT_TRUE(list.dataset->Copyright.empty());
    EXPECT_EQ(list.getParamListSize(), 0);
    EXPECT_EQ(list.getQueryListSize(), 0);
    EXPECT_EQ(list.getExecListSize(), 0);
    EXPECT_TRUE(list.Version.empty());
    EXPECT_TRUE(list.Encoding.empty());
    EXPECT_EQ(list.TYPE_ENCODING, XMLDocumentHeader::TYPE_UNKNOWN);
}

}  // namespace

/*
 * Tests the browsing history of map requests: single entries, stepping back and forth, and use
 * from several threads. addHistory turns an MRLInformation into a shared RequestHistory, appends
 * it and makes it the present one; getPrevious and getNext move the present index. The index and
 * the list are separate state, and several tests look at what happens when they do not match.
 * Entries are shared pointers, so tests compare them by identity.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "render/MRLInformation.h"
#include "render/RequestHistory.h"
#include "render/URLManager.h"

namespace {

// Empty strings are added like any other address, and an empty list gives an MRL without entries.
// L and T get distinct values so that a copy can be recognised.
MRLInformation mrlWith(std::initializer_list<std::u16string> urls) {
    MRLInformation mrl;
    for (const std::u16string& u : urls) mrl.addLayer(u);
    mrl.Protocol = u"http://";
    mrl.L = 1.0;
    mrl.T = 2.0;
    return mrl;
}

TEST(RequestHistoryEntry, CopiesTheMRLAndHasOneEmptySlotPerURLEntry) {
    MRLInformation mrl = mrlWith({u"a.ovsd", u"", u"c.ovsd"});
    RequestHistory entry(mrl);
    mrl.addLayer(u"later.ovsd");
    EXPECT_EQ(entry.MRL.getURLList(), (std::vector<std::u16string>{u"a.ovsd", u"", u"c.ovsd"}));
    EXPECT_EQ(entry.MRL.L, 1.0);
    EXPECT_EQ(entry.getViewCoordinates(), Coordinates());
    // The empty address counts too, which keeps slot numbers equal to places in the URL list.
    EXPECT_EQ(entry.getParamStrings(), std::vector<std::u16string>(3));

    // Indexes -1 and 3 lie just outside the three slots; such writes are dropped without an error,
    // and reading outside gives an empty string.
    const std::pair<int, std::u16string> writes[] = {{-1, u"&x=-1"}, {1, u"&x=1"}, {3, u"&x=3"}};
    for (const auto& [index, text] : writes) entry.addParamRequestString(index, text);
    EXPECT_EQ(entry.getParamStrings(), (std::vector<std::u16string>{u"", u"&x=1", u""}));
    EXPECT_EQ(entry.getParamRequestString(7), u"");

    entry.setViewCoordinates({1.5, 2.5, 3.5, 4.5});
    entry.setRequestString(u"?bl=1.5");
    EXPECT_EQ(entry.getViewCoordinates(), Coordinates(1.5, 2.5, 3.5, 4.5));
    EXPECT_EQ(entry.getRequestString(), u"?bl=1.5");
}

// A history of n entries, the present one the last.
std::vector<std::shared_ptr<RequestHistory>> fill(URLManager& m, int n) {
    // The pointers are shared with the list, so they stay usable after the list lets go of an
    // entry.
    std::vector<std::shared_ptr<RequestHistory>> made;
    for (int i = 0; i < n; ++i) made.push_back(m.addHistory(mrlWith({u"a.ovsd"})));
    return made;
}

TEST(URLManagerHistory, NewRequestAfterGoingBackDropsTheForwardEntries) {
    URLManager m;
    const auto made = fill(m, 5);
    EXPECT_EQ(m.getPresentIndex(), 4);
    EXPECT_EQ(m.getPrevious(), made[3]);
    EXPECT_EQ(m.getPrevious(), made[2]);
    // Two steps back from index 4 leave the present at 2. The new request cuts off entries 3 and 4
    // and takes place 3, leaving four entries.
    const auto added = m.addHistory(mrlWith({u"b.ovsd"}));
    EXPECT_EQ(m.size(), 4);
    EXPECT_EQ(m.getPresentIndex(), 3);
    EXPECT_EQ(m.getList(3), added);
    EXPECT_EQ(m.getList(2), made[2]);
    EXPECT_EQ(m.getPresent(), added);
    // Whoever still holds a dropped entry keeps a valid one.
    made[4]->setRequestString(u"?late");
    EXPECT_EQ(made[4]->getRequestString(), u"?late");
}

TEST(URLManagerHistory, StepsStopAtTheEndsWithoutMovingTheIndex) {
    URLManager m;
    // On an empty list the index is 0 although no entry 0 exists, so index 0 alone does not mean
    // there is a present entry.
    EXPECT_EQ(m.getPresent(), nullptr);
    EXPECT_EQ(m.getPrevious(), nullptr);
    EXPECT_EQ(m.getNext(), nullptr);
    EXPECT_EQ(m.getPresentIndex(), 0);

    const auto made = fill(m, 2);
    EXPECT_EQ(m.getNext(), nullptr);
    EXPECT_EQ(m.getPresentIndex(), 1);
    EXPECT_EQ(m.getPrevious(), made[0]);
    EXPECT_EQ(m.getPrevious(), nullptr);
    EXPECT_EQ(m.getPresentIndex(), 0);
    EXPECT_EQ(m.getNext(), made[1]);
    for (int outside : {-1, 2}) EXPECT_EQ(m.getList(outside), nullptr) << outside;
}

TEST(URLManagerHistory, ResetEmptiesTheListAndKeepsTheIndexDestructorReturnsItToZero) {
    URLManager m;
    fill(m, 3);
    m.reset();
    EXPECT_EQ(m.size(), 0);
    // The index now points past the empty list, so getPresent has to check the range. The next
    // addHistory lands at 0, not at 3.
    EXPECT_EQ(m.getPresentIndex(), 2);
    EXPECT_EQ(m.getPresent(), nullptr);
    EXPECT_EQ(m.getPrevious(), nullptr);
    const auto first = m.addHistory(mrlWith({}));
    EXPECT_EQ(m.getPresentIndex(), 0);
    EXPECT_EQ(m.getPresent(), first);

    fill(m, 2);
    // This is an ordinary method with that name, not ~URLManager, so the object can still be asked
    // for its state afterwards.
    m.destructor();
    EXPECT_EQ(m.size(), 0);
    EXPECT_EQ(m.getPresentIndex(), 0);
}

TEST(URLManagerHistory, RequestThreadsAndTheEventThreadShareTheList) {
    URLManager m;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&m] {
            // Each thread writes only to the entry it has just added, whose single URL gives it
            // the one slot 0.
            for (int i = 0; i < 200; ++i)
                m.addHistory(mrlWith({u"a.ovsd"}))->addParamRequestString(0, u"&p=1");
        });
    }
    threads.emplace_back([&m] {
        for (int i = 0; i < 400; ++i) {
            if (const auto e = m.getPresent()) {
                EXPECT_EQ(e->getParamCount(), 1);
            }
            // size and getList are two separate calls, and the list may grow in between. The check
            // holds because no thread here steps back or resets, so entries are never removed.
            if (const int n = m.size(); n > 0) {
                EXPECT_NE(m.getList(n - 1), nullptr);
            }
        }
    });
    for (std::thread& t : threads) t.join();
    // 4 threads * 200 requests = 800; a lost update would show up here or in the index.
    EXPECT_EQ(m.size(), 800);
    EXPECT_EQ(m.getPresentIndex(), 799);
}

}  // namespace

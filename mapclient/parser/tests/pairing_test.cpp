// The pairing groups elements and end tags by name; this checks it against
// the straightforward pairing on random documents.
#include "parser/DocumentStructParser.h"
#include "parser/NodeInformation.h"
#include "parser/UTParse.h"
#include "ReferencePairing.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A random map-like document: nested and self-closing tags of a few names
// (among them "?xml" and "xml", which share end tags), stray end tags, text,
// comments, values holding "/" or ">", blanks and TABs.
std::u16string randomDocument(std::mt19937& rng) {
    static const std::u16string names[] = {u"g", u"item", u"text", u"?xml", u"xml", u"a"};
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> name(0, 5);
    std::u16string doc;
    std::vector<std::u16string> open;
    const int parts = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < parts; ++i) {
        const std::u16string& n = names[static_cast<std::size_t>(name(rng))];
        switch (pick(rng)) {
        case 0: case 1: case 2:
            doc += u"<" + n + u" v=\"1/2\">";
            open.push_back(n);
            break;
        case 3: case 4:
            if (!open.empty()) {
                doc += u"</" + open.back() + u">";
                open.pop_back();
            }
            break;
        case 5: doc += u"<" + n + u" r=\"3\"/>"; break;
        case 6: doc += u"</" + n + u">"; break;
        case 7: doc += u"\n\t text"; break;
        case 8: doc += u"<!-- c/d -->"; break;
        default: doc += u"<" + n + u" t=\"a>b\" />"; break;
        }
    }
    return doc;
}

TEST(Pairing, SamePartnersAsTheStraightforwardPairing) {
    std::mt19937 rng(20261222);
    const UTParse u;
    for (int round = 0; round < 2000; ++round) {
        const std::u16string doc = randomDocument(rng);
        ChunkList chunks;
        u.sortDocument(doc, chunks);

        NodeList fast, slow;
        DocumentStructParser a(chunks, fast), b(chunks, slow);
        // Every other round reads the chunks twice: the lists then hold
        // everything twice, and the pairing must still count all of it.
        for (int reads = 1 + round % 2; reads > 0; --reads) {
            a.readDocument();
            b.readDocument();
        }
        a.interrelateNamespace();
        referencePairing(slow, b.endNodeList);

        ASSERT_EQ(fast.size(), slow.size());
        for (std::size_t i = 0; i < fast.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + " element " + std::to_string(i));
            EXPECT_EQ(fast[i].name, slow[i].name);
            EXPECT_EQ(fast[i].start, slow[i].start);
            EXPECT_EQ(fast[i].end, slow[i].end);
            EXPECT_EQ(fast[i].nest_id, slow[i].nest_id);
            EXPECT_EQ(fast[i].node_index, slow[i].node_index);
        }
        if (HasFailure()) break;
    }
}

}  // namespace

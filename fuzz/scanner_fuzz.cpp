// Feeds arbitrary text through the whole scanner: chunking, element list,
// pairing (checked against the straightforward pairing on small inputs),
// attribute splitting and recognition, the "&amp;" copy and the tokenizer.
// Each input byte becomes one character, so the corpus stays readable.
#include "parser/DocumentStructParser.h"
#include "parser/ParameterParser.h"
#include "parser/UTParse.h"
#include "parser/tests/ReferencePairing.h"
#include "util/CharacterTokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct RangeCheck : ParseParamHandler {
    void foundParameter(std::u16string_view chunk, int nf, int nl, int vf, int vl) override {
        const int n = static_cast<int>(chunk.size());
        check(0 <= nf && nf <= nl && nl < vf && vf <= vl && vl < n);
    }
};

const std::u16string_view kRegistered[] = {
    u"version", u"encoding", u"style", u"type", u"xml:link", u"behavior", u"threshold",
    u"guititle", u"name", u"id", u"points", u"x", u"y", u"cx", u"cy", u"r", u"xlink:href",
    u"xlink:type", u"common", u"href", u"layer", u"num", u"time", u"d", u"class", u"int"};

void tokenize(std::u16string_view text, char16_t delim) {
    CharacterTokenizer t(text, delim);
    int lastPos = -1;
    while (t.hasMoreTokens()) {
        const auto token = t.nextToken();
        check(token.has_value());
        check(token->first >= 0 && token->second < static_cast<int>(text.size()));
        check(t.pos > lastPos);  // always moves on
        lastPos = t.pos;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Writable: the attribute parsing below collapses "&amp;" in place, as
    // the builder does in its own copy of the document.
    std::u16string doc(data, data + size);
    const UTParse util;

    ChunkList chunks;
    util.sortDocument(doc, chunks);
    for (const auto& c : chunks) check(!c.empty());

    NodeList nodes, reference;
    DocumentStructParser parser(chunks, nodes);
    parser.util = &util;
    parser.readDocument();
    parser.interrelateNamespace();
    const int count = static_cast<int>(chunks.size());
    for (const auto& n : nodes) check(n.start >= 0 && n.start < count && n.end >= -1 && n.end < count);

    if (nodes.size() < 500) {
        DocumentStructParser plain(chunks, reference);
        plain.readDocument();
        referencePairing(reference, plain.endNodeList);
        check(reference.size() == nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            check(nodes[i].end == reference[i].end && nodes[i].nest_id == reference[i].nest_id &&
                  nodes[i].node_index == reference[i].node_index);
        plain.destructor();
    }

    for (auto& c : chunks) {
        util.removeXMLKeyword(c, 0, static_cast<int>(c.size()) - 1);
        tokenize(c, u' ');
        tokenize(c, u';');
        RangeCheck ranges;
        std::u16string copy(c);
        const int to = util.getEndPosTrimedAMP(copy, 0, static_cast<int>(copy.size()) - 1);
        check(to < static_cast<int>(copy.size()) && copy.size() == c.size());
        util.getParameter(ranges, copy, 0, static_cast<int>(copy.size()) - 1);
    }

    ParameterParser attributes(util);
    for (auto& n : nodes) {
        for (auto name : kRegistered) n.registerName(name);
        attributes.reset();
        attributes.parse(n);
    }
    parser.destructor();
    check(nodes.empty());
    return 0;
}

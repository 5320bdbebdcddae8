#include "parser/DocumentStructParser.h"

#include <algorithm>
#include <unordered_map>

#include "parser/NameHash.h"

std::u16string DocumentStructParser::EndTag::name() const {
    std::u16string n;
    n.reserve(base.size() + 2);
    n.push_back(u'/');
    n.append(base);
    if (closed) n.push_back(u'/');
    return n;
}

DocumentStructParser::DocumentStructParser(ChunkList& readData, NodeList& nodeList)
    : readData(readData), nodeList(nodeList) {}

const UTParse& DocumentStructParser::utilOrDefault() const {
    static const UTParse shared;
    return util ? *util : shared;
}

void DocumentStructParser::readDocument() {
    const UTParse& u = utilOrDefault();
    // A chunk holds at most one start tag and one end tag. Map documents
    // have a start tag in about six chunks of ten (the rest are end tags and
    // texts), so room for three in four keeps the element list from being
    // moved while it fills without holding much more than it needs; a
    // document of start tags only makes it grow once. The end list gets
    // room for one per chunk, so it is never moved either; what stays unused
    // is never touched.
    nodeList.reserve(nodeList.size() + readData.size() / 4 * 3 + 16);
    endNodeList.reserve(endNodeList.size() + readData.size());
    for (std::size_t k = 0; k < readData.size(); ++k) {
        const std::u16string_view chunk = readData[k];
        const int startAt = u.isStartOfTag(chunk);
        const int endAt = u.isEndOfTag(chunk);
        if (startAt >= 0) {
            // A start tag's name is marked only when nothing but blanks
            // stands between "<" and ">"; the name is then "/" alone.
            if (const std::optional<UTParse::TagName> name = u.getTagNameParts(chunk, startAt)) {
                NodeInformation& node = nodeList.emplace_back();
                node.name = name->marked ? std::u16string_view(u"/") : name->text;
                node.start = static_cast<int>(k);
                if (endAt >= 0) node.end = static_cast<int>(k);
                node.readData = &readData;
                node.util = &u;
            }
        }
        if (endAt >= 0) {
            if (const std::optional<UTParse::TagName> name = u.getTagNameParts(chunk, endAt))
                endNodeList.push_back(EndTag{name->text, name->marked, static_cast<int>(k)});
        }
    }
}

void DocumentStructParser::interrelateNamespace() {
    // The k-th start tag of a name pairs with the k-th end tag of that name.
    // Two passes in document order, one over the end tags and one over the
    // elements, each with one table look-up per object: every object is
    // visited once, in the order it lies in memory, so the cost per element
    // does not grow with the document.
    //
    // End names never hold "/" except the marking of a self-closing tag, and
    // element names hold it only as the name "/" of a tag without one. So an
    // element name (without a leading "?") x takes as candidates the end tags
    // after whose "/" stands x, plain or self-closing; and a name x + "/"
    // takes the self-closing end tags of x. "?xml" and "xml" thus share one
    // list of candidates.
    struct Candidates {
        std::vector<int> any;     // chunk numbers of the end tags of the name
        std::vector<int> closed;  // those of them that are self-closing
    };
    std::unordered_map<std::u16string_view, Candidates, NameHash> endsByBase;
    endsByBase.reserve(64);
    // The names are views into the document, which on a large one has long
    // left the cache since readDocument: they are fetched a few objects
    // ahead, so that the look-ups do not wait for memory one by one.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < endNodeList.size(); ++i) {
        if (i + kAhead < endNodeList.size()) __builtin_prefetch(endNodeList[i + kAhead].base.data());
        const EndTag& e = endNodeList[i];
        Candidates& c = endsByBase[e.base];
        c.any.push_back(e.end);
        if (e.closed) c.closed.push_back(e.end);
    }

    struct Name {
        const std::vector<int>* candidates = nullptr;
        int count = 0;   // elements of this name so far
        int first = -1;  // index of the first of them
    };
    std::unordered_map<std::u16string_view, Name, NameHash> names;
    names.reserve(64);
    static const std::vector<int> none;
    for (std::size_t i = 0; i < nodeList.size(); ++i) {
        if (i + kAhead < nodeList.size()) __builtin_prefetch(nodeList[i + kAhead].name.data());
        NodeInformation& node = nodeList[i];
        node.node_index = static_cast<int>(i);
        auto [it, inserted] = names.try_emplace(node.name);
        Name& name = it->second;
        if (inserted) {
            std::u16string_view base = node.name;
            if (!base.empty() && base[0] == u'?') base.remove_prefix(1);
            const bool marked = !base.empty() && base.back() == u'/';
            if (marked) base.remove_suffix(1);
            const auto found = endsByBase.find(base);
            name.candidates = found == endsByBase.end() ? &none
                              : marked                  ? &found->second.closed
                                                        : &found->second.any;
            name.first = static_cast<int>(i);
        }
        const int occurrence = name.count++;
        // Numbered from 0 when the name occurs more than once; a name seen
        // only once goes back to -1 below.
        node.nest_id = occurrence;
        const std::vector<int>& candidates = *name.candidates;
        if (candidates.empty())
            node.end = node.start;
        else if (static_cast<std::size_t>(occurrence) < candidates.size())
            node.end = candidates[static_cast<std::size_t>(occurrence)];
    }
    for (const auto& entry : names)
        if (entry.second.count == 1) nodeList[static_cast<std::size_t>(entry.second.first)].nest_id = -1;
}

NodeInformation* DocumentStructParser::getNodeInfo(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= nodeList.size()) return nullptr;
    return &nodeList[static_cast<std::size_t>(index)];
}

NodeInformation* DocumentStructParser::getNodeInfo(std::u16string_view name) const {
    return getNodeInfo(name, 0, static_cast<int>(nodeList.size()));
}

NodeInformation* DocumentStructParser::getNodeInfo(std::u16string_view name, int from,
                                                   int to) const {
    to = std::min(to, static_cast<int>(nodeList.size()));
    for (int i = std::max(from, 0); i < to; ++i)
        if (nodeList[static_cast<std::size_t>(i)].name == name)
            return &nodeList[static_cast<std::size_t>(i)];
    return nullptr;
}

void DocumentStructParser::destructor() {
    nodeList.clear();
    endNodeList.clear();
    // Give the memory back: the lists of a large document are large.
    nodeList.shrink_to_fit();
    endNodeList.shrink_to_fit();
}

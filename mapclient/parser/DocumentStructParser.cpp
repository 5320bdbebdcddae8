#include "parser/DocumentStructParser.h"

#include <algorithm>
#include <iterator>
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

DocumentStructParser::DocumentStructParser(std::vector<std::u16string_view>& readData,
                                           std::vector<NodeInformation>& nodeList)
    : readData(readData), nodeList(nodeList) {}

const UTParse& DocumentStructParser::utilOrDefault() const {
    static const UTParse shared;
    return util ? *util : shared;
}

void DocumentStructParser::readDocument() {
    const UTParse& u = utilOrDefault();
    // Room for the elements without reserving one per chunk: a chunk that
    // holds no "<" or begins with "</" is never a start tag, so the rest is
    // a close upper bound. The end list grows as it goes; it is short-lived.
    std::size_t starts = 0;
    for (const std::u16string_view chunk : readData) {
        if (chunk.empty()) continue;
        if (chunk[0] == u'<' ? chunk.size() < 2 || chunk[1] != u'/'
                             : chunk.find(u'<') != std::u16string_view::npos)
            ++starts;
    }
    nodeList.reserve(nodeList.size() + starts);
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
    // Instead of comparing every element with every later one and walking
    // the end list per element, elements and end tags are grouped by name
    // once; every step below is linear in the number of objects.
    std::unordered_map<std::u16string_view, std::vector<int>, NameHash> elementsByName;
    elementsByName.reserve(64);
    for (std::size_t i = 0; i < nodeList.size(); ++i) {
        NodeInformation& node = nodeList[i];
        node.node_index = static_cast<int>(i);
        elementsByName[node.name].push_back(static_cast<int>(i));
    }
    // End tags by the characters after their "/", plain and self-closing
    // apart. Names never hold "/" except the marking of a self-closing tag,
    // so "/" + x names the plain end tags of x, or, when x ends in "/", the
    // self-closing ones of x without it.
    std::unordered_map<std::u16string_view, std::vector<int>, NameHash> plainEnds, closedEnds;
    plainEnds.reserve(64);
    closedEnds.reserve(64);
    for (std::size_t i = 0; i < endNodeList.size(); ++i) {
        const EndTag& e = endNodeList[i];
        (e.closed ? closedEnds : plainEnds)[e.base].push_back(static_cast<int>(i));
    }
    const std::vector<int> none;
    const auto endsIn = [&](const auto& ends, std::u16string_view base) -> const std::vector<int>& {
        const auto it = ends.find(base);
        return it == ends.end() ? none : it->second;
    };

    // The end tags that count for one element name: those named "/" + base
    // or "/" + base + "/", in end-list order. Names beginning with "?" use
    // the rest of the name as base; "?xml" and "xml" thus share one list.
    std::unordered_map<std::u16string_view, std::vector<int>, NameHash> candidatesByBase;
    for (auto& [name, members] : elementsByName) {
        if (members.size() > 1) {
            for (std::size_t k = 0; k < members.size(); ++k)
                nodeList[static_cast<std::size_t>(members[k])].nest_id = static_cast<int>(k);
        }
        const std::u16string_view base = !name.empty() && name[0] == u'?' ? name.substr(1) : name;
        auto [it, inserted] = candidatesByBase.try_emplace(base);
        std::vector<int>& candidates = it->second;
        if (inserted) {
            const std::vector<int>& a = !base.empty() && base.back() == u'/'
                                            ? endsIn(closedEnds, base.substr(0, base.size() - 1))
                                            : endsIn(plainEnds, base);
            const std::vector<int>& b = endsIn(closedEnds, base);
            candidates.reserve(a.size() + b.size());
            std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(candidates));
        }
        for (int index : members) {
            NodeInformation& node = nodeList[static_cast<std::size_t>(index)];
            if (candidates.empty()) {
                node.end = node.start;
                continue;
            }
            const std::size_t count = node.nest_id < 0 ? 0 : static_cast<std::size_t>(node.nest_id);
            if (count < candidates.size())
                node.end = endNodeList[static_cast<std::size_t>(candidates[count])].end;
        }
    }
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

#include "parser/DocumentStructParser.h"

#include <algorithm>
#include <unordered_map>

DocumentStructParser::DocumentStructParser(std::vector<std::u16string>& readData,
                                           std::vector<std::unique_ptr<NodeInformation>>& nodeList)
    : readData(readData), nodeList(nodeList) {}

const UTParse& DocumentStructParser::utilOrDefault() const {
    static const UTParse shared;
    return util ? *util : shared;
}

void DocumentStructParser::readDocument() {
    const UTParse& u = utilOrDefault();
    nodeList.reserve(nodeList.size() + readData.size());
    endNodeList.reserve(endNodeList.size() + readData.size());
    for (std::size_t k = 0; k < readData.size(); ++k) {
        const std::u16string_view chunk = readData[k];
        const int startAt = u.isStartOfTag(chunk);
        const int endAt = u.isEndOfTag(chunk);
        if (startAt >= 0) {
            std::optional<std::u16string> name = u.getTagName(chunk, startAt);
            if (name && !name->empty()) {
                auto node = std::make_unique<NodeInformation>();
                node->name = std::move(*name);
                node->start = static_cast<int>(k);
                if (endAt >= 0) node->end = static_cast<int>(k);
                node->readData = &readData;
                node->util = &u;
                nodeList.push_back(std::move(node));
            }
        }
        if (endAt >= 0) {
            std::optional<std::u16string> name = u.getTagName(chunk, endAt);
            if (name) {
                auto node = std::make_unique<NodeInformation>();
                node->name.reserve(name->size() + 1);
                node->name.push_back(u'/');
                node->name.append(*name);
                node->end = static_cast<int>(k);
                node->readData = &readData;
                node->util = &u;
                endNodeList.push_back(std::move(node));
            }
        }
    }
}

void DocumentStructParser::interrelateNamespace() {
    // The k-th start tag of a name pairs with the k-th end tag of that name.
    // Instead of comparing every element with every later one and walking
    // the end list per element, elements and end tags are grouped by name
    // once; every step below is linear in the number of objects.
    std::unordered_map<std::u16string_view, std::vector<int>> elementsByName;
    elementsByName.reserve(64);
    for (std::size_t i = 0; i < nodeList.size(); ++i) {
        NodeInformation& node = *nodeList[i];
        node.node_index = static_cast<int>(i);
        elementsByName[node.name].push_back(static_cast<int>(i));
    }
    std::unordered_map<std::u16string_view, std::vector<int>> endsByName;
    endsByName.reserve(64);
    for (std::size_t i = 0; i < endNodeList.size(); ++i)
        endsByName[endNodeList[i]->name].push_back(static_cast<int>(i));

    // The end tags that count for one element name: those named "/" + base
    // or "/" + base + "/", in end-list order. Names beginning with "?" use
    // the rest of the name as base; "?xml" and "xml" thus share one list.
    std::unordered_map<std::u16string, std::vector<int>> candidatesByBase;
    const std::vector<int> none;
    auto endsNamed = [&](const std::u16string& endName) -> const std::vector<int>& {
        const auto it = endsByName.find(endName);
        return it == endsByName.end() ? none : it->second;
    };

    for (auto& [name, members] : elementsByName) {
        if (members.size() > 1) {
            for (std::size_t k = 0; k < members.size(); ++k)
                nodeList[static_cast<std::size_t>(members[k])]->nest_id = static_cast<int>(k);
        }
        const std::u16string_view base = !name.empty() && name[0] == u'?' ? name.substr(1) : name;
        auto [it, inserted] = candidatesByBase.try_emplace(std::u16string(base));
        std::vector<int>& candidates = it->second;
        if (inserted) {
            std::u16string plain = u"/";
            plain.append(base);
            std::u16string closed = plain + u"/";
            const std::vector<int>& a = endsNamed(plain);
            const std::vector<int>& b = endsNamed(closed);
            candidates.reserve(a.size() + b.size());
            std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(candidates));
        }
        for (int index : members) {
            NodeInformation& node = *nodeList[static_cast<std::size_t>(index)];
            if (candidates.empty()) {
                node.end = node.start;
                continue;
            }
            const std::size_t count = node.nest_id < 0 ? 0 : static_cast<std::size_t>(node.nest_id);
            if (count < candidates.size())
                node.end = endNodeList[static_cast<std::size_t>(candidates[count])]->end;
        }
    }
}

NodeInformation* DocumentStructParser::getNodeInfo(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= nodeList.size()) return nullptr;
    return nodeList[static_cast<std::size_t>(index)].get();
}

NodeInformation* DocumentStructParser::getNodeInfo(std::u16string_view name) const {
    return getNodeInfo(name, 0, static_cast<int>(nodeList.size()));
}

NodeInformation* DocumentStructParser::getNodeInfo(std::u16string_view name, int from,
                                                   int to) const {
    to = std::min(to, static_cast<int>(nodeList.size()));
    for (int i = std::max(from, 0); i < to; ++i)
        if (nodeList[static_cast<std::size_t>(i)]->name == name)
            return nodeList[static_cast<std::size_t>(i)].get();
    return nullptr;
}

void DocumentStructParser::destructor() {
    nodeList.clear();
    endNodeList.clear();
}

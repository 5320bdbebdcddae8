#pragma once

// The pairing done the straightforward way: every element compared with every
// later one for nest_id, the whole end list walked per element. Quadratic, so
// only for checking DocumentStructParser::interrelateNamespace on small
// documents (tests and the scanner fuzz target).
#include <memory>
#include <string>
#include <vector>

#include "parser/DocumentStructParser.h"
#include "parser/NodeInformation.h"

inline void referencePairing(NodeList& nodes,
                             const DocumentStructParser::EndList& ends) {
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].node_index = static_cast<int>(i);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].nest_id != -1) continue;
        int count = 0;
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            if (nodes[j].name != nodes[i].name) continue;
            nodes[i].nest_id = 0;
            nodes[j].nest_id = ++count;
        }
    }
    for (auto& node : nodes) {
        const std::u16string name(node.name);
        std::u16string plain = u"/" + name;
        if (name[0] == u'?') plain = u"/" + name.substr(1);
        const std::u16string closed = plain + u"/";
        int count = 0;
        bool matched = false;
        for (const auto& e : ends) {
            if (e.name() != plain && e.name() != closed) continue;
            matched = true;
            if ((node.nest_id == -1 && count == 0) || node.nest_id == count) {
                node.end = e.end;
                break;
            }
            ++count;
        }
        if (!matched) node.end = node.start;
    }
}

#include "parser/ParameterParser.h"

#include <array>
#include <string_view>

#include "parser/NodeInformation.h"

namespace {

struct Field {
    std::u16string_view name;
    ParameterParser::Text ParameterParser::*member;
};

// Registered names in the order they are identified, with their fields.
const std::array<Field, 25> kFields{{
    {u"version", &ParameterParser::version},
    {u"encoding", &ParameterParser::encoding},
    {u"style", &ParameterParser::style},
    {u"type", &ParameterParser::type},
    {u"xml:link", &ParameterParser::xmllink},
    {u"behavior", &ParameterParser::behavior},
    {u"threshold", &ParameterParser::threshold},
    {u"guititle", &ParameterParser::guititle},
    {u"name", &ParameterParser::name},
    {u"id", &ParameterParser::id},
    {u"points", &ParameterParser::points},
    {u"x", &ParameterParser::x},
    {u"y", &ParameterParser::y},
    {u"cx", &ParameterParser::cx},
    {u"cy", &ParameterParser::cy},
    {u"r", &ParameterParser::r},
    {u"xlink:href", &ParameterParser::xlinkhref},
    {u"xlink:type", &ParameterParser::xlinktype},
    {u"common", &ParameterParser::common},
    {u"href", &ParameterParser::href},
    {u"layer", &ParameterParser::layer},
    {u"num", &ParameterParser::num},
    {u"time", &ParameterParser::time},
    {u"d", &ParameterParser::d},
    {u"class", &ParameterParser::font_class},
}};

}  // namespace

void ParameterParser::parse(NodeInformation& node) {
    std::u16string* chunk = node.startChunk();
    if (chunk == nullptr) return;
    nodeInfo = &node;
    util->getParameter(*this, *chunk, 0, static_cast<int>(chunk->size()) - 1);
}

void ParameterParser::reset() {
    for (const Field& f : kFields) (this->*f.member).reset();
    nodeInfo = nullptr;
}

void ParameterParser::foundParameter(std::u16string& chunk, int nameFirst, int /*nameLast*/,
                                     int valueFirst, int valueLast) {
    if (nodeInfo == nullptr) return;
    const std::u16string_view text = chunk;
    for (std::u16string_view tag : nodeInfo->tagList) {
        // Only the start of the attribute name is compared: an attribute whose
        // name begins with a registered name takes its value.
        if (!util->equals(text, nameFirst, tag)) continue;
        for (const Field& f : kFields) {
            if (f.name != tag) continue;
            if (tag.size() == 1) {
                // A one-letter name must end there ("xlink:href" is no "x").
                const std::size_t after = static_cast<std::size_t>(nameFirst) + 1;
                if (after >= text.size() || (text[after] != u' ' && text[after] != u'=')) break;
            }
            (this->*f.member)
                .emplace(text.substr(static_cast<std::size_t>(valueFirst),
                                     static_cast<std::size_t>(valueLast - valueFirst + 1)));
            break;
        }
    }
}

#include "parser/ParameterParser.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "parser/NodeInformation.h"

namespace {

struct Field {
    std::u16string_view name;
    ParameterParser::Text ParameterParser::*member;
};

// Registered names in the order they are identified, with their fields.
constexpr std::array<Field, 25> kFields{{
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

// The fields whose names begin with a given character (ASCII only; no
// field name begins otherwise), so that an attribute is compared with a few
// candidates instead of every registered name.
struct FieldsByFirst {
    std::array<std::array<signed char, 4>, 128> index{};
    FieldsByFirst() {
        for (auto& slots : index) slots.fill(-1);
        for (std::size_t k = 0; k < kFields.size(); ++k) {
            auto& slots = index[static_cast<std::size_t>(kFields[k].name[0])];
            std::size_t n = 0;
            while (slots[n] >= 0) ++n;
            slots[n] = static_cast<signed char>(k);
        }
    }
};

const FieldsByFirst kFieldsByFirst;

}  // namespace

void ParameterParser::parse(NodeInformation& node) { parse(node, node.tagList); }

void ParameterParser::parse(NodeInformation& node,
                            std::span<const std::u16string_view> registered) {
    parse(node, fieldsNamed(registered));
}

void ParameterParser::parse(NodeInformation& node, uint32_t selected) {
    const std::u16string_view* chunk = node.startChunk();
    if (chunk == nullptr) return;
    nodeInfo = &node;
    fields = selected;
    // The chunk views a writable document buffer (see NodeInformation).
    const std::span<char16_t> text(const_cast<char16_t*>(chunk->data()), chunk->size());
    util->getParameter(*this, text, 0, static_cast<int>(text.size()) - 1);
}

uint32_t ParameterParser::fieldsNamed(std::span<const std::u16string_view> registered) {
    static_assert(kFields.size() <= 32);
    uint32_t selected = 0;
    for (std::size_t k = 0; k < kFields.size(); ++k)
        if (std::find(registered.begin(), registered.end(), kFields[k].name) != registered.end())
            selected |= uint32_t{1} << k;
    return selected;
}

void ParameterParser::reset() {
    for (const Field& f : kFields) (this->*f.member).reset();
    nodeInfo = nullptr;
    fields = 0;
}

void ParameterParser::foundParameter(std::u16string_view text, int nameFirst, int /*nameLast*/,
                                     int valueFirst, int valueLast) {
    if (nodeInfo == nullptr) return;
    const char16_t first = text[static_cast<std::size_t>(nameFirst)];
    if (first >= kFieldsByFirst.index.size()) return;
    for (const signed char k : kFieldsByFirst.index[first]) {
        if (k < 0) break;
        if ((fields >> k & 1u) == 0) continue;
        const Field& f = kFields[static_cast<std::size_t>(k)];
        // Only the start of the attribute name is compared: an attribute whose
        // name begins with a registered name takes its value.
        if (!util->equals(text, nameFirst, f.name)) continue;
        if (f.name.size() == 1) {
            // A one-letter name must end there ("xlink:href" is no "x").
            const std::size_t after = static_cast<std::size_t>(nameFirst) + 1;
            if (after >= text.size() || (text[after] != u' ' && text[after] != u'=')) continue;
        }
        (this->*f.member)
            .emplace(text.substr(static_cast<std::size_t>(valueFirst),
                                 static_cast<std::size_t>(valueLast - valueFirst + 1)));
    }
}

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parser/ParseParamHandler.h"
#include "parser/UTParse.h"

class NodeInformation;

// Collects the known attributes of one element: for each attribute whose name
// begins with a name registered in the element's tagList, the value is copied
// into the field of that name. Fields keep their values until reset(), so
// reset before parsing the next element. The values are views into the
// element's start chunk: they stay valid as long as the document buffer the
// chunk points into.
class ParameterParser : public ParseParamHandler {
public:
    using Text = std::optional<std::u16string_view>;

    // util must outlive the parser.
    explicit ParameterParser(const UTParse& util) : util(&util) {}

    Text version, encoding, style, type, threshold, behavior, name, guititle, points, id,
        x, y, cx, cy, r, xlinkhref, xlinktype, common, num, layer, href, time, xmllink, d,
        font_class;

    // The element being parsed (not owned).
    NodeInformation* nodeInfo = nullptr;
    // The fields its registered names select during parse.
    uint32_t fields = 0;
    const UTParse* util;

    // Parses the attributes of the element's start chunk (readData at start),
    // which getParameter may change in place ("&amp;" collapsed). Does
    // nothing for an element without a start chunk.
    void parse(NodeInformation& node);
    // The same with the given registered names in place of the element's
    // tagList (which is left alone).
    void parse(NodeInformation& node, std::span<const std::u16string_view> registered);
    // The same with the fields to fill given as fieldsNamed gives them.
    void parse(NodeInformation& node, uint32_t fields);
    // The fields whose names are among the registered names, one bit each.
    static uint32_t fieldsNamed(std::span<const std::u16string_view> registered);
    // Sets every attribute field, nodeInfo and fields to none.
    void reset();

    void foundParameter(std::u16string_view chunk, int nameFirst, int nameLast, int valueFirst,
                        int valueLast) override;
};

/*
 * Holds a fixed table from element name to the child and attribute names registered for it, and
 * answers lookups in it. The constructor fills the table through define, which also works out each
 * entry's attribute field mask; nothing is added afterwards. setTag and namesOf hand out an
 * entry's name list and fieldsOf its mask, all by way of find and its small cache of recent
 * entries. Lookups write that cache, TYPE and hasParameter, so one Tagset must not serve several
 * threads at once.
 */
#include "parser/Tagset.h"

#include <algorithm>
#include <array>

#include "parser/NodeInformation.h"
#include "parser/ParameterParser.h"

namespace {

// The attribute names of the vocabulary; an element that registers any of
// them has attributes.
constexpr std::array<std::u16string_view, 25> kAttributeNames{
    u"version", u"encoding", u"threshold", u"behavior", u"style",  u"name",   u"guititle",
    u"num",     u"layer",    u"xlink:href", u"xlink:type", u"xml:link", u"common", u"time",
    u"id",      u"points",   u"cx",        u"cy",       u"r",      u"d",      u"x",
    u"y",       u"class",    u"type",      u"href"};

}  // namespace

Tagset::Tagset(const UTParse* util) : util(util) {
    define({tag_xml}, {param_version, param_encoding});
    define({tag_ovsl}, {tag_dataset, tag_param, tag_query, tag_exec});
    define({tag_dataset},
           {tag_name, tag_comment, tag_graphics, tag_message, tag_unit, tag_accuracy,
            tag_requestmethod, tag_copyright, tag_deviationctrl, tag_creationtime,
            tag_requestarea, tag_translation, tag_request, tag_dataarea});
    define({tag_deviationctrl}, {tag_zoomin, tag_zoomout, tag_decentering});
    // The table is keyed by element name alone, not by parent, so zoomin has this one entry both
    // under deviationctrl and under exec.
    define({tag_zoomin, tag_zoomout, tag_decentering}, {param_threshold, param_behavior});
    define({tag_requestarea, tag_localarea, tag_globalarea, tag_dataarea}, {tag_bl, tag_tr});
    define({tag_translation},
           {param_style, tag_localarea, tag_globalarea, tag_matparam, tag_objectarea});
    define({tag_matparam}, {tag_a, tag_b, tag_c, tag_d, tag_e, tag_f});
    define({tag_objectarea}, {tag_point});
    define({tag_param, tag_query},
           {param_name, param_guititle, tag_int, tag_double, tag_text, tag_password, tag_boolean,
            tag_choice, tag_position, tag_object, tag_drawingtools, tag_print, tag_hidden,
            tag_button});
    define({tag_int, tag_double, tag_password, tag_boolean, tag_choice, tag_position, tag_object,
            tag_print, tag_hidden},
           {param_name, param_guititle, param_num, param_layer, tag_restriction, tag_default,
            tag_value, tag_lower, tag_upper, tag_length, tag_item});
    // text is an input part in param and query and a drawn shape in g and symbol, so its single
    // entry carries the names of both uses.
    define({tag_text},
           {param_style, param_xlinkhref, param_x, param_y, param_name, param_guititle, param_num,
            param_layer, tag_restriction, tag_default, tag_value, tag_lower, tag_upper,
            tag_length, tag_item, param_class});
    define({tag_drawingtools},
           {param_name, param_guititle, param_num, param_layer, tag_restriction, tag_select,
            tag_all, tag_polyline, tag_polygon, tag_circle, tag_rect, tag_text, tag_prop,
            tag_eraser, tag_link, tag_arc});
    define({tag_item}, {param_guititle});
    define({tag_button}, {param_name, param_guititle, param_xlinktype, tag_mrl});
    define({tag_exec}, {tag_access, tag_pause, tag_zoomin, tag_delete, tag_reload_all});
    define({tag_access}, {param_behavior, tag_mrl, param_xlinktype});
    define({tag_pause}, {param_time});
    define({tag_mrl}, {param_common, param_xlinkhref});
    define({tag_delete}, {param_xlinktype});
    define({tag_svg}, {tag_defs, tag_g});
    define({tag_g},
           {tag_polyline, tag_polygon, tag_circle, tag_rect, tag_line, tag_path, tag_text,
            tag_use, tag_mrl, param_style, param_xlinktype, param_xlinkhref, param_id});
    // style is listed as attribute and as child; both are the same text and set the same field
    // bit.
    define({tag_defs}, {param_xlinkhref, param_id, param_style, tag_symbol, tag_style});
    define({tag_symbol},
           {param_id, param_style, param_xlinkhref, tag_polyline, tag_polygon, tag_circle,
            tag_rect, tag_line, tag_path, tag_text});
    define({tag_image}, {param_id, param_xlinkhref});
    define({tag_polyline, tag_polygon}, {param_xlinkhref, param_points, param_style});
    define({tag_circle}, {param_style, param_xlinkhref, param_cx, param_cy, param_r});
    define({tag_rect, tag_line}, {param_xlinkhref, param_style});
    define({tag_path}, {param_style, param_xlinkhref, param_d});
    define({tag_use}, {param_style, param_xlinkhref, param_x, param_y});
    define({tag_graphics}, {param_type, param_xlinkhref, param_href, param_xmllink});
}

// Stores a copy of one entry under each element name. Defining a name again would replace its
// entry, not extend it, so an element's names belong in one call.
void Tagset::define(std::initializer_list<std::u16string_view> elements,
                    std::initializer_list<std::u16string_view> names) {
    Entry entry;
    entry.names.assign(names.begin(), names.end());
    // Names are compared as text, whether they come from a tag_ or a param_ field: matparam's
    // child d equals the attribute d, so matparam counts as having attributes.
    entry.hasParameter = std::any_of(names.begin(), names.end(), [](std::u16string_view n) {
        return std::find(kAttributeNames.begin(), kAttributeNames.end(), n) != kAttributeNames.end();
    });
    // The bits follow ParameterParser's field table, not the order given here: version and
    // encoding are its first two fields, so ?xml gets 3.
    entry.fields = ParameterParser::fieldsNamed(entry.names);
    for (std::u16string_view element : elements) {
        entry.word = element;
        registry[element] = entry;
    }
}

void Tagset::setTag(NodeInformation& node) {
    if (const std::vector<std::u16string_view>* names = namesOf(node.name))
        node.tagList.borrow(*names);
}

const Tagset::Entry* Tagset::find(std::u16string_view element) {
    const std::size_t hash = NameHash{}(element);
    // The shift leaves the top five bits of a 64-bit hash, 0 to 31, one value per slot. slot is a
    // reference, so assigning it below updates the cache.
    const Entry*& slot = recent[(hash >> 59) & (recent.size() - 1)];
    // Different names can share a slot, so the word must match too.
    if (slot != nullptr && slot->word == element) return slot;
    const auto found = registry.find(element);
    if (found == registry.end()) return nullptr;
    // An unordered_map keeps its elements in place when it rehashes, so the cached pointer stays
    // valid. Unknown names return earlier and leave the slot as it was.
    slot = &found->second;
    return slot;
}

const std::vector<std::u16string_view>* Tagset::namesOf(std::u16string_view element) {
    const Entry* entry = find(element);
    if (entry == nullptr) return nullptr;
    // Taken from the entry, not from element, which may view the document text: TYPE then stays
    // valid after that text is released.
    TYPE = entry->word;
    hasParameter = entry->hasParameter;
    return &entry->names;
}

uint32_t Tagset::fieldsOf(std::u16string_view element) {
    const Entry* entry = find(element);
    // A known name without attributes, such as exec, also gives 0, but it updates TYPE.
    if (entry == nullptr) return 0;
    TYPE = entry->word;
    hasParameter = entry->hasParameter;
    return entry->fields;
}

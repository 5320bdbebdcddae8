#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parser/NameHash.h"

class NodeInformation;
class UTParse;

// The vocabulary of map documents: one field per word (tag_ for element
// names, param_ for attribute names, value_ for attribute values), and the
// registration that tells the attribute parser which names an element may
// carry. The names registered on an element are views of these fields, so a
// Tagset must outlive the elements it registered. One per parse.
class Tagset {
public:
    explicit Tagset(const UTParse* util = nullptr);
    Tagset(const Tagset&) = delete;
    Tagset& operator=(const Tagset&) = delete;

    // The scanning functions of the parse (not owned).
    const UTParse* util;
    // The element name of the last registration, and whether that element
    // has attributes. Kept for diagnostics.
    std::u16string_view TYPE;
    bool hasParameter = false;

    // Element names.
    std::u16string_view tag_xml = u"?xml";
    std::u16string_view tag_ovsl = u"ovsl";
    std::u16string_view tag_dataset = u"dataset";
    std::u16string_view tag_name = u"name";
    std::u16string_view tag_comment = u"comment";
    std::u16string_view tag_graphics = u"graphics";
    std::u16string_view tag_message = u"message";
    std::u16string_view tag_unit = u"unit";
    std::u16string_view tag_accuracy = u"accuracy";
    std::u16string_view tag_requestmethod = u"requestmethod";
    std::u16string_view tag_copyright = u"copyright";
    std::u16string_view tag_deviationctrl = u"deviationctrl";
    std::u16string_view tag_creationtime = u"creationtime";
    std::u16string_view tag_requestarea = u"requestarea";
    std::u16string_view tag_translation = u"translation";
    std::u16string_view tag_request = u"request";
    std::u16string_view tag_dataarea = u"dataarea";
    std::u16string_view tag_zoomin = u"zoomin";
    std::u16string_view tag_zoomout = u"zoomout";
    std::u16string_view tag_decentering = u"decentering";
    std::u16string_view tag_bl = u"bl";
    std::u16string_view tag_tr = u"tr";
    std::u16string_view tag_localarea = u"localarea";
    std::u16string_view tag_globalarea = u"globalarea";
    std::u16string_view tag_matparam = u"matparam";
    std::u16string_view tag_objectarea = u"objectarea";
    std::u16string_view tag_point = u"point";
    std::u16string_view tag_a = u"a";
    std::u16string_view tag_b = u"b";
    std::u16string_view tag_c = u"c";
    std::u16string_view tag_d = u"d";
    std::u16string_view tag_e = u"e";
    std::u16string_view tag_f = u"f";
    std::u16string_view tag_param = u"param";
    std::u16string_view tag_query = u"query";
    std::u16string_view tag_int = u"int";
    std::u16string_view tag_double = u"double";
    std::u16string_view tag_text = u"text";
    std::u16string_view tag_password = u"password";
    std::u16string_view tag_boolean = u"boolean";
    std::u16string_view tag_choice = u"choice";
    std::u16string_view tag_position = u"position";
    std::u16string_view tag_object = u"object";
    std::u16string_view tag_drawingtools = u"drawingtools";
    std::u16string_view tag_print = u"print";
    std::u16string_view tag_hidden = u"hidden";
    std::u16string_view tag_button = u"button";
    std::u16string_view tag_restriction = u"restriction";
    std::u16string_view tag_default = u"default";
    std::u16string_view tag_value = u"value";
    std::u16string_view tag_lower = u"lower";
    std::u16string_view tag_upper = u"upper";
    std::u16string_view tag_length = u"length";
    std::u16string_view tag_item = u"item";
    std::u16string_view tag_select = u"select";
    std::u16string_view tag_all = u"all";
    std::u16string_view tag_polyline = u"polyline";
    std::u16string_view tag_polygon = u"polygon";
    std::u16string_view tag_circle = u"circle";
    std::u16string_view tag_rect = u"rect";
    std::u16string_view tag_prop = u"prop";
    std::u16string_view tag_eraser = u"eraser";
    std::u16string_view tag_link = u"link";
    std::u16string_view tag_arc = u"arc";
    std::u16string_view tag_exec = u"exec";
    std::u16string_view tag_access = u"access";
    std::u16string_view tag_pause = u"pause";
    std::u16string_view tag_delete = u"delete";
    // Spelled as the documents of the servers spell it.
    std::u16string_view tag_reload_all = u"relaod_all";
    std::u16string_view tag_mrl = u"mrl";
    std::u16string_view tag_svg = u"svg";
    std::u16string_view tag_defs = u"defs";
    std::u16string_view tag_g = u"g";
    std::u16string_view tag_line = u"line";
    std::u16string_view tag_path = u"path";
    std::u16string_view tag_use = u"use";
    std::u16string_view tag_symbol = u"symbol";
    std::u16string_view tag_image = u"image";
    std::u16string_view tag_style = u"style";
    std::u16string_view tag_bookmark = u"bookmark";

    // Attribute names.
    std::u16string_view param_version = u"version";
    std::u16string_view param_encoding = u"encoding";
    std::u16string_view param_threshold = u"threshold";
    std::u16string_view param_behavior = u"behavior";
    std::u16string_view param_style = u"style";
    std::u16string_view param_name = u"name";
    std::u16string_view param_guititle = u"guititle";
    std::u16string_view param_num = u"num";
    std::u16string_view param_layer = u"layer";
    std::u16string_view param_xlinkhref = u"xlink:href";
    std::u16string_view param_xlinktype = u"xlink:type";
    std::u16string_view param_xmllink = u"xml:link";
    std::u16string_view param_common = u"common";
    std::u16string_view param_time = u"time";
    std::u16string_view param_id = u"id";
    std::u16string_view param_points = u"points";
    std::u16string_view param_cx = u"cx";
    std::u16string_view param_cy = u"cy";
    std::u16string_view param_r = u"r";
    std::u16string_view param_d = u"d";
    std::u16string_view param_x = u"x";
    std::u16string_view param_y = u"y";
    std::u16string_view param_class = u"class";
    std::u16string_view param_type = u"type";
    std::u16string_view param_href = u"href";
    std::u16string_view param_c = u"c";
    std::u16string_view param_m = u"m";
    std::u16string_view param_z = u"x";

    // Attribute values.
    std::u16string_view value_extended = u"extended";
    std::u16string_view value_unit = u"unit";

    // Gives the element's tagList the attribute and child names its element
    // name has in the vocabulary (the vocabulary's own list, not a copy,
    // unless names were registered before); an unknown name gets nothing.
    void setTag(NodeInformation& node);
    // The names setTag would register for an element name (none for an
    // unknown name), without copying them; sets TYPE and hasParameter as
    // setTag does.
    const std::vector<std::u16string_view>* namesOf(std::u16string_view element);
    // The attribute fields (ParameterParser::fieldsNamed) of those names; 0
    // for an unknown name. Sets TYPE and hasParameter as setTag does.
    uint32_t fieldsOf(std::u16string_view element);

private:
    struct Entry {
        std::u16string_view word;
        std::vector<std::u16string_view> names;
        bool hasParameter = false;
        uint32_t fields = 0;
    };
    std::unordered_map<std::u16string_view, Entry, NameHash> registry;
    // The entries of recently looked-up names, by a few bits of their hash:
    // a document repeats a handful of element names in turn.
    std::array<const Entry*, 32> recent{};

    const Entry* find(std::u16string_view element);

    void define(std::initializer_list<std::u16string_view> elements,
                std::initializer_list<std::u16string_view> names);
};

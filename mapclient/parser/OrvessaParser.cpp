/*
 * Turns the text of a map document into a process list and a drawing list. scan cuts the text into
 * chunks and pairs the tags; build then walks the elements, and each step picks by name among the
 * descendants of its own element. readAttributes refills the one paramParser, so a step must store
 * what it needs before the next element is read. Long runs of groups are built by helper parsers
 * on several threads and joined in document order. The scanned elements are released when the
 * build ends, whether it returns or throws.
 */
#include "parser/OrvessaParser.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/DrawingStyle.h"
#include "render/ExecData.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "render/ValueText.h"
#include "render/XlinkInformation.h"
#include "trans/ArcPolygon.h"
#include "util/CharacterTokenizer.h"
#include "util/MapException.h"
#include "util/Numbers.h"
#include "util/ParallelFor.h"

namespace {

// A thread builds groups of at least this many characters of the document
// when the thread count is chosen by size: below it, starting a thread
// costs about what it saves. The work goes with the text (numbers, mostly,
// in point lists of any length), not with the count of elements.
constexpr std::size_t kCharsPerThread = std::size_t{64} << 10;
// The groups are cut into this many ranges per thread, taken in turn.
constexpr std::size_t kRangesPerThread = 4;
// The search for the groups is shared out in slices of at least this many
// elements: it only compares names.
constexpr std::size_t kElementsPerSearch = 32768;
// The most threads one build uses, so that it leaves cores to the other
// layers' requests and to the painting.
constexpr unsigned kMostThreads = 8;

// Maps 0.0 to 1.0 onto 0 to 255 by adding one half and cutting off the fraction: 0.5 gives 127.5 +
// 0.5 = 128. A value outside the range ends at the nearer limit: 1.2 gives 306 and is cut to 255.
int clampComponent(double c) {
    return std::clamp(static_cast<int>(c * 255.0 + 0.5), 0, 255);
}

QColor toColor(const std::array<double, 3>& rgb) {
    return QColor(clampComponent(rgb[0]), clampComponent(rgb[1]), clampComponent(rgb[2]));
}

// Either receiver may be null. The outline and the link's area get the same whole-number point, so
// the area follows the shape as it is drawn.
void addVertex(Polygon* target, XlinkInformation* link, double x, double y) {
    const int ix = mcutil::toInt(x);
    const int iy = mcutil::toInt(y);
    if (target != nullptr) target->addPoint(ix, iy);
    if (link != nullptr) link->LocalPolygon.addPoint(ix, iy);
}

// The outline of a circle as 0 to 360 degree arc points, added to the link area.
void addCircleArea(XlinkInformation* link, double x, double y, double r) {
    if (link == nullptr) return;
    ArcPolygon arc;
    arc.calcArcPolygon(static_cast<float>(x), static_cast<float>(y), static_cast<float>(r), 0.0,
                       360.0);
    for (int i = 0; i < arc.npoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        addVertex(nullptr, link, arc.xpoints[k], arc.ypoints[k]);
    }
}

// A real number as valuetext::readReal reads it, with a quick path for the
// plain integers that most coordinates are.
std::optional<double> readNumber(std::u16string_view text) {
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    while (first < last && *first <= u' ') ++first;
    while (last > first && last[-1] <= u' ') --last;
    const bool negative = first < last && *first == u'-';
    const char16_t* digit = first < last && (*first == u'-' || *first == u'+') ? first + 1 : first;
    // At most fifteen digits fit in int64_t and are exact in a double, so the quick path loses
    // nothing. "-120" steps over the sign, collects 120 and gives -120.0. "12.5" stops at the
    // point and a lone "-" has no character left, so both go on to readReal.
    if (digit < last && last - digit <= 15) {
        int64_t v = 0;
        for (; digit < last; ++digit) {
            // A character below "0" wraps round to a large unsigned value, so one comparison turns
            // away both sides of the digit range.
            const auto d = static_cast<unsigned>(*digit - u'0');
            if (d > 9) break;
            v = v * 10 + d;
        }
        // Negated as a double, so that "-0" becomes negative zero, which the integer could not
        // hold.
        if (digit == last) return negative ? -static_cast<double>(v) : static_cast<double>(v);
    }
    return valuetext::readReal(text);
}

std::string quoted(std::u16string_view text) { return "\"" + valuetext::toUtf8(text) + "\""; }

// For the coordinates and coefficients of the process part, where a malformed number ends the
// build by exception. The drawing steps call readNumber instead and only write a console line.
double requireReal(std::u16string_view text, std::string_view where) {
    const std::optional<double> value = readNumber(text);
    if (!value)
        throw mcutil::MapException("The value " + quoted(text) + " of <" + std::string(where) +
                                   "> is not a number.");
    return *value;
}

struct GuiPartKind {
    std::u16string_view word;
    int code;
};

// The element's name picks the code by exact comparison; an element with a name not listed here
// adds no part to its block. The words are all different, so their order doesn't matter.
constexpr std::array<GuiPartKind, 12> kGuiParts{{
    {u"int", QueryData::TYPE_INT},
    {u"double", QueryData::TYPE_DOUBLE},
    {u"text", QueryData::TYPE_TEXT},
    {u"boolean", QueryData::TYPE_BOOLEAN},
    {u"choice", QueryData::TYPE_CHOICE},
    {u"position", QueryData::TYPE_POSITION},
    {u"hidden", QueryData::TYPE_HIDDEN},
    {u"print", QueryData::TYPE_PRINT},
    {u"drawingtools", QueryData::TYPE_DRAWINGTOOLS},
    {u"button", QueryData::TYPE_BUTTON},
    {u"password", QueryData::TYPE_PASSWORD},
    {u"object", QueryData::TYPE_OBJECT},
}};

}  // namespace

// What one helper builds from its share of a run, kept apart from the drawing list until the
// shares are joined. Links are held by pointer because objects and pending texts store a link's
// address, which must stay the same while the vector grows.
struct OrvessaParser::GroupRange {
    std::span<const DrawingElement> items;
    SVGNode objects;
    std::vector<std::unique_ptr<XlinkInformation>> links;
    std::vector<std::string> console;
    PendingTexts texts;
    // The failure that ended the range, if one did.
    std::exception_ptr failure;
    // The id of the last group it began.
    SharedText lastGroupId;
};

OrvessaParser::OrvessaParser()
    : readData(&ownReadData), nodeList(&ownNodeList), tags(&util), paramParser(util) {}

// A helper for one thread reads the owner's chunks and elements but has its own paramParser,
// vocabulary and caches, so that none of these is shared between threads. It has no docParser, so
// its destructor releases no elements, and the helper flag keeps it from clearing the chunks.
OrvessaParser::OrvessaParser(const OrvessaParser* owner)
    : readData(owner->readData),
      nodeList(owner->nodeList),
      tags(&util),
      drawingList(owner->drawingList),
      paramParser(util),
      helper(true) {}

void OrvessaParser::buildRange(GroupRange& range) {
    // From here on the build steps write into the range instead of the drawing list and the
    // console. One helper builds several ranges in turn, so all four targets are set anew for
    // each.
    groupTarget = &range.objects;
    linkTarget = &range.links;
    consoleLines = &range.console;
    pendingTexts = &range.texts;
    try {
        for (const DrawingElement& item : range.items) buildDrawingElement(*item.node);
    } catch (...) {
        // Stored instead of thrown, so that the joining step can raise it at the range's place in
        // document order, after the ranges before it have been handed over.
        range.failure = std::current_exception();
    }
    range.lastGroupId = group_id;
}

OrvessaParser::~OrvessaParser() { destructor(); }

void OrvessaParser::destructor() {
    // Elements go first, then the chunks, then the characters: the elements refer to the chunks,
    // and both are views into the document.
    releaseElements();
    version.clear();
    encoding.clear();
    // A helper only borrows the chunk list; clearing it would take the chunks from the owner and
    // the other helpers.
    if (readData != nullptr && !helper) readData->clear();
    document = std::u16string();
}

// A helper's lines wait in its range and reach the sink when the ranges are joined, so their order
// follows the document and not the timing of the threads.
void OrvessaParser::console(std::string_view line) {
    if (consoleLines == nullptr) {
        consoleSink.line(line);
        return;
    }
    consoleLines->emplace_back(line);
}

// Like the console lines, a helper's links wait in its range. The reference stays valid as more
// links are added, because the list holds pointers; objects keep this address.
XlinkInformation& OrvessaParser::addLink() {
    if (linkTarget == nullptr) return drawingList->addXlink();
    linkTarget->push_back(std::make_unique<XlinkInformation>());
    linkTarget->back()->layerIndex = drawingList->layerIndex;
    return *linkTarget->back();
}

// Walks the elements behind node in document order, at every depth and not just its children, and
// stops at the first one outside its chunks. For a node with chunks 4 to 10, an element at 11 to
// 13 ends the walk. A self-closing node has equal start and end, so the walk ends at the next
// element.
template <typename Visit>
void OrvessaParser::forEachDescendant(const NodeInformation& node, Visit&& visit) {
    const std::size_t count = nodeList->size();
    for (std::size_t i = static_cast<std::size_t>(node.node_index) + 1; i < count; ++i) {
        NodeInformation& child = (*nodeList)[i];
        if (child.start < node.start || child.end > node.end) break;
        visit(child);
    }
}

void OrvessaParser::registerNames(NodeInformation& node) {
    // A second registration would only repeat the names.
    if (node.tagList.empty()) tags.setTag(node);
}

void OrvessaParser::readAttributes(NodeInformation& node) {
    // Clears the values of the element read before, so that an attribute missing here reads as
    // absent and not as its predecessor's.
    paramParser.reset();
    if (!node.tagList.empty()) {
        paramParser.parse(node);
        return;
    }
    // The vocabulary's own selection serves for the reading: no copy of
    // the names per element.
    paramParser.parse(node, tags.fieldsOf(node.name));
}

// Three results: nothing when there is no content to look at (a self-closing tag, or a name
// without an end tag), an empty text when the next chunk is a tag, else the text itself. For a tag
// at chunk 7 the text is looked for in chunk 8.
std::optional<std::u16string_view> OrvessaParser::getValueAtNextIndex(
    const NodeInformation& node) const {
    if (node.end == node.start) return std::nullopt;
    const auto next = static_cast<std::size_t>(node.start) + 1;
    if (node.start < 0 || next >= readData->size()) return std::nullopt;
    const std::u16string_view chunk = (*readData)[next];
    if (chunk.find(u'<') != std::u16string_view::npos) return std::u16string_view();
    return chunk;
}

// Stricter than getValueAtNextIndex: exactly one chunk must stand between the tags. Start 7 and
// end 9 give chunk 8; an element with nothing inside ends at 8, one with several chunks inside
// ends later, and both give nothing.
std::optional<std::u16string_view> OrvessaParser::getExactValue(const NodeInformation& node) const {
    if (node.start < 0 || node.end != node.start + 2) return std::nullopt;
    return (*readData)[static_cast<std::size_t>(node.start) + 1];
}

void OrvessaParser::parse(std::optional<std::u16string> document) {
    if (scan(std::move(document))) build();
}

bool OrvessaParser::scan(std::optional<std::u16string> document) {
    // Elements of an earlier scan are views into the text that is about to be replaced.
    releaseElements();
    if (!document) {
        console("file error.");
        return false;
    }
    // The text moves into the member because the chunks and the element names are views into it:
    // it must stay in place until the elements are released.
    this->document = std::move(*document);
    document.reset();
    util.sortDocument(this->document, *readData);
    if (readData->empty()) {
        console("Document is empty.");
        return false;
    }
    // The texts before end tags can outgrow the room the scan reserved, and
    // the list then doubles: give the unused half back before the build's
    // lists take their memory.
    if (readData->capacity() - readData->size() > readData->size() / 4) readData->shrink_to_fit();
    docParser = std::make_unique<DocumentStructParser>(*readData, *nodeList);
    docParser->util = &util;
    try {
        docParser->readDocument();
        docParser->interrelateNamespace();
    } catch (...) {
        // Without a docParser a later build does nothing, so it can't work on a list that is only
        // partly paired.
        releaseElements();
        throw;
    }
    // The end tags serve only the pairing; their memory is better spent on
    // the lists being built.
    DocumentStructParser::EndList().swap(docParser->endNodeList);
    return true;
}

void OrvessaParser::build() {
    // One successful scan serves one build: the release below drops docParser, and a second call
    // returns here.
    if (!docParser) return;
    // A local object does the release, so that it also happens when a malformed number leaves the
    // build by exception.
    struct Release {
        OrvessaParser& self;
        ~Release() { self.releaseElements(); }
    } release{*this};
    parserOrvessaData();
}

void OrvessaParser::releaseElements() {
    // Makes repeated calls harmless. A helper also ends here, so the element list it shares is not
    // emptied while others read it.
    if (!docParser) return;
    docParser->destructor();
    docParser.reset();
}

void OrvessaParser::parserOrvessaData() {
    // The process part goes first: when a malformed number in it throws, the drawing list receives
    // nothing from this document. A list that is null skips its part.
    if (NodeInformation* ovsl = docParser->getNodeInfo(tags.tag_ovsl)) {
        getHeaderInfo(processList);
        if (processList != nullptr) parseProcessList(*ovsl);
    }
    if (NodeInformation* svg = docParser->getNodeInfo(tags.tag_svg)) {
        getHeaderInfo(drawingList);
        if (drawingList != nullptr) parseDrawingList(*svg);
    }
}

// Called once for each list, so both records get the same values. Without a declaration the record
// keeps what it had.
void OrvessaParser::getHeaderInfo(XMLDocumentHeader* record) {
    NodeInformation* declaration = docParser->getNodeInfo(tags.tag_xml);
    if (declaration == nullptr) return;
    readAttributes(*declaration);
    if (record == nullptr) return;
    if (paramParser.version) {
        version = *paramParser.version;
        record->Version = *paramParser.version;
    }
    if (paramParser.encoding) {
        encoding = *paramParser.encoding;
        record->setEncoding(*paramParser.encoding);
    } else {
        // A declaration that names no encoding gives the record this fixed pair, whatever version
        // was read above.
        record->setEncoding(u"SJIS");
        record->Version = u"1.0";
    }
}

// ---------------------------------------------------------------- process part

void OrvessaParser::parseProcessList(NodeInformation& ovsl) {
    if (processList == nullptr) return;
    registerNames(ovsl);
    NodeInformation* dataset = nullptr;
    NodeInformation* param = nullptr;
    NodeInformation* exec = nullptr;
    std::vector<NodeInformation*> queries;
    // Only collects, so that the parts are built in a fixed order (dataset, param, queries, exec)
    // wherever they stand in the document. Of dataset, param and exec the first one counts; every
    // query is kept.
    forEachDescendant(ovsl, [&](NodeInformation& n) {
        if (dataset == nullptr && n.name == tags.tag_dataset) dataset = &n;
        else if (param == nullptr && n.name == tags.tag_param) param = &n;
        else if (n.name == tags.tag_query) queries.push_back(&n);
        else if (exec == nullptr && n.name == tags.tag_exec) exec = &n;
    });

    if (dataset != nullptr) {
        registerNames(*dataset);
        DatasetData& data = *processList->dataset;
        // Pairs each element name with the member that takes its text. An element without text
        // empties the member, and a later element of the same name replaces an earlier one.
        const std::pair<std::u16string_view, std::u16string DatasetData::*> texts[] = {
            {tags.tag_name, &DatasetData::Name},
            {tags.tag_comment, &DatasetData::Comment},
            {tags.tag_creationtime, &DatasetData::Creationtime},
            {tags.tag_copyright, &DatasetData::Copyright},
            {tags.tag_message, &DatasetData::Message},
            {tags.tag_accuracy, &DatasetData::Accuracy},
            {tags.tag_unit, &DatasetData::Unit},
            {tags.tag_requestmethod, &DatasetData::Method},
        };
        forEachDescendant(*dataset, [&](NodeInformation& n) {
            for (const auto& [word, field] : texts) {
                if (n.name != word) continue;
                registerNames(n);
                data.*field = getValueAtNextIndex(n).value_or(std::u16string_view());
                return;
            }
            if (n.name == tags.tag_graphics) {
                parseGraphics(n);
            } else if (n.name == tags.tag_request) {
                registerNames(n);
                // The range given to removeXMLKeyword includes its last index, hence size - 1,
                // which is -1 for an empty text. When the call returns nothing, the text is stored
                // as it stands.
                const std::u16string_view text = getValueAtNextIndex(n).value_or(std::u16string_view());
                const std::optional<std::u16string> collapsed =
                    util.removeXMLKeyword(text, 0, static_cast<int>(text.size()) - 1);
                data.Request = collapsed ? *collapsed : std::u16string(text);
            } else if (n.name == tags.tag_requestarea) {
                parseCoordinates(data.RequestAreaCoord, n);
            } else if (n.name == tags.tag_dataarea) {
                parseCoordinates(data.DataAreaCoord, n);
            } else if (n.name == tags.tag_translation) {
                parseTranslationCoord(data.TransCoord, n);
            } else if (n.name == tags.tag_deviationctrl) {
                parseDeviationControl(data.devControl, n);
            }
        });
    }
    if (param != nullptr) parseQueryBlock(TYPE_PROC_PARAM, *param);
    for (NodeInformation* query : queries) parseQueryBlock(TYPE_PROC_QUERY, *query);
    if (exec != nullptr) parseExecBlock(*exec);
}

void OrvessaParser::parseGraphics(NodeInformation& node) {
    // Only a tag without content is read; one with a separate end tag is passed over.
    if (node.end != node.start) return;
    readAttributes(node);
    GraphicsData& graphics = processList->dataset->graphicsData;
    // The first attribute present wins, in the order xlinkhref, href, xmllink.
    const ParameterParser::Text& href = paramParser.xlinkhref ? paramParser.xlinkhref
                                        : paramParser.href    ? paramParser.href
                                                              : paramParser.xmllink;
    if (href) graphics.Href = valuetext::toUpper(*href);
    if (paramParser.type) {
        const std::u16string type = valuetext::toUpper(*paramParser.type);
        graphics.setType(type);
    }
}

// Reads two corners, each a pair parted by a comma: bl fills L and B, tr fills R and T. "139.5,35"
// in bl gives L = 139.5 and B = 35.
void OrvessaParser::parseCoordinates(Coordinates& area, NodeInformation& node) {
    if (node.end == node.start) return;
    forEachDescendant(node, [&](NodeInformation& n) {
        const bool bl = n.name == tags.tag_bl;
        if (!bl && n.name != tags.tag_tr) return;
        registerNames(n);
        const auto next = static_cast<std::size_t>(n.start) + 1;
        if (next >= readData->size()) return;
        const std::u16string_view chunk = (*readData)[next];
        const std::size_t comma = chunk.find(u',');
        // A corner without a comma is ignored. One with only half a pair sets that half: "139.5,"
        // changes L and leaves B alone.
        if (comma == std::u16string_view::npos) return;
        const std::u16string_view x = chunk.substr(0, comma);
        const std::u16string_view y = chunk.substr(comma + 1);
        const std::string where = valuetext::toUtf8(n.name);
        if (!x.empty()) (bl ? area.L : area.R) = requireReal(x, where);
        if (!y.empty()) (bl ? area.B : area.T) = requireReal(y, where);
    });
}

void OrvessaParser::parseTranslationCoord(TranslationCoordinates& trans, NodeInformation& node) {
    if (node.end == node.start) return;
    readAttributes(node);
    // Without a style the translation stays untouched. The exact word "matrix" selects the six
    // coefficients; every other value selects the two areas.
    if (!paramParser.style) return;
    if (*paramParser.style == u"matrix") {
        trans.TYPE_TRANSLATION = Translation::TYPE_TRANSLATION_MATRIX;
        MatrixParameter& m = trans.MatrixParam;
        const std::pair<std::u16string_view, double MatrixParameter::*> values[] = {
            {tags.tag_a, &MatrixParameter::a}, {tags.tag_b, &MatrixParameter::b},
            {tags.tag_c, &MatrixParameter::c}, {tags.tag_d, &MatrixParameter::d},
            {tags.tag_e, &MatrixParameter::e}, {tags.tag_f, &MatrixParameter::f},
        };
        forEachDescendant(node, [&](NodeInformation& n) {
            // A self-closing coefficient keeps its present value; the others must hold a number,
            // or the build ends.
            if (n.end == n.start) return;
            for (const auto& [word, field] : values) {
                if (n.name != word) continue;
                registerNames(n);
                m.*field = requireReal(getValueAtNextIndex(n).value_or(std::u16string_view()),
                                       valuetext::toUtf8(word));
                return;
            }
        });
    } else {
        trans.TYPE_TRANSLATION = Translation::TYPE_TRANSLATION_DIAGONAL;
        // Both areas hold corners of the same names, bl and tr, so each area is walked on its own
        // to tell whose corner it is.
        forEachDescendant(node, [&](NodeInformation& n) {
            if (n.name == tags.tag_localarea) {
                registerNames(n);
                parseCoordinates(trans.LocalAreaCoord, n);
            } else if (n.name == tags.tag_globalarea) {
                registerNames(n);
                parseCoordinates(trans.GlobalAreaCoord, n);
            }
        });
    }
}

void OrvessaParser::parseDeviationControl(DeviationControl& control, NodeInformation& node) {
    if (node.end == node.start) return;
    registerNames(node);
    forEachDescendant(node, [&](NodeInformation& n) {
        DeviationControlData* setting = n.name == tags.tag_zoomin        ? &control.ZoomIn
                                        : n.name == tags.tag_zoomout     ? &control.ZoomOut
                                        : n.name == tags.tag_decentering ? &control.Decentering
                                                                         : nullptr;
        // Left before the attributes are read, so only the three settings cost a reading. An
        // attribute that is absent leaves its setting as it was.
        if (setting == nullptr) return;
        readAttributes(n);
        if (paramParser.behavior) setting->setBehavior(*paramParser.behavior);
        if (paramParser.threshold) setting->setThreshold(*paramParser.threshold);
    });
}

void OrvessaParser::parseQueryBlock(int kind, NodeInformation& node) {
    readAttributes(node);
    QueryDataList& block =
        kind == TYPE_PROC_PARAM ? processList->addParamDataList() : processList->addQueryDataList();
    // Stored before the walk, because parseGuiParts reads other elements into the same paramParser
    // and the block's own attributes are gone after that.
    if (paramParser.name) block.Name = *paramParser.name;
    if (paramParser.guititle) block.Guititle = *paramParser.guititle;
    forEachDescendant(node, [&](NodeInformation& n) {
        for (const GuiPartKind& part : kGuiParts) {
            if (n.name != part.word) continue;
            parseGuiParts(block.addGuiParts(kind, part.code), n);
            return;
        }
    });
}

// Reads the part's own attributes first and its child elements second: an item below overwrites
// paramParser. A num that is present but not an integer ends the build.
void OrvessaParser::parseGuiParts(QueryData& part, NodeInformation& node) {
    readAttributes(node);
    if (paramParser.name) part.Name = *paramParser.name;
    if (paramParser.guititle) part.Guititle = *paramParser.guititle;
    if (paramParser.num) {
        const std::optional<int32_t> num = valuetext::readInt(*paramParser.num);
        if (!num)
            throw mcutil::MapException("The value " + quoted(*paramParser.num) + " of num in <" +
                                       valuetext::toUtf8(node.name) + "> is not an integer.");
        part.Num = *num;
    }
    if (paramParser.layer) part.Layer = *paramParser.layer;

    const std::pair<std::u16string_view, std::u16string QueryData::*> bounds[] = {
        {tags.tag_default, &QueryData::Default},
        {tags.tag_lower, &QueryData::Lower},
        {tags.tag_upper, &QueryData::Upper},
        {tags.tag_length, &QueryData::Length},
    };
    forEachDescendant(node, [&](NodeInformation& n) {
        for (const auto& [word, field] : bounds) {
            if (n.name != word) continue;
            registerNames(n);
            // Only a single text chunk sets a bound; an empty or nested element leaves the member
            // unchanged.
            if (const auto text = getExactValue(n)) part.*field = *text;
            return;
        }
        if (n.name == tags.tag_value) {
            registerNames(n);
            // The missing value is passed on as well, so the part is told of a value element
            // without text too.
            part.setValueWithMakeRequest(getExactValue(n));
        } else if (n.name == tags.tag_item) {
            readAttributes(n);
            // An item without text still takes its place in the list, with its title and no Item.
            ItemSet& item = part.addItem();
            item.Guititle = paramParser.guititle;
            if (const auto text = getExactValue(n)) item.Item.emplace(*text);
        }
    });
}

void OrvessaParser::parseExecBlock(NodeInformation& node) {
    registerNames(node);
    forEachDescendant(node, [&](NodeInformation& n) {
        if (n.name == tags.tag_access) {
            ExecData& entry = processList->addExecData();
            entry.TYPE_EXEC = ExecData::EXEC_ACCESS;
            readAttributes(n);
            if (paramParser.behavior) entry.setBehavior(*paramParser.behavior);
            // The presence of the attribute counts, not its value. It must be set before
            // parseAccessBlock, which chooses by it where links go, and which overwrites
            // paramParser.
            entry.TYPE_LINK = paramParser.xlinktype ? 1 : 0;
            parseAccessBlock(entry, n);
        } else if (n.name == tags.tag_pause) {
            ExecData& entry = processList->addExecData();
            entry.TYPE_EXEC = ExecData::EXEC_PAUSE;
            readAttributes(n);
            if (paramParser.time) entry.setTime(*paramParser.time);
            else entry.Time = 0;
        }
    });
}

void OrvessaParser::parseAccessBlock(ExecData& entry, NodeInformation& node) {
    forEachDescendant(node, [&](NodeInformation& n) {
        if (n.name != tags.tag_mrl) return;
        readAttributes(n);
        if (paramParser.common) {
            const std::u16string_view value = *paramParser.common;
            const std::u16string c = util.removeXMLKeyword(value, 0, static_cast<int>(value.size()) - 1)
                                         .value_or(std::u16string(value));
            try {
                const std::size_t u = c.find(tags.value_unit);
                // Without a unit the whole text is passed on at once. With one, setCommon is
                // called twice: for "d/wgs84&unit=deg" the word starts at 8, so the first 7
                // characters give "d/wgs84", and the text from 8 + 5 = 13 gives "deg".
                if (u == std::u16string::npos) {
                    entry.setCommon(c);
                } else {
                    // The area before "&unit", then the unit after "unit=".
                    const auto malformed = [&] {
                        return mcutil::MapException("Malformed common text " + quoted(c) + ".");
                    };
                    // With nothing in front, u - 1 would wrap round to a huge length and take the
                    // whole text as the area.
                    if (u == 0) throw malformed();
                    entry.setCommon(std::u16string_view(c).substr(0, u - 1));
                    // Past the end, substr would throw a standard exception, which the handler
                    // below does not catch.
                    if (u + 5 > c.size()) throw malformed();
                    entry.setCommon(std::u16string_view(c).substr(u + 5));
                }
                console("common = " + valuetext::toUtf8(c));
            } catch (const mcutil::MapException&) {
                // A malformed common text is settled here with a fixed value, so that it does not
                // end the build.
                entry.setCommon(u"d/wgs84");
            }
        }
        if (paramParser.xlinkhref) {
            // With TYPE_LINK 1 the link of each mrl becomes a further layer of the entry;
            // otherwise it is set as the entry's own link.
            if (entry.TYPE_LINK == 1) entry.addLayer(*paramParser.xlinkhref);
            else entry.setXlink(*paramParser.xlinkhref);
        }
    });
}

// ---------------------------------------------------------------- drawing part

void OrvessaParser::parseDrawingList(NodeInformation& svg) {
    if (drawingList == nullptr) return;
    registerNames(svg);
    // Only definitions and groups are acted on here; their content is read
    // by their own steps, so the attributes of other elements are left to
    // those steps.
    const auto after = static_cast<std::size_t>(svg.node_index) + 1;
    // Without group 0 the groups have nowhere to go and only definitions are built, so one thread
    // is enough. Otherwise the length of svg's text decides, unless a thread count was set.
    const int threads = drawingList->getGroup(0) == nullptr ? 1 : threadsFor(textOf(svg.start, svg.end));
    if (threads <= 1) {
        forEachDescendant(svg, [&](NodeInformation& n) { buildDrawingElement(n); });
        return;
    }
    // A definition stands between the groups before it and those after it,
    // which may use its symbols: it is built in its place, the groups
    // between two definitions side by side.
    const auto most = static_cast<std::size_t>(threads);
    // A set thread count also fixes the slices. Otherwise 100,000 elements make 100,000 / 32,768 =
    // 3 slices, but never more than there are threads, and at least one.
    const std::size_t slices =
        drawingThreads > 0 ? most : std::clamp<std::size_t>((nodeList->size() - after) / kElementsPerSearch, 1, most);
    const std::vector<DrawingElement> items = findDrawingElements(svg, slices);
    const std::span<const DrawingElement> all(items);
    // For the order g, g, defs, g, the first two groups are built as one run, then the definition
    // alone, then the last group as a run of its own.
    for (std::size_t i = 0; i < all.size();) {
        if (all[i].definition) {
            buildDrawingElement(*all[i++].node);
            continue;
        }
        std::size_t j = i;
        while (j < all.size() && !all[j].definition) ++j;
        buildGroupsSideBySide(all.subspan(i, j - i), threads);
        i = j;
    }
}

std::vector<OrvessaParser::DrawingElement> OrvessaParser::findDrawingElements(const NodeInformation& svg,
                                                                              std::size_t parts) {
    // Each slice keeps its definitions and groups up to the first element
    // that lies outside svg: the descendants end there.
    struct Slice {
        std::size_t first = 0;
        std::size_t last = 0;
        bool ends = false;
        std::vector<DrawingElement> items;
    };
    const auto after = static_cast<std::size_t>(svg.node_index) + 1;
    const std::size_t count = nodeList->size() - after;
    std::vector<Slice> slices(parts);
    // Both borders come from the same formula, so the slices meet without gap or overlap: 10
    // elements in 3 parts give 0 to 3, 3 to 6 and 6 to 10.
    for (std::size_t k = 0; k < parts; ++k) {
        slices[k].first = after + count * k / parts;
        slices[k].last = after + count * (k + 1) / parts;
    }
    const std::u16string_view defs = tags.tag_defs;
    const std::u16string_view g = tags.tag_g;
    // The threads only read the elements, and each writes to its own slice alone, so no lock is
    // needed.
    mcutil::parallelFor(parts, static_cast<int>(parts), [&](std::size_t k) {
        Slice& slice = slices[k];
        for (std::size_t i = slice.first; i < slice.last; ++i) {
            NodeInformation& n = (*nodeList)[i];
            if (n.start < svg.start || n.end > svg.end) {
                slice.last = i;
                slice.ends = true;
                return;
            }
            const bool definition = n.name == defs;
            if (definition || n.name == g) slice.items.push_back({&n, n.start, n.end, definition});
        }
    });
    std::vector<DrawingElement> items;
    for (const Slice& slice : slices) {
        items.insert(items.end(), slice.items.begin(), slice.items.end());
        // A slice that met the end of svg closes the result. Later slices were searched at the
        // same time and may hold groups from behind svg, which must be dropped.
        if (slice.ends) break;
    }
    return items;
}

// Measures from the beginning of the first chunk to the end of the last one by subtracting
// addresses, which works because the chunks are views into one buffer. A last chunk before the
// first, such as an end of -1, is raised to the first. The chunk list must not be empty; scan
// stops earlier in that case.
std::size_t OrvessaParser::textOf(int first, int last) const {
    const int lastChunk = static_cast<int>(readData->size()) - 1;
    first = std::clamp(first, 0, lastChunk);
    last = std::clamp(last, first, lastChunk);
    const std::u16string_view from = (*readData)[static_cast<std::size_t>(first)];
    const std::u16string_view to = (*readData)[static_cast<std::size_t>(last)];
    return static_cast<std::size_t>(to.data() + to.size() - from.data());
}

int OrvessaParser::threadsFor(std::size_t chars) const {
    if (drawingThreads > 0) return drawingThreads;
    // The system may report 0 cores when it doesn't know, and that counts as one. On four cores
    // 200,000 characters give 200,000 / 65,536 = 3 threads; a shorter text than one thread's share
    // gives 0 and is raised to 1.
    const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), kMostThreads));
    return static_cast<int>(std::clamp<std::size_t>(chars / kCharsPerThread, 1, cores));
}

// Needs at least one group in run. The result is the same as building the groups one after
// another: each range is built apart, then the ranges are joined in order.
void OrvessaParser::buildGroupsSideBySide(std::span<const DrawingElement> run, int threads) {
    int runEnd = run.front().end;
    // The last group need not be the one that ends last, so the furthest end is looked for.
    for (const DrawingElement& item : run) runEnd = std::max(runEnd, item.end);
    const std::size_t chars = textOf(run.front().start, runEnd);
    std::size_t threadCount = std::min(static_cast<std::size_t>(threads), run.size());
    if (drawingThreads == 0) threadCount = std::min(threadCount, chars / kCharsPerThread);
    // More ranges than threads only where each still holds a thread's
    // worth of text: every range brings its own partly filled blocks.
    const std::size_t parts =
        std::min({threadCount * kRangesPerThread, std::max(threadCount, chars / kCharsPerThread), run.size()});
    // Also covers a count of 0, which a short run gets from the division above. The groups then go
    // straight into the drawing list.
    if (threadCount <= 1) {
        for (const DrawingElement& item : run) buildDrawingElement(*item.node);
        return;
    }
    // Ranges of about equal lengths of text. A range begins only after
    // everything before it ends: a group inside another is read by both,
    // and reading an element's attributes changes its chunk in place, so
    // both must be in one range to be read in document order.
    std::vector<std::size_t> cuts{0};
    int reach = run.front().end;
    for (std::size_t k = 1; k < run.size() && cuts.size() < parts; ++k) {
        // Multiplied out instead of divided, so no share is rounded. For 900 characters in 3 parts
        // the first cut comes at the first group with about 300 characters before it, the second
        // at about 600. A group that begins inside an earlier one can't start a range, so there
        // may be fewer ranges than parts.
        if (run[k].start > reach && textOf(run.front().start, run[k].start) * parts >= chars * cuts.size())
            cuts.push_back(k);
        reach = std::max(reach, run[k].end);
    }
    cuts.push_back(run.size());
    std::vector<GroupRange> ranges(cuts.size() - 1);
    for (std::size_t r = 0; r < ranges.size(); ++r) ranges[r].items = run.subspan(cuts[r], cuts[r + 1] - cuts[r]);
    // Each thread's helper takes the next range not yet taken, so that a
    // thread that runs slower takes fewer.
    std::atomic<std::size_t> next{0};
    mcutil::parallelFor(threadCount, static_cast<int>(threadCount), [&](std::size_t) {
        // One helper serves all ranges its thread takes, so the styles, colours and fonts it has
        // already made are used again.
        OrvessaParser helper(this);
        // The atomic step hands out each number once, so no range is built twice.
        for (std::size_t r = next++; r < ranges.size(); r = next++) helper.buildRange(ranges[r]);
    });
    // In document order, as one thread would have built them: a failure
    // keeps what its range built before it and drops the ranges after it.
    // Room for every link first: an object must never be handed over
    // without its link.
    std::size_t links = drawingList->xlinkList.size();
    for (const GroupRange& range : ranges) links += range.links.size();
    drawingList->xlinkList.reserve(links);
    // Group 0 exists here: parseDrawingList asks for several threads only after finding it.
    SVGNode& group = *drawingList->getGroup(0);
    for (GroupRange& range : ranges) {
        // Texts are measured here, one range after another on the calling thread, so all ranges
        // share one store of sizes. This comes before the failure is raised, so that the texts a
        // failed range keeps have their corners too.
        measurePendingTexts(range.texts);
        group.objectList.splice(range.objects.objectList);
        for (std::unique_ptr<XlinkInformation>& link : range.links) drawingList->xlinkList.push_back(std::move(link));
        for (const std::string& line : range.console) consoleSink.line(line);
        // Leaves the parser with the group id it would hold after building these groups itself.
        group_id = range.lastGroupId;
        if (range.failure) std::rethrow_exception(range.failure);
    }
}

void OrvessaParser::buildDrawingElement(NodeInformation& n) {
    // The single-thread walk offers every descendant of svg, so anything else is turned away
    // before its attributes are read.
    if (n.name != tags.tag_defs && n.name != tags.tag_g) return;
    readAttributes(n);
    if (n.name == tags.tag_defs) {
        // Copied, because parseDefs reads the attributes of other elements into paramParser while
        // it still needs this style. The group's style and type below are copied for the same
        // reason.
        const ParameterParser::Text style = paramParser.style;
        parseDefs(n, style);
        return;
    }
    SVGNode* group = groupTarget != nullptr ? groupTarget : drawingList->getGroup(0);
    if (group == nullptr) return;
    const ParameterParser::Text style = paramParser.style;
    const ParameterParser::Text type = paramParser.xlinktype;
    XlinkInformation* link = nullptr;
    // An extended group replaces this link by its own a few lines down; the single link then stays
    // in the list, but the objects point to the extended one.
    if (paramParser.xlinkhref) {
        link = &addLink();
        link->TYPE = XlinkInformation::TYPE_XLINK_SINGLE;
        link->xlinkhref = *paramParser.xlinkhref;
    }
    // Every object of the group takes this id. A group without one sets it empty, so the id of the
    // group before does not carry over.
    group_id = paramParser.id ? SharedText(*paramParser.id) : SharedText();
    if (type) {
        if (*type != tags.value_extended) return;  // a link kind we can't follow
        link = &addLink();
        link->TYPE = XlinkInformation::TYPE_XLINK_EXTENDED;
        parseExtendsLinkGroup(n, *group, link);
    } else {
        parseGroup(n, style, *group, link);
    }
}

void OrvessaParser::parseDefs(NodeInformation& defs, const std::optional<std::u16string_view>& style) {
    forEachDescendant(defs, [&](NodeInformation& n) {
        if (n.name == tags.tag_symbol) {
            SVGNode& node = drawingList->addSymbol();
            readAttributes(n);
            // A symbol's own style comes first, then that of the surrounding defs, then the
            // default.
            const std::u16string_view text = paramParser.style ? std::u16string_view(*paramParser.style)
                                             : style           ? std::u16string_view(*style)
                                                               : default_style;
            // A style of its own and not a reference from styleOf: parseSymbol calls styleOf for
            // the shapes, and that may empty the store while this style is still in use.
            const DrawingStyle symbolStyle{text};
            node.ID = paramParser.id.value_or(std::u16string());
            parseSymbol(n, symbolStyle, node);
        } else if (n.name == tags.tag_style) {
            registerNames(n);
            const std::optional<std::u16string_view> rule = getValueAtNextIndex(n);
            if (rule && !rule->empty()) setFont(*rule);
        }
    });
}

// Builds the shapes a use element copies later. No link is passed, because positions here are
// relative to the symbol; link areas are filled when a copy is placed.
void OrvessaParser::parseSymbol(NodeInformation& symbol, const DrawingStyle& style, SVGNode& node) {
    forEachDescendant(symbol, [&](NodeInformation& n) {
        readAttributes(n);
        const DrawingStyle& shape = paramParser.style ? styleOf(*paramParser.style) : style;
        if (n.name == tags.tag_image) {
            if (!paramParser.xlinkhref) return;
            SVGObject& object = node.addObject();
            object.ImageName = valuetext::toUpper(valuetext::trim(*paramParser.xlinkhref));
            object.TYPE = SVGObject::IMAGE;
            object.x = 0.0;
            object.y = 0.0;
        } else if (n.name == tags.tag_text) {
            createText(nullptr, paramParser, node.addObject(), shape,
                       getValueAtNextIndex(n).value_or(std::u16string_view()));
        } else if (n.name == tags.tag_polyline) {
            // A shape that is both filled and stroked becomes two objects, the fill before the
            // stroke; with neither it adds none.
            if (shape.isFill) createPolyline(nullptr, paramParser, node.addObject(), shape, true);
            if (shape.isStroke) createPolyline(nullptr, paramParser, node.addObject(), shape, false);
        } else if (n.name == tags.tag_circle) {
            if (shape.isFill) createCircle(nullptr, paramParser, node.addObject(), shape, true);
            if (shape.isStroke) createCircle(nullptr, paramParser, node.addObject(), shape, false);
        }
    });
}

void OrvessaParser::parseGroup(NodeInformation& g, const std::optional<std::u16string_view>& style,
                               SVGNode& group, XlinkInformation* link) {
    // The group's style is read once, when the first element without a style
    // of its own needs it.
    std::optional<DrawingStyle> groupStyle;
    // The object joins the group before its numbers are read. A shape with a malformed number
    // therefore stays in the list with what had been set by then.
    const auto newObject = [&]() -> SVGObject& {
        SVGObject& object = group.addObject();
        object.setXlink(link);
        object.ID = group_id;
        return object;
    };
    forEachDescendant(g, [&](NodeInformation& n) {
        readAttributes(n);
        const DrawingStyle* own = nullptr;
        // own points into the store of styleOf and is used for this element only, since a later
        // call may empty that store. groupStyle lasts for the whole group and is therefore a copy.
        if (paramParser.style) {
            own = &styleOf(*paramParser.style);
        } else if (!groupStyle) {
            groupStyle = styleOf(style ? std::u16string_view(*style) : default_style);
        }
        const DrawingStyle& shape = own ? *own : *groupStyle;
        if (n.name == tags.tag_polyline) {
            if (shape.isFill) createPolyline(link, paramParser, newObject(), shape, true);
            if (shape.isStroke) createPolyline(link, paramParser, newObject(), shape, false);
        } else if (n.name == tags.tag_text) {
            createText(link, paramParser, newObject(), shape,
                       getValueAtNextIndex(n).value_or(std::u16string_view()));
        } else if (n.name == tags.tag_circle) {
            if (shape.isFill) createCircle(link, paramParser, newObject(), shape, true);
            if (shape.isStroke) createCircle(link, paramParser, newObject(), shape, false);
        } else if (n.name == tags.tag_path) {
            // A path takes the stroke colour whatever the style says about filling, and makes one
            // object.
            createPath(link, paramParser, newObject(), colorOf(shape.StrokeColor));
        } else if (n.name == tags.tag_use) {
            createUse(group, shape, link);
        }
    });
}

void OrvessaParser::parseExtendsLinkGroup(NodeInformation& g, SVGNode& group, XlinkInformation* link) {
    // The first walk gathers the layers and the common text; parseGroup then walks the same
    // elements again for the shapes.
    forEachDescendant(g, [&](NodeInformation& n) {
        if (n.name != tags.tag_mrl) return;
        readAttributes(n);
        if (link == nullptr) return;
        if (paramParser.xlinkhref) link->addLayer(*paramParser.xlinkhref);
        if (paramParser.common) link->common = *paramParser.common;
    });
    // No style is passed, so a shape without a style of its own gets the default one.
    parseGroup(g, std::nullopt, group, link);
}

// Gives equal colours one shared value. The key is the rounded colour, so components of 0.5 and
// 0.501 both become 128 and share. The reference leads to lastColor and changes with the next
// call, so callers copy it at once.
const SharedValue<QColor>& OrvessaParser::colorOf(const std::array<double, 3>& rgb) {
    const QColor color = toColor(rgb);
    const QRgb key = color.rgb();
    if (lastColor.has_value() && lastColor->rgb() == key) return lastColor;
    // A document names few colours; one that names a great many keeps only
    // the recent ones.
    if (colors.size() >= 4096) colors.clear();
    SharedValue<QColor>& shared = colors[key];
    if (!shared) shared = color;
    // A copy that shares the value, so the result survives when colors is emptied. It also answers
    // the next call without a lookup when the colour stays the same.
    lastColor = shared;
    return lastColor;
}

// Sets only the colour that belongs to this kind of object; the other keeps its initial value. The
// line width is stored in both cases.
void OrvessaParser::applyPaint(SVGObject& object, const DrawingStyle& style, bool fill, int fillKind,
                               int strokeKind) {
    if (fill) {
        object.fillColor = colorOf(style.FillColor);
        object.TYPE = fillKind;
    } else {
        object.strokeColor = colorOf(style.StrokeColor);
        object.TYPE = strokeKind;
    }
    object.LineWidth = style.strokeWidth;
}

// Reads each different style text once and keeps up to 256. The reference holds only until a later
// call empties the store, so a caller that needs a style for longer must copy it.
const DrawingStyle& OrvessaParser::styleOf(std::u16string_view text) {
    const auto found = styles.find(text);
    if (found != styles.end()) return found->second;
    // Made before anything is stored: a style that fails is not kept.
    DrawingStyle made{std::optional<std::u16string_view>(text)};
    if (styles.size() >= 256) styles.clear();
    return styles.emplace(std::u16string(text), made).first->second;
}

void OrvessaParser::addTextArea(XlinkInformation* link, SVGObject& object) {
    if (link == nullptr) return;
    Polygon& area = link->LocalPolygon;
    const int corner = area.npoints;
    // Takes the five places at once, so that the corners keep their position among the area's
    // points even when their values come later.
    for (int i = 0; i < 5; ++i) area.addPoint(0, 0);
    if (!object.Text.empty() && object.font) {
        if (pendingTexts != nullptr) {
            // In a helper the measuring is put off. Equal texts of one size share one sample:
            // three texts "12" at size 10 give one sample with index 0 and three entries that name
            // it. The key is a view into the object's text, which must not change before the
            // measuring.
            auto& bySize = pendingTexts->sampleOf[object.FontSize];
            const auto [at, added] = bySize.try_emplace(object.Text.view(), pendingTexts->samples.size());
            if (added) pendingTexts->samples.push_back(&object);
            pendingTexts->texts.push_back({&object, link, corner, at->second});
            return;
        }
        if (const auto size = textSize(object))
            object.setFontRect(mcutil::toInt(object.x), mcutil::toInt(object.y), size->first, size->second);
    }
    // Reached without a measurement too: an object with no text or no font then gets the corners
    // of the rectangle it already has.
    setTextCorners(area, corner, object);
}

void OrvessaParser::measurePendingTexts(PendingTexts& pending) {
    // Has one entry per sample in the same order, so a text finds its size by the sample's index.
    std::vector<std::optional<std::pair<int, int>>> sizes;
    sizes.reserve(pending.samples.size());
    for (SVGObject* sample : pending.samples) sizes.push_back(textSize(*sample));
    for (const PendingTexts::Text& text : pending.texts) {
        SVGObject& object = *text.object;
        if (const auto& size = sizes[text.sample])
            object.setFontRect(mcutil::toInt(object.x), mcutil::toInt(object.y), size->first, size->second);
        setTextCorners(text.link->LocalPolygon, text.corner, object);
    }
}

std::optional<std::pair<int, int>> OrvessaParser::textSize(SVGObject& object) {
    // Every text of one size is in the same font (applyFontSize), so a
    // text measured once at that size is not shaped again.
    auto& bySize = textMetrics[object.FontSize];
    const auto found = bySize.find(object.Text.view());
    if (found != bySize.end()) return found->second;
    // Measured at 0, 0 because only the size is kept, and that holds for any position. A failed
    // measurement is not stored, so the next equal text tries again.
    if (!object.calcFontRect(0, 0)) return std::nullopt;
    if (bySize.size() >= 4096) bySize.clear();
    // Height comes first in the pair, then width; setFontRect is given the two in this order.
    return bySize.emplace(*object.Text, std::make_pair(object.TextHeight, object.TextWidth)).first->second;
}

// Overwrites the five places addTextArea took at corner, which must already exist. The fifth point
// repeats the first, so the outline closes.
void OrvessaParser::setTextCorners(Polygon& area, int corner, const SVGObject& object) {
    const Rectangle& rect = object.TextRect;
    const std::pair<int, int> corners[] = {
        {rect.x, rect.y}, {rect.width, rect.y}, {rect.width, rect.height}, {rect.x, rect.height}, {rect.x, rect.y},
    };
    auto k = static_cast<std::size_t>(corner);
    for (const auto& [x, y] : corners) {
        area.xpoints[k] = x;
        area.ypoints[k] = y;
        ++k;
    }
}

void OrvessaParser::applyFontSize(SVGObject& object, int size) {
    // Texts of one size share one font: made once by the object itself,
    // then shared.
    const auto found = fontsBySize.find(size);
    if (found == fontsBySize.end()) {
        object.setFontSize(size);
        // Kept only when a font was really made; otherwise the next text of this size tries again.
        // The stored size is the one setFontSize left in the object.
        if (object.font) fontsBySize.emplace(size, std::make_pair(object.FontSize, object.font));
        return;
    }
    object.FontSize = found->second.first;
    object.font = found->second.second;
}

void OrvessaParser::createPolyline(XlinkInformation* link, const ParameterParser& attrs,
                                   SVGObject& object, const DrawingStyle& style, bool fill) {
    // Set before the points are looked at, so an object without points still has its kind and
    // colour.
    applyPaint(object, style, fill, SVGObject::POLYLINE_FILL, SVGObject::POLYLINE_STROKE);
    if (!attrs.points) return;
    Polygon& points = object.points.emplace();
    const std::u16string_view text = *attrs.points;
    // One comma stands in each pair, so "10,20 30,40" reserves two points. This is only a
    // reservation: a wrong count costs memory or time, not points.
    const auto pairs = static_cast<std::size_t>(std::count(text.begin(), text.end(), u','));
    points.xpoints.reserve(pairs);
    points.ypoints.reserve(pairs);
    CharacterTokenizer tokens(text, u' ');
    while (tokens.hasMoreTokens()) {
        const auto [first, last] = *tokens.nextToken();
        // Both ends of a token are included, so an empty token has its first index behind its
        // last.
        if (first > last) continue;
        const std::u16string_view token =
            text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
        const std::size_t comma = token.find(u',');
        if (comma == std::u16string_view::npos) continue;
        const std::optional<double> x = readNumber(token.substr(0, comma));
        const std::optional<double> y = x ? readNumber(token.substr(comma + 1)) : std::nullopt;
        // A malformed pair ends the line and keeps the points before it: "10,20 x,5 30,40" leaves
        // only 10,20. A token without a comma is merely passed over.
        if (!y) {
            console("read error at parsing <polyline>");
            return;
        }
        addVertex(&points, link, *x, *y);
    }
}

void OrvessaParser::createCircle(XlinkInformation* link, const ParameterParser& attrs,
                                 SVGObject& object, const DrawingStyle& style, bool fill) {
    // With one of the three attributes missing, the object is left without colour and kind.
    if (!attrs.cx || !attrs.cy || !attrs.r) return;
    applyPaint(object, style, fill, SVGObject::CIRCLE_FILL, SVGObject::CIRCLE_STROKE);
    // Each number is read only if the one before it was good, so the last test covers all three.
    // With cx 10 and a malformed cy, x is 10 and no area is added.
    const std::optional<double> x = readNumber(*attrs.cx);
    if (x) object.x = *x;
    const std::optional<double> y = x ? readNumber(*attrs.cy) : std::nullopt;
    if (y) object.y = *y;
    const std::optional<double> r = y ? readNumber(*attrs.r) : std::nullopt;
    if (!r) {
        console("read error at parsing <circle>");
        return;
    }
    object.r = *r;
    addCircleArea(link, object.x, object.y, object.r);
}

void OrvessaParser::createText(XlinkInformation* link, const ParameterParser& attrs,
                               SVGObject& object, const DrawingStyle& style,
                               std::u16string_view text) {
    // A text has one colour and keeps it in strokeColor: the fill colour when the style fills,
    // else the stroke colour.
    object.strokeColor = colorOf(style.isFill ? style.FillColor : style.StrokeColor);
    if (attrs.x && attrs.y) {
        const std::optional<double> x = readNumber(*attrs.x);
        if (x) object.x = *x;
        const std::optional<double> y = x ? readNumber(*attrs.y) : std::nullopt;
        // Left before Text and TYPE are set, so the object does not become a text. When x or y is
        // absent altogether, the text is made at the object's initial position.
        if (!y) {
            console("read error at parsing <text>");
            return;
        }
        object.y = *y;
    }
    if (attrs.font_class) {
        // Neighbouring texts mostly name the same class, so the last one is shared instead of
        // being stored again for each text.
        if (!lastFontClass || lastFontClass.view() != *attrs.font_class) lastFontClass = SharedText(*attrs.font_class);
        object.fontClass = lastFontClass;
    }
    object.Text = text;
    object.TYPE = SVGObject::TEXT;
    // A style without a size counts as 10. The font must be set before the area, which measures
    // the text with it.
    applyFontSize(object, style.FontSize == 0 ? 10 : style.FontSize);
    addTextArea(link, object);
}

void OrvessaParser::createPath(XlinkInformation* link, const ParameterParser& attrs,
                               SVGObject& object, const SharedValue<QColor>& strokeColor) {
    if (!attrs.d) return;
    object.strokeColor = strokeColor;
    Polygon& points = object.points.emplace();
    const std::u16string_view d = *attrs.d;
    // Commands and numbers are told apart by blanks alone, so each must be a token of its own: "M
    // 10 20 L 30 40".
    CharacterTokenizer tokens(d, u' ');
    // The next token's text; none when the data ends or the token is empty.
    const auto nextText = [&]() -> std::optional<std::u16string_view> {
        if (!tokens.hasMoreTokens()) return std::nullopt;
        const auto [first, last] = *tokens.nextToken();
        if (first > last) return std::nullopt;
        return d.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
    };
    const auto nextReal = [&]() -> std::optional<double> {
        const std::optional<std::u16string_view> t = nextText();
        return t ? readNumber(*t) : std::nullopt;
    };
    while (tokens.hasMoreTokens()) {
        // Only the first character of the token decides. For "M 10 20 L 30 40", M takes the next
        // two tokens as a point, then L takes two more and makes the path a line; a path with M
        // alone keeps its initial kind.
        const auto first = static_cast<std::size_t>(tokens.nextToken()->first);
        // An empty token starts where the following word begins.
        if (first >= d.size()) continue;
        switch (d[first]) {
        case u'M':
        case u'm':
        case u'L':
        case u'l': {
            const std::optional<double> x = nextReal();
            const std::optional<double> y = x ? nextReal() : std::nullopt;
            if (!y) return;
            addVertex(&points, link, *x, *y);
            if (d[first] == u'L' || d[first] == u'l') object.TYPE = SVGObject::PATH_LINE;
            break;
        }
        case u'C':
        case u'c': {
            // All six tokens are fetched before one is read, so a curve that ends early adds no
            // point at all.
            std::array<std::u16string_view, 6> values;
            for (std::u16string_view& value : values) {
                const std::optional<std::u16string_view> t = nextText();
                if (!t) return;
                value = *t;
            }
            for (std::size_t k = 0; k < values.size(); k += 2) {
                const std::optional<int32_t> x = valuetext::readInt(values[k]);
                const std::optional<int32_t> y = x ? valuetext::readInt(values[k + 1]) : std::nullopt;
                if (!y) return;
                // "C 1 2 3 4 5 6" adds 1,2 then 3,4 then 5,6, read as integers. They go to the
                // path only and not to the link area. The curve ends the path: whatever follows is
                // not read.
                points.addPoint(*x, *y);
            }
            object.TYPE = SVGObject::PATH_CURVE;
            return;
        }
        case u'Z':
        case u'z':
            return;
        default:
            break;
        }
    }
}

void OrvessaParser::createUse(SVGNode& group, const DrawingStyle& /*style*/, XlinkInformation* link) {
    if (!paramParser.x || !paramParser.y || !paramParser.xlinkhref) return;
    // "#" and the symbol's identifier, compared without regard to case.
    const std::u16string_view href = *paramParser.xlinkhref;
    if (href.empty() || href[0] != u'#') return;
    // The position is read only once a symbol matches, and once for all matches, so a use of an
    // unknown symbol writes no console line.
    std::optional<std::pair<int32_t, int32_t>> at;
    // Helpers read this list on several threads at once. That works because definitions, which add
    // to it, are built between the runs of groups and not during one.
    for (const std::unique_ptr<SVGNode>& symbol : drawingList->symbols) {
        if (!valuetext::equalsIgnoreCase(symbol->ID, href.substr(1))) continue;
        if (!at) {
            const std::optional<int32_t> x = valuetext::readInt(*paramParser.x);
            const std::optional<int32_t> y = valuetext::readInt(*paramParser.y);
            if (!x || !y) {
                console("read error at parsing <use>");
                return;
            }
            at.emplace(*x, *y);
        }
        for (const SVGObject* source : symbol->objectList) {
            SVGObject& copy = group.addObject();
            // The position of the use goes in first; setUseProperties then adds the source's own
            // offset: 100 with a source at 5 gives 105.
            copy.x = at->first;
            copy.y = at->second;
            copy.setXlink(link);
            copy.ID = group_id;
            setUseProperties(copy, *source, link);
        }
    }
}

void OrvessaParser::setUseProperties(SVGObject& copy, const SVGObject& source, XlinkInformation* link) {
    copy.strokeColor = source.strokeColor;
    copy.fillColor = source.fillColor;
    copy.Text = source.Text;
    copy.TYPE = source.TYPE;
    copy.LineWidth = source.LineWidth;
    copy.ImageName = source.ImageName;
    // Must come before the text area below, which is measured with this font.
    applyFontSize(copy, source.FontSize);
    copy.x += source.x;
    copy.y += source.y;
    copy.r += source.r;
    switch (copy.TYPE) {
    case SVGObject::POLYLINE_FILL:
    case SVGObject::POLYLINE_STROKE:
        if (source.points) {
            Polygon& points = copy.points.emplace();
            const auto n = static_cast<std::size_t>(std::max(source.points->npoints, 0));
            points.xpoints.reserve(n);
            points.ypoints.reserve(n);
            // The points are copied from last to first: 0,0 then 10,0 then 10,10, placed at
            // 100,50, become 110,60 then 110,50 then 100,50.
            for (int i = source.points->npoints - 1; i >= 0; --i) {
                const auto k = static_cast<std::size_t>(i);
                addVertex(&points, link, copy.x + source.points->xpoints[k],
                          copy.y + source.points->ypoints[k]);
            }
        }
        break;
    case SVGObject::CIRCLE_FILL:
    case SVGObject::CIRCLE_STROKE:
        addCircleArea(link, copy.x, copy.y, copy.r);
        break;
    case SVGObject::TEXT:
        addTextArea(link, copy);
        break;
    case SVGObject::IMAGE:
        // An image adds just its position to the link area, as one point.
        addVertex(nullptr, link, copy.x, copy.y);
        break;
    default:
        break;
    }
}

// Splits one rule at its first comma into two declarations.
// ".f1{font-size:12,font-family:gothic;}" gives the name ".f1", the parts "{font-size:12" and
// "font-family:gothic", and the values "12" and "gothic". A rule without both braces or without a
// comma is ignored.
void OrvessaParser::setFont(std::u16string_view rule) {
    if (drawingList == nullptr) return;
    const std::size_t open = rule.find(u'{');
    const std::size_t close = rule.find(u'}');
    if (open == std::u16string_view::npos || close == std::u16string_view::npos) return;
    // Otherwise close - open would wrap round to a huge length.
    if (close < open)
        throw mcutil::MapException("The font class rule " + quoted(rule) + " closes before it opens.");
    const std::u16string_view name = valuetext::trim(rule.substr(0, open));
    const std::u16string_view inner = rule.substr(open, close - open);
    const std::size_t comma = inner.find(u',');
    if (comma == std::u16string_view::npos) return;
    // The second declaration loses its last character, the ";" or blank
    // before the "}".
    if (comma + 1 >= inner.size())
        throw mcutil::MapException("The font class rule " + quoted(rule) +
                                   " has no second declaration.");
    // The first part still begins with the brace, which does no harm because a value is taken from
    // behind the colon. The check above keeps the second length from wrapping below zero.
    const std::u16string_view parts[] = {inner.substr(0, comma),
                                         inner.substr(comma + 1, inner.size() - comma - 2)};
    const auto valueOf = [&](std::u16string_view property) -> std::optional<std::u16string_view> {
        // The first part that contains the property's name answers; without a colon the whole part
        // counts as the value.
        for (std::u16string_view part : parts) {
            if (part.find(property) == std::u16string_view::npos) continue;
            const std::size_t colon = part.find(u':');
            return valuetext::trim(colon == std::u16string_view::npos ? part : part.substr(colon + 1));
        }
        return std::nullopt;
    };
    const auto cut = [](std::u16string_view v) { return v.substr(0, v.find(u',')); };
    std::optional<std::u16string_view> size = valueOf(u"font-size");
    std::optional<std::u16string_view> family = valueOf(u"font-family");
    const std::optional<std::u16string_view> width = valueOf(u"width");
    if (size && family) {
        family = cut(*family);
        drawingList->setFont(name, *family, cut(*size));
    }
    // A width is stored in a call of its own, with the rule's family or, lacking one, "dialog".
    if (width) drawingList->setFont(name, family ? *family : u"dialog", *width);
}

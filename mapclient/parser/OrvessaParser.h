#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QFont>

#include "parser/DocumentStructParser.h"
#include "parser/NodeInformation.h"
#include "parser/ParameterParser.h"
#include "parser/Tagset.h"
#include "parser/UTParse.h"
#include "render/DrawingStyle.h"
#include "render/SharedValue.h"
#include "util/Console.h"

class Coordinates;
class DeviationControl;
class DrawingDataList;
class ExecData;
class ProcessList;
struct Polygon;
class QueryData;
class SVGNode;
class SVGObject;
class TranslationCoordinates;
class XMLDocumentHeader;
class XlinkInformation;

// Builds the process list and the drawing data of one decoded map document.
// Usage: construct, optionally point readData and nodeList at the caller's
// scratch lists, set processList and/or drawingList (a part whose list is
// none is skipped), call parse once, destroy. The lists are appended to,
// never cleared. Malformed numbers in areas, matrices, GUI part numbers,
// style sizes and font class rules end the build with mcutil::MapException;
// what was built before stays in the lists. Not shared between threads:
// every request makes its own. A large drawing part is built on several
// threads (see drawingThreads), all ended before build returns.
class OrvessaParser {
public:
    static constexpr int TYPE_PROC_PARAM = 0;
    static constexpr int TYPE_PROC_QUERY = 1;
    // The style of a shape that has none and whose group has none.
    static constexpr std::u16string_view default_style = u"stroke:none;fill:none;font-size:12";

    OrvessaParser();
    ~OrvessaParser();
    OrvessaParser(const OrvessaParser&) = delete;
    OrvessaParser& operator=(const OrvessaParser&) = delete;

    // Made by scan over readData and nodeList, destroyed when build ends.
    std::unique_ptr<DocumentStructParser> docParser;
    // The chunk list and element list of the parse; the parser's own lists
    // unless the caller lends its own. The element list is emptied when parse
    // ends, the chunk list by destructor(). The chunks are views into the
    // document, which the parser keeps until destructor().
    ChunkList* readData;
    NodeList* nodeList;
    // One instance for the vocabulary, the attribute parser and the build.
    UTParse util;
    // Of the document's XML declaration, once read.
    std::u16string version = u"1.0";
    std::u16string encoding = u"shift_jis";
    Tagset tags;
    // Not owned; none skips the part.
    ProcessList* processList = nullptr;
    DrawingDataList* drawingList = nullptr;
    // One attribute parser for the whole parse.
    ParameterParser paramParser;
    // The id of the group being built, shared by all its objects.
    SharedText group_id;
    // The threads that build the groups of the drawing part. 0 chooses by
    // the size of the drawing and the machine (a small drawing stays on the
    // calling thread); 1 builds on the calling thread; n builds on up to n
    // threads whatever the size. The lists, links and console lines come
    // out the same for every choice.
    int drawingThreads = 0;
    // Where the console lines of the build go (malformed numbers, an empty
    // document).
    mcutil::Console consoleSink;

    // Builds from the document: scan, then build. None writes "file
    // error.", a document without chunks writes "Document is empty."; both
    // build nothing. The document is kept until destructor(), which
    // releases it with the chunks. Needs the Qt application (texts are
    // measured with fonts).
    void parse(std::optional<std::u16string> document);
    // Drops the declaration texts, empties readData and releases the document.
    void destructor();

    // The steps of a build, each on an element of the current parse.
    void parserOrvessaData();
    void parseProcessList(NodeInformation& ovsl);
    void parseDrawingList(NodeInformation& svg);
    void parseDefs(NodeInformation& defs, const std::optional<std::u16string_view>& style);
    void parseSymbol(NodeInformation& symbol, const DrawingStyle& style, SVGNode& node);
    void parseGroup(NodeInformation& g, const std::optional<std::u16string_view>& style,
                    SVGNode& group, XlinkInformation* link);
    void parseExtendsLinkGroup(NodeInformation& g, SVGNode& group, XlinkInformation* link);
    // Shape builders: they read the attribute fields of paramParser, catch
    // their own malformed numbers (one console line) and keep what they
    // had built.
    void createPolyline(XlinkInformation* link, const ParameterParser& attrs, SVGObject& object,
                        const DrawingStyle& style, bool fill);
    void createCircle(XlinkInformation* link, const ParameterParser& attrs, SVGObject& object,
                      const DrawingStyle& style, bool fill);
    void createText(XlinkInformation* link, const ParameterParser& attrs, SVGObject& object,
                    const DrawingStyle& style, std::u16string_view text);
    void createPath(XlinkInformation* link, const ParameterParser& attrs, SVGObject& object,
                    const SharedValue<QColor>& strokeColor);
    void createUse(SVGNode& group, const DrawingStyle& style, XlinkInformation* link);
    void setUseProperties(SVGObject& copy, const SVGObject& source, XlinkInformation* link);
    // A font class rule: name{property:value,property:value;}
    void setFont(std::u16string_view rule);

private:
    // Cuts the document into chunks, makes the element list and pairs its
    // tags. False (with the console line of parse) for a missing or empty
    // document.
    bool scan(std::optional<std::u16string> document);
    // Builds the process list and the drawing data from what scan made,
    // then releases the element list.
    void build();
    // The groups between two definitions are cut into ranges that are
    // built side by side, each thread's by a helper parser of its own.
    struct GroupRange;
    // A helper that builds ranges for owner: it reads the owner's chunk and
    // element lists and symbols.
    explicit OrvessaParser(const OrvessaParser* owner);
    // Builds the range's groups in a helper, keeping the objects, links and
    // console lines it makes in the range until the owner takes them.
    void buildRange(GroupRange& range);
    // Set in a helper: the lists it reads are its owner's.
    bool helper = false;
    // Where the groups' objects, links and console lines go; none: group 0
    // of drawingList, its links and consoleSink.
    SVGNode* groupTarget = nullptr;
    std::vector<std::unique_ptr<XlinkInformation>>* linkTarget = nullptr;
    std::vector<std::string>* consoleLines = nullptr;
    void console(std::string_view line);
    // Linked texts whose measuring is left to the owner: the first text
    // measured on a thread loads that thread's own font engine, which costs
    // more than a range of groups takes to build, so a helper only makes
    // room for the five corners in the link area.
    struct PendingTexts {
        struct Text {
            SVGObject* object;
            XlinkInformation* link;
            // Where its corners stand in the link area.
            int corner;
            // Its entry in samples.
            std::size_t sample;
        };
        std::vector<Text> texts;
        // One object of each size and text among them, to be measured once.
        std::vector<SVGObject*> samples;
        std::map<int, std::unordered_map<std::u16string_view, std::size_t>> sampleOf;
    };
    // Set in a helper: the texts it left for measuring.
    PendingTexts* pendingTexts = nullptr;
    // A new link of the drawing, carrying its layer index.
    XlinkInformation& addLink();
    // One descendant of svg: a definition or a group is built, anything
    // else is left to them.
    void buildDrawingElement(NodeInformation& n);
    // The threads for a drawing of that many characters.
    int threadsFor(std::size_t chars) const;
    // The characters of the document from the start of chunk first to the
    // end of chunk last (both clamped to the chunks there are).
    std::size_t textOf(int first, int last) const;
    // A definition or a group of the drawing, with the numbers the
    // planning of the ranges reads (kept here: reading them from the
    // elements themselves would visit the whole element list again).
    struct DrawingElement {
        NodeInformation* node;
        int start;
        int end;
        bool definition;
    };
    // The definitions and groups among the descendants of svg, looked for
    // in up to parts slices side by side.
    std::vector<DrawingElement> findDrawingElements(const NodeInformation& svg, std::size_t parts);
    // Builds the groups of a run (no definitions among them) on up to
    // threads threads.
    void buildGroupsSideBySide(std::span<const DrawingElement> run, int threads);
    // Measures the texts a range left and sets their corners.
    void measurePendingTexts(PendingTexts& pending);

    // The decoded document during parse: the chunks are views into it, and
    // reading attributes collapses "&amp;" in it in place.
    std::u16string document;
    // Releases docParser and empties the element list.
    void releaseElements();
    ChunkList ownReadData;
    NodeList ownNodeList;
    // Text fonts made so far, by requested size: the size the object took
    // and its font.
    std::map<int, std::pair<int, SharedValue<QFont>>> fontsBySize;
    // The font class name of the last text: neighbouring texts mostly name
    // the same class and then share one copy of the name.
    SharedText lastFontClass;

    // The style of a style text. A document repeats a few style texts over
    // and over (neighbouring groups often alternate between two), so each
    // is parsed once; a document with a great many keeps only the recent
    // ones. The reference stays valid until the next call.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const noexcept {
            return std::hash<std::u16string_view>{}(text);
        }
    };
    std::unordered_map<std::u16string, DrawingStyle, TextHash, std::equal_to<>> styles;
    const DrawingStyle& styleOf(std::u16string_view text);

    // The colour of the components (0.0 to 1.0), shared by every shape of
    // that colour.
    std::unordered_map<QRgb, SharedValue<QColor>> colors;
    SharedValue<QColor> lastColor;
    const SharedValue<QColor>& colorOf(const std::array<double, 3>& rgb);
    // Gives a shape the fill or the outline colour of its style, the kind
    // that goes with it, and the style's line width.
    void applyPaint(SVGObject& object, const DrawingStyle& style, bool fill, int fillKind, int strokeKind);

    // The measured line height and advance of the texts measured so far, by
    // font size and text.
    std::map<int, std::unordered_map<std::u16string, std::pair<int, int>, TextHash, std::equal_to<>>> textMetrics;
    // A linked text's measured rectangle as a closed outline of five corners
    // added to the link area.
    void addTextArea(XlinkInformation* link, SVGObject& object);
    // The line height and advance of the object's text in its font, once
    // per size and text; none where no font metrics exist.
    std::optional<std::pair<int, int>> textSize(SVGObject& object);
    // Writes the five corners of a measured text into the link area from
    // vertex corner on.
    static void setTextCorners(Polygon& area, int corner, const SVGObject& object);

    // setFontSize, with one shared font per size.
    void applyFontSize(SVGObject& object, int size);

    void getHeaderInfo(XMLDocumentHeader* record);
    // Text rule T: none for an element without content, "" when the content
    // is a tag, else the chunk after the start tag.
    std::optional<std::u16string_view> getValueAtNextIndex(const NodeInformation& node) const;
    // Text rule E: the chunk after the start tag when it is the only one.
    std::optional<std::u16string_view> getExactValue(const NodeInformation& node) const;
    void parseCoordinates(Coordinates& area, NodeInformation& node);
    void parseTranslationCoord(TranslationCoordinates& trans, NodeInformation& node);
    void parseDeviationControl(DeviationControl& control, NodeInformation& node);
    void parseQueryBlock(int kind, NodeInformation& node);
    void parseGuiParts(QueryData& part, NodeInformation& node);
    void parseExecBlock(NodeInformation& node);
    void parseAccessBlock(ExecData& entry, NodeInformation& node);
    void parseGraphics(NodeInformation& node);

    // Registers the element's names in the vocabulary, once.
    void registerNames(NodeInformation& node);
    // Reads the element's attributes into paramParser with the names the
    // vocabulary registers for it.
    void readAttributes(NodeInformation& node);
    // The descendants of node: the following elements that lie inside its
    // start and end chunks, up to the first that does not.
    template <typename Visit>
    void forEachDescendant(const NodeInformation& node, Visit&& visit);
};

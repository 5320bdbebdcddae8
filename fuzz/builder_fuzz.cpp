// Feeds arbitrary documents through the whole map document builder into a
// process list and a drawing list. Each input byte becomes one character,
// so the corpus (the builder's test fixtures and a few small documents)
// stays readable. A malformed number may end a build with MapException;
// anything else escaping, a crash, or lists that break their own rules
// is a finding.
#include "parser/OrvessaParser.h"
#include "render/DrawingDataList.h"
#include "render/ProcessList.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkPolygon(const Polygon& p) {
    check(p.npoints >= 0 && static_cast<std::size_t>(p.npoints) <= p.xpoints.size() &&
          p.xpoints.size() == p.ypoints.size());
}

void checkNode(const SVGNode& node, const std::set<const XlinkInformation*>& links) {
    for (int i = 0; i < node.getObjectSize(); ++i) {
        const SVGObject& o = *node.getObject(i);
        check(o.TYPE >= SVGObject::TEXT && o.TYPE <= SVGObject::IMAGE);
        check(o.xlinkInfo == nullptr || links.count(o.xlinkInfo) == 1);
        if (o.points) checkPolygon(*o.points);
    }
}

}  // namespace

// Fontconfig keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts are made for texts; measuring them needs the GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string document(data, data + size);
    ProcessList process;
    DrawingDataList drawing;
    ChunkList chunks;
    NodeList nodes;
    {
        OrvessaParser parser;
        parser.readData = &chunks;
        parser.nodeList = &nodes;
        parser.processList = &process;
        parser.drawingList = &drawing;
        // The builder's console lines would only slow the runs down.
        parser.consoleSink = mcutil::Console::none();
        // A quarter of the inputs, small as they are, is built on three
        // threads, so that the joining of ranges built side by side is
        // explored too; starting threads would slow every run down.
        parser.drawingThreads = size % 4 == 0 ? 3 : 1;
        try {
            parser.parse(std::move(document));
        } catch (const mcutil::MapException&) {
            // A malformed number ends the build; what was built stays.
        }
        check(nodes.empty());
    }
    check(chunks.empty());

    std::set<const XlinkInformation*> links;
    for (int i = 0; i < drawing.getXlinkSize(); ++i) {
        const XlinkInformation& link = *drawing.getXlinkInformation(i);
        checkPolygon(link.LocalPolygon);
        links.insert(&link);
    }
    check(drawing.getGroupSize() == 1);
    checkNode(*drawing.getGroup(0), links);
    for (int i = 0; i < drawing.getSymbolSize(); ++i) {
        check(drawing.getSymbol(i)->TYPE == SVGNode::TYPE_DEFS);
        checkNode(*drawing.getSymbol(i), {});
    }
    for (const auto* blocks : {&process.paramList, &process.queryList})
        for (const auto& block : *blocks)
            for (int i = 0; i < block->getGuiPartsCount(); ++i) {
                const QueryData& part = *block->getGuiParts(i);
                check(part.TYPE >= QueryData::TYPE_CHOICE && part.TYPE <= QueryData::TYPE_OBJECT);
                part.checkValueValid();
            }
    for (int i = 0; i < process.getExecListSize(); ++i) {
        ExecData& entry = *process.getExecData(i);
        check(entry.TYPE_EXEC == ExecData::EXEC_ACCESS || entry.TYPE_EXEC == ExecData::EXEC_PAUSE);
        entry.getAccessURL(u"http://base/");
    }
    return 0;
}

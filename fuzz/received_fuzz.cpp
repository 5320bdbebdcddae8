// Feeds arbitrary replies through the parse step of a layer request: an
// input that begins like a ZIP archive is parsed as an archive, any other
// as a single map document. Received files are not saved. Failures are
// MapException; anything else escaping, a crash, or a result that breaks
// its own rules is a finding.
#include "app/ParseProcess.h"
#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/LayerManager.h"
#include "render/ProcessList.h"
#include "util/MapException.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

// Fontconfig keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts are made for texts and pictures decoded; both need the GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool archive = size >= 2 && data[0] == 'P' && data[1] == 'K';
    ParseProcess parse(mcutil::Console::none(), ParseProcess::Saving{}, ZipLimits{16, 1 << 20, 2 << 20});
    parse.setRequestParameter(nullptr, nullptr, size % 3 == 0 ? ParseProcess::TYPE_REQUEST_QUERY
                                                              : ParseProcess::TYPE_REQUEST_NEW);
    parse.FORMAT_TYPE = archive ? LayerManager::TYPE_FORMAT_1 : LayerManager::TYPE_FORMAT_2;
    parse.type2_name = u"reply.ovsd";
    try {
        const ReceivedDocument received = parse.parse(QByteArrayView(data, static_cast<qsizetype>(size)), false,
                                                      size % 3 == 0 ? ParseProcess::TYPE_REQUEST_QUERY
                                                                    : ParseProcess::TYPE_REQUEST_NEW);
        check(received.built.processList && received.built.drawingList);
        check(archive || received.hasDocument);
        check(!received.layerType || *received.layerType == LayerManager::TYPE_LAYER_VECTOR ||
              *received.layerType == LayerManager::TYPE_LAYER_RASTER);
        if (received.layerType == LayerManager::TYPE_LAYER_RASTER) check(received.built.drawingList->isImage());
        check(parse.serverMessage == received.built.processList->dataset->Message);
    } catch (const mcutil::MapException&) {
        // A damaged archive, a drawing that fails to build, a missing or
        // broken picture.
    }
    return 0;
}

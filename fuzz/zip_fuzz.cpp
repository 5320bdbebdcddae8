// Feeds arbitrary bytes to the reader of received archives, with small
// limits so that a bomb is found quickly. A damaged archive or one past a
// limit fails with MapException and keeps nothing; anything else escaping,
// a crash, or a kept entry that breaks the reader's rules is a finding.
#include "app/ZipExtractor.h"
#include "util/MapException.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool endsWithKnown(const std::u16string& name) {
    for (const std::u16string_view end : {u".OVSD", u".OVSL", u".XML", u".SVG", u".HTM", u".HTML", u".JPG", u".GIF"}) {
        if (name.size() >= end.size() && std::u16string_view(name).substr(name.size() - end.size()) == end) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ZipLimits limits{16, 1 << 20, 2 << 20};
    ZipExtractor zip(nullptr, mcutil::Console::none(), limits);
    try {
        zip.extract(QByteArrayView(data, static_cast<qsizetype>(size)));
    } catch (const mcutil::MapException&) {
        check(zip.getListCount() == 0);
        return 0;
    }
    check(zip.getListCount() <= 16);
    std::uint64_t total = 0;
    for (int i = 0; i < zip.getListCount(); ++i) {
        check(endsWithKnown(*zip.getName(i)));
        check(static_cast<std::uint64_t>(zip.getBytes(i)->size()) <= limits.entryBytes);
        total += static_cast<std::uint64_t>(zip.getBytes(i)->size());
    }
    check(total <= limits.totalBytes);
    check(zip.getBytes(zip.getListCount()) == nullptr);
    return 0;
}

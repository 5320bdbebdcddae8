// Feeds arbitrary bytes to the update package reader as a whole package. A
// package may be refused (truncated, damaged); a read one must hold exactly
// the offered records of its header, each with a payload of its DataSize,
// and no payload may be larger than the file. The integer fields are checked
// against the standard library's reading of the same text.
#include "pMain.h"

#include <charconv>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"

using fuzzsupport::check;

namespace {

// Optional "+" or "-", then decimal digits, within 32 bits.
std::optional<std::int32_t> referenceInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const pMain::PackageResult result = pMain::parsePackage(std::span<const unsigned char>(data, size));
    const pMain::PackageLists& lists = result.lists;
    if (result.status != pMain::PackageStatus::Ok) {
        check(lists.VersionList.empty() && lists.OutputList.empty());
    } else {
        std::size_t offered = 0;
        std::size_t payloads = 0;
        for (const pMain::TVersionData& record : lists.VersionList) {
            if (record.Kind != 0) continue;
            check(offered < lists.OutputList.size());
            const pMain::TOutputData& output = lists.OutputList[offered++];
            check(static_cast<const pMain::TVersionData&>(output) == record);
            check(record.DataSize >= 0 && output.Payload.size() == static_cast<std::size_t>(record.DataSize));
            payloads += output.Payload.size();
        }
        check(offered == lists.OutputList.size() && payloads <= size);
    }

    const std::string line(fuzzsupport::text(data, size < 16 ? size : 16));
    check(pMain::fieldInteger(line) == referenceInteger(line));
    return 0;
}

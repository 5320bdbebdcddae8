// Feeds arbitrary text to the registry file reader. A file that loads must
// keep every value through a rewrite: setting one more value writes the
// store anew, and reading it back gives the values loaded before, then the
// new one (or the old one replaced in place when it was there).
#include "platform/registry.h"
#include "platform/registry_file.h"

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

using fuzzsupport::check;
using platform::RegistryEntry;

namespace {

bool operator==(const RegistryEntry& a, const RegistryEntry& b) {
    return a.key == b.key && a.name == b.name && a.type == b.type && a.data == b.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::workPath("registry").string();
    fuzzsupport::writeFile(path, fuzzsupport::text(data, size));
    std::vector<RegistryEntry> entries;
    if (!platform::loadRegistryFile(path, entries).ok()) return 0;
    for (const RegistryEntry& entry : entries) {
        check(!entry.key.empty());
        if (entry.type == platform::kRegDword) check(entry.data.size() == 4);
        check(platform::findRegistryEntry(entries, entry.key, entry.name) != nullptr);
    }

    const RegistryEntry probe{"Software\\Fuzz", "Probe", platform::kRegSz, "value\t%\x01"};
    std::vector<RegistryEntry> expected = entries;
    bool replaced = false;
    for (RegistryEntry& entry : expected) {
        // Key and name compare as the store compares them.
        if (platform::findRegistryEntry(std::vector<RegistryEntry>{entry}, probe.key, probe.name)) {
            entry.type = probe.type;
            entry.data = probe.data;
            replaced = true;
            break;
        }
    }
    if (!replaced) expected.push_back(probe);

    check(platform::storeRegistryValue(path, probe).ok());
    std::vector<RegistryEntry> reread;
    check(platform::loadRegistryFile(path, reread).ok());
    check(reread.size() == expected.size());
    for (std::size_t i = 0; i < reread.size(); ++i) check(reread[i] == expected[i]);
    return 0;
}

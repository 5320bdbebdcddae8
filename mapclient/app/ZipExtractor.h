#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

#include "util/Console.h"

class MessageHandler;

// What one received archive may hold.
struct ZipLimits {
    // Entries of the archive, kept or not.
    std::size_t entries = 1024;
    // Bytes inflated from one entry, and from all of them.
    std::uint64_t entryBytes = std::uint64_t{128} << 20;
    std::uint64_t totalBytes = std::uint64_t{256} << 20;
};

// Unpacks a received archive (a ZIP held in memory) into the entries the map
// client knows: those whose upper-cased names end in ".OVSD", ".OVSL",
// ".XML", ".SVG", ".HTM", ".HTML", ".JPG" or ".GIF", kept in archive order
// under their upper-cased names. Each entry name is written to the console
// as "\"NAME\" in ovsa.".
//
// Neither the format nor the library bounds what an archive inflates to,
// so the reader does: past Limits, or on a damaged archive (a bad CRC, an
// entry shorter or longer than it says), extract fails and keeps nothing.
// One per request thread.
class ZipExtractor {
public:
    using Limits = ZipLimits;

    struct Entry {
        std::u16string name;
        QByteArray bytes;
    };

    // message (borrowed, may be none) gets processForward() before each
    // piece of 1024 bytes is stored.
    explicit ZipExtractor(MessageHandler* message = nullptr, mcutil::Console console = {}, Limits limits = {});

    // Reads the archive; throws mcutil::MapException with the reason when it
    // is no ZIP archive, is damaged or goes past a limit, and the list is
    // then empty.
    void extract(QByteArrayView archive);

    int getListCount() const { return static_cast<int>(m_entries.size()); }
    // None for an index outside the list.
    const std::u16string* getName(int i) const;
    const QByteArray* getBytes(int i) const;
    const std::vector<Entry>& getFileList() const { return m_entries; }
    // Releases the entries.
    void destructor() { m_entries.clear(); }

private:
    MessageHandler* m_message;
    mcutil::Console m_console;
    Limits m_limits;
    std::vector<Entry> m_entries;
};

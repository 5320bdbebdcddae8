#include "Faults.h"

#include <cstdint>
#include <mutex>

#include "Images.h"

namespace mapserver {

namespace {

bool isGifName(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".GIF") == 0;
}

std::uint32_t read32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

unsigned read16(const std::string& s, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(s[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 8;
}

// Calls visit(offset of the name, length of the name, offset of the CRC)
// for every local header and central directory record of an archive that
// libzip wrote (sizes in the local headers, no archive comment).
template <typename Visit>
void forEachHeader(const std::string& zip, Visit visit) {
    std::size_t at = 0;
    while (at + 30 <= zip.size() && read32(zip, at) == 0x04034b50) {
        const unsigned nameLength = read16(zip, at + 26);
        visit(at + 30, nameLength, at + 14);
        at += 30 + nameLength + read16(zip, at + 28) + read32(zip, at + 18);
    }
    if (zip.size() < 22 || read32(zip, zip.size() - 22) != 0x06054b50) return;
    at = read32(zip, zip.size() - 22 + 16);
    for (unsigned n = read16(zip, zip.size() - 22 + 10); n > 0 && at + 46 <= zip.size(); --n) {
        const unsigned nameLength = read16(zip, at + 28);
        visit(at + 46, nameLength, at + 16);
        at += 46 + nameLength + read16(zip, at + 30) + read16(zip, at + 32);
    }
}

}  // namespace

std::string faultyArchive(Fault fault, std::vector<ZipEntry> entries) {
    switch (fault) {
        case Fault::Bomb:
            return bombArchive();
        case Fault::NotZip:
            return "This is not a ZIP archive, only a line of text where one was expected.\n";
        case Fault::TruncatedZip: {
            const std::string zip = writeZip(entries);
            return zip.substr(0, zip.size() / 2);
        }
        case Fault::BadCrc: {
            std::string zip = writeZip(entries);
            forEachHeader(zip, [&](std::size_t, unsigned, std::size_t crc) {
                zip[crc] = static_cast<char>(zip[crc] ^ 0x55);
            });
            return zip;
        }
        case Fault::Traversal: {
            // The process document under its own name and once more, the
            // drawing (or picture) under names that leave the save folder
            // ("../", "/abs/", "..\\"), and every image under "../".
            // libzip refuses a name twice, so the second process document
            // is written under a stand-in of the same length and renamed
            // in the bytes.
            const std::string first = entries.front().name;
            std::string standIn = first;
            standIn.back() = standIn.back() == 'X' ? 'Y' : 'X';
            std::vector<ZipEntry> named = {entries.front(),
                                           ZipEntry{standIn, entries.front().bytes}};
            if (entries.size() > 1) {
                for (const char* prefix : {"../", "/abs/", "..\\"}) {
                    named.push_back(
                        ZipEntry{prefix + entries[1].name, entries[1].bytes, entries[1].deflate});
                }
            }
            for (std::size_t i = 2; i < entries.size(); ++i) {
                named.push_back(
                    ZipEntry{"../" + entries[i].name, entries[i].bytes, entries[i].deflate});
            }
            std::string zip = writeZip(named);
            forEachHeader(zip, [&](std::size_t name, unsigned length, std::size_t) {
                if (length == standIn.size() && zip.compare(name, length, standIn) == 0) {
                    zip.replace(name, length, first);
                }
            });
            return zip;
        }
        case Fault::TruncatedGif:
        case Fault::HugeImage:
            for (ZipEntry& e : entries) {
                if (!isGifName(e.name)) continue;
                e.bytes = fault == Fault::HugeImage ? writeGifHeaderOnly(30000, 30000)
                                                    : e.bytes.substr(0, e.bytes.size() / 2);
            }
            return writeZip(entries);
        default:
            return writeZip(entries);
    }
}

const std::string& bombArchive() {
    static std::once_flag once;
    static std::string bomb;
    std::call_once(once, [] {
        const std::string filler(std::size_t{200} << 20, ' ');
        const std::string process =
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<ovsl>\n<dataset>\n<name>bomb</name>\n"
            "<graphics type=\"svg\" xlink:href=\"BOMB.SVG\"/>\n</dataset>\n</ovsl>\n";
        bomb = writeZip({ZipEntry{"BOMB.XML", process}, ZipEntry{"BOMB.SVG", filler},
                         ZipEntry{"BOMB.GIF", filler}});
        // The two big entries claim 4 KiB each: only a reader that counts
        // what it inflates sees how big they are (libzip itself reads past
        // the claimed size without a word).
        forEachHeader(bomb, [](std::size_t name, unsigned length, std::size_t crc) {
            if (length == 8 && bomb.compare(name, length, "BOMB.XML") != 0) {
                const std::size_t size =
                    crc + 8;  // the uncompressed size follows the CRC and the compressed size
                bomb[size] = 0;
                bomb[size + 1] = 0x10;
                bomb[size + 2] = 0;
                bomb[size + 3] = 0;
            }
        });
    });
    return bomb;
}

}  // namespace mapserver

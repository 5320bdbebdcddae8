#pragma once

#include <string>
#include <vector>

#include "Zip.h"

namespace mapserver {

// The fault modes of addresses under /fault/MODE/.
enum class Fault {
    None,
    // how the reply is delivered
    SlowHeaders,  // the reply starts after a wait
    Trickle,      // the body comes in small pieces, spread over seconds
    Stall,        // half the body, then nothing until the connection is closed
    Drop,         // the connection is closed in the middle of the body
    ShortBody,    // the announced length is longer than the body
    Oversized,    // the body goes on past any sensible size, with no length
    // the reply itself
    RedirectSame,   // 302 to the same address on this host
    RedirectOther,  // 302 to the same address under another name of the host
    Status401,
    Status403,
    Status404,
    Status500,
    HtmlError,  // a 200 reply with an HTML error page
    // archives (documents and request lists answer normally)
    Bomb,          // entries that inflate past every size cap, claiming to be small
    NotZip,        // bytes that are no ZIP archive
    TruncatedZip,  // the first half of the archive
    BadCrc,        // entries whose checksums do not match their bytes
    Traversal,     // entry names with "../", "/abs/", "..\" and a name twice
    TruncatedGif,  // pictures as GIFs cut in the middle
    HugeImage,     // pictures as GIFs that claim 30000 x 30000 pixels
};

// The request as the server resolves it: the host name the client used,
// the prefixes (/auth, /fault/MODE, /delay/MS) taken off the path so far, and the
// fault modes they named.
struct RequestContext {
    std::string host;
    std::string prefix;
    Fault delivery = Fault::None;
    Fault archive = Fault::None;
    // The wait before the reply, in milliseconds: the sum of the /delay/MS
    // prefixes.
    int delayMs = 0;

    // An address on this server under the same prefixes, without scheme.
    std::string address(const std::string& path) const { return host + prefix + path; }
    // Pictures of raster documents are GIFs for these faults.
    bool wantsGif() const { return archive == Fault::TruncatedGif || archive == Fault::HugeImage; }
};

// The bytes of an archive of the entries, changed by an archive fault.
std::string faultyArchive(Fault fault, std::vector<ZipEntry> entries);

// The zip bomb: a small process document naming its drawing, then two
// entries that inflate to 200 MiB each while their headers claim 4 KiB.
// Made once and kept.
const std::string& bombArchive();

}  // namespace mapserver

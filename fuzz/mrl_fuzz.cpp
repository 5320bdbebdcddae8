// Feeds arbitrary bytes to MRLInformation as an MRL file, then follows a map
// hyperlink whose target is the file's text. Malformed settings end with
// MapException; anything else escaping or a crash is a finding. Every layer
// address read is a trimmed, non-empty part of the host list, extra
// parameters each begin with "&", and a copy keeps the addresses but not
// the extra parameters.
#include "render/MRLInformation.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "fuzz_support.h"

using fuzzsupport::check;

namespace {

void checkAddresses(const MRLInformation& mrl) {
    for (const std::u16string& url : mrl.getURLList()) {
        check(!url.empty() && url.front() > u' ' && url.back() > u' ' && url.front() != u'#');
        check(url.find_first_of(u"{};\r\n") == std::u16string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The "bl = ", "tr = " and "unit = " console lines would only slow the
    // runs down.
    std::cout.setstate(std::ios::failbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(fuzzsupport::text(data, size));
    MRLInformation mrl;
    mrl.setUseXML(size % 2 == 0);
    std::istringstream stream(bytes);
    try {
        mrl.read(stream);
    } catch (const mcutil::MapException&) {
        return 0;
    }
    checkAddresses(mrl);
    check(mrl.RequestOption.empty() || mrl.RequestOption.front() == u'&');
    check(mrl.UNIT_TYPE >= MRLInformation::UNIT_D && mrl.UNIT_TYPE <= MRLInformation::UNIT_MM);
    check(mrl.getURLList().empty() || !mrl.Protocol.empty());

    const MRLInformation copy(mrl);
    check(copy.RequestOption.empty() && copy.getURLList() == mrl.getURLList());

    XlinkInformation link;
    link.TYPE = XlinkInformation::TYPE_XLINK_SINGLE;
    link.xlinkhref = mcutil::decodeShiftJis(bytes.substr(0, 512));
    link.layerIndex = static_cast<int>(size % 3);
    MRLInformation followed(mrl);
    try {
        followed.setXlinkInformation(link);
    } catch (const mcutil::MapException&) {
        return 0;
    }
    check(followed.size() <= 1);
    check(followed.UNIT_TYPE == mrl.UNIT_TYPE && followed.UNIT_TYPE_STRING == mrl.UNIT_TYPE_STRING &&
          followed.UNIT_POINT_STRING == mrl.UNIT_POINT_STRING);
    return 0;
}

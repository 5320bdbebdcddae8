/*
 * Checks how MRLInformation takes in map settings: from MRL text given to read(), from key texts
 * given to setCommon() and setUnit(), from links, from ExecData entries and from other
 * MRLInformation objects. The tests feed input to an Mrl and compare the scheme, address list,
 * area, unit and extra parameters with literal values. These routes write to one shared state, so
 * many tests first set part of it and then check what the next call replaces, appends to or leaves
 * alone. Malformed values are expected to raise MapException and to leave the earlier settings in
 * place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "render/ExecData.h"
#include "render/MRLInformation.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

namespace {

using Urls = std::vector<std::u16string>;

// An MRL whose console lines go to a string, so tests stay quiet and can
// check them.
struct Mrl {
    // Declared before info, so it is built first and destroyed last: the console that the
    // constructor makes from it has a live stream for as long as info exists.
    std::ostringstream console;
    MRLInformation info;
    Mrl() { info.setConsole(mcutil::Console::to(console)); }

    // Wraps the bytes in a stream, so a literal stands in for a file. Calls on one Mrl add up,
    // because read() appends to the addresses already in the list.
    void read(const std::string& bytes) {
        std::istringstream in(bytes);
        info.read(in);
    }
};

// Fails without ending the test, both when the action returns normally and when the text differs.
// Another exception type is not caught here and reaches the test framework. The message must match
// exactly, down to the two blanks before "<<".
void expectMessage(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error for " << message;
    } catch (const mcutil::MapException& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(MRLInformationRead, ExampleFileGivesSchemeLayersAreaUnitAndExtras) {
    Mrl m;
    // The '#' entry drops out, the blank before roads.ovsd is trimmed and the line breaks vanish,
    // which leaves two addresses. In the settings piece bl fills L and B, tr fills R and T, unit
    // is split at its slash, and the unrecognised key style goes to RequestOption with a leading
    // '&'.
    m.read(
        "http://{srv/maps/base.ovsd; #srv/maps/old.ovsd;\r\n srv/maps/roads.ovsd}\r\n"
        "{&bl=139.5,35.5&tr=140.0,36.0&unit=D/WGS84&style=night}\r\n");
    EXPECT_EQ(m.info.Protocol, u"http://");
    EXPECT_EQ(m.info.getURLList(), (Urls{u"srv/maps/base.ovsd", u"srv/maps/roads.ovsd"}));
    EXPECT_EQ(m.info.getHostCount(), 2);
    EXPECT_EQ(m.info.L, 139.5);
    EXPECT_EQ(m.info.B, 35.5);
    EXPECT_EQ(m.info.R, 140.0);
    EXPECT_EQ(m.info.T, 36.0);
    EXPECT_EQ(m.info.UNIT_TYPE, MRLInformation::UNIT_D);
    EXPECT_EQ(m.info.UNIT_TYPE_STRING, u"D");
    EXPECT_EQ(m.info.UNIT_POINT_STRING, u"WGS84");
    EXPECT_TRUE(m.info.isSetCommon());
    EXPECT_EQ(m.info.RequestOption, u"&style=night");
    // The recognised settings are echoed in file order, and style gets no line. The numbers are
    // printed from the parsed values, not from the text: the separator test below gives 10 and
    // gets 10.0 back.
    EXPECT_EQ(m.console.str(), "bl = 139.5,35.5\ntr = 140.0,36.0\nunit = D/WGS84\n");
}

TEST(MRLInformationRead, TableOfFiles) {
    struct Case {
        const char* name;
        std::string text;
        std::u16string protocol;
        Urls urls;
        std::u16string option;
    };
    const std::vector<Case> cases = {
        {"no scheme before the brace", "{a.ovsd}", u"http://", {u"a.ovsd"}, u""},
        {"file scheme kept as written", " file://{a.ovsd}", u" file://", {u"a.ovsd"}, u""},
        {"empty, blank and commented parts skipped",
         "{a.ovsd;;   ;#b.ovsd; c.ovsd }",
         u"http://",
         {u"a.ovsd", u"c.ovsd"},
         u""},
        {"no braces: the whole text is the host piece",
         "a.ovsd;b.ovsd",
         u"http://",
         {u"a.ovsd", u"b.ovsd"},
         u""},
        {"settings alone set no scheme", "{&x=1}", u"", {}, u"&x=1"},
        {"only the last settings piece counts", "{a}{&x=1}{&y=2}", u"http://", {u"a"}, u"&y=2"},
        {"only the last host piece counts", "{a}{b;c}", u"http://", {u"b", u"c"}, u""},
        {"blank piece between braces is no host list",
         "http://{a.ovsd}  \t {&x=1}",
         u"http://",
         {u"a.ovsd"},
         u"&x=1"},
        {"line breaks carry no meaning",
         "http://{a.o\r\nvsd}{&x\n=1}",
         u"http://",
         {u"a.ovsd"},
         u"&x=1"},
        {"text ends at a NUL", std::string("{a.ovsd}\0{b.ovsd}", 17), u"http://", {u"a.ovsd"}, u""},
        {"key, value, key, value", "{a}{&x=1=y=2}", u"http://", {u"a"}, u"&x=1&y=2"},
        {"final key without value ignored", "{a}{&x=1=y}", u"http://", {u"a"}, u"&x=1"},
    };
    for (const Case& c : cases) {
        Mrl m;
        m.read(c.text);
        EXPECT_EQ(m.info.Protocol, c.protocol) << c.name;
        EXPECT_EQ(m.info.getURLList(), c.urls) << c.name;
        EXPECT_EQ(m.info.RequestOption, c.option) << c.name;
    }
}

TEST(MRLInformationRead, BytesAfterTheLimitAreIgnoredEvenBeforeTheClosingBrace) {
    // The first 8 bytes, the blanks and the 6 bytes of b.ovsd add up to exactly READ_LIMIT. The
    // next byte is an x, so reading one byte too many would give b.ovsdx and one too few b.ovs.
    // The list counts although its closing brace lies beyond the limit.
    std::string text = "{a.ovsd;";
    text.append(MRLInformation::READ_LIMIT - text.size() - 6, ' ');
    text += "b.ovsd";
    ASSERT_EQ(text.size(), MRLInformation::READ_LIMIT);
    text += "x;c.ovsd}{&style=night}";

    Mrl m;
    m.read(text);
    EXPECT_EQ(m.info.getURLList(), (Urls{u"a.ovsd", u"b.ovsd"}));
    EXPECT_EQ(m.info.RequestOption, u"");
}

TEST(MRLInformationRead, DecodesShiftJisAndKeepsWhatTheFileDoesNotSet) {
    Mrl m;
    m.info.Protocol = u"file://";
    m.info.addLayer(u"old.ovsd");
    m.info.RequestOption = u"&a=b";
    m.info.setUnit(u"M/TOKYO");
    m.info.L = 5;

    // Without braces the whole text is a host piece, so its address joins old.ovsd, and the
    // scheme, unit and area stay as set above. RequestOption is the exception: it ends up empty
    // although the text has no settings piece.
    m.read(mcutil::encodeShiftJis(u"地図/浅草.ovsd"));
    EXPECT_EQ(m.info.Protocol, u"file://");
    EXPECT_EQ(m.info.getURLList(), (Urls{u"old.ovsd", u"地図/浅草.ovsd"}));
    EXPECT_EQ(m.info.RequestOption, u"");
    EXPECT_EQ(m.info.UNIT_TYPE, MRLInformation::UNIT_M);
    EXPECT_EQ(m.info.L, 5.0);
}

TEST(MRLInformationSettings, CoordinatesAreSinglePrecisionWidened) {
    Mrl m;
    // Blanks around the key, the value and each number are dropped, and a plus sign and an
    // exponent are accepted: "1e1" gives T = 10.
    m.info.setCommon(u" bl = 139.7,35.7 ");
    m.info.setCommon(u"tr=+140.1, 1e1");
    EXPECT_EQ(m.info.L, static_cast<double>(139.7F));
    // As a float 139.7 becomes about 139.699997, and widening to double keeps that error. Parsing
    // straight to double would change the stored coordinates, and this line would catch it.
    EXPECT_NE(m.info.L, 139.7);
    EXPECT_EQ(m.info.B, static_cast<double>(35.7F));
    EXPECT_EQ(m.info.R, static_cast<double>(140.1F));
    EXPECT_EQ(m.info.T, 10.0);
    // A blank value is skipped without an error, so L keeps its number. A value with one number
    // missing, such as bl=10, is an error instead.
    m.info.setCommon(u"bl= ");
    EXPECT_EQ(m.info.L, static_cast<double>(139.7F));
    m.info.setCommon(u"bl=.5,-5.");
    EXPECT_EQ(m.info.L, 0.5);
    EXPECT_EQ(m.info.B, -5.0);
}

TEST(MRLInformationSettings, SeparatorFollowsUseXML) {
    Mrl m;
    m.info.setUseXML(false);
    // With UseXML off the two numbers are parted by a slash, and the console line uses the slash
    // too. The comma form is then an error, just as the slash form is for an object with UseXML
    // on, which is the default.
    m.info.setCommon(u"bl=10/20");
    EXPECT_EQ(m.info.L, 10.0);
    EXPECT_EQ(m.info.B, 20.0);
    EXPECT_EQ(m.console.str(), "bl = 10.0/20.0\n");
    expectMessage([&] { m.info.setCommon(u"bl=10,20"); },
                  "Invalid MRL setting bl=10,20  << MRLInformation >>");

    // The flag travels with a copy, so the copy goes on reading the same separator as its source.
    MRLInformation copy(m.info);
    EXPECT_FALSE(copy.isUseXML());

    Mrl x;
    EXPECT_TRUE(x.info.isUseXML());
    expectMessage([&] { x.info.setCommon(u"tr=10/20"); },
                  "Invalid MRL setting tr=10/20  << MRLInformation >>");
}

TEST(MRLInformationSettings, MalformedValuesAreErrorsAndLeaveEarlierSettings) {
    // Each text breaks one rule: a missing second number, letters, a trailing character, nan or
    // inf, a value beyond float range (1e40), a unit without its slash or without its type, or
    // hexadecimal digits.
    const std::vector<std::u16string> bad = {u"bl=10",    u"tr=abc,1",    u"bl=1,2x",
                                             u"bl=nan,1", u"tr=1,inf",    u"bl=1e40,1",
                                             u"unit=D",   u"unit=/WGS84", u"bl=0x10,1"};
    for (const std::u16string& text : bad) {
        Mrl m;
        m.info.setCommon(u"bl=1,2");
        m.info.setUnit(u"M/TOKYO");
        EXPECT_THROW(m.info.setCommon(text), mcutil::MapException)
            << std::string(text.begin(), text.end());
        // Both numbers are checked before either is stored: bl=10 has a valid first number, yet L
        // must still be 1. Likewise unit=D must not replace the M set before.
        EXPECT_EQ(m.info.L, 1.0);
        EXPECT_EQ(m.info.B, 2.0);
        EXPECT_EQ(m.info.UNIT_TYPE_STRING, u"M");
    }

    Mrl m;
    // Settings take effect one by one and are not rolled back. The addresses, bl and style come
    // before the bad tr=3, so they remain after the exception.
    EXPECT_THROW(m.read("{a.ovsd}{&bl=1,2&style=x&tr=3}"), mcutil::MapException);
    EXPECT_EQ(m.info.getURLList(), (Urls{u"a.ovsd"}));
    EXPECT_EQ(m.info.L, 1.0);
    EXPECT_EQ(m.info.RequestOption, u"&style=x");
}

TEST(MRLInformationSettings, UnitCodesAndUnknownUnitTexts) {
    const std::vector<std::pair<std::u16string, int>> known = {
        {u"D/WGS84", 0}, {u"M/TOKYO", 1}, {u"KM/WGS84", 2}, {u"MM/JGD2000", 3}};
    for (const auto& [text, code] : known) {
        Mrl m;
        // Starts from a value that is none of the codes, so that D, whose code is 0, passes only
        // if setUnit() really writes it.
        m.info.UNIT_TYPE = -1;
        m.info.setUnit(text);
        EXPECT_EQ(m.info.UNIT_TYPE, code);
    }

    Mrl m;
    m.info.setCommon(u"unit=M/TOKYO");
    // The lookup is case-sensitive. An unknown type such as km leaves the code of the last known
    // one, here M, while both unit strings still take the new text; the code and the string can
    // therefore disagree.
    m.info.setCommon(u"unit=km/WGS84");
    EXPECT_EQ(m.info.UNIT_TYPE, MRLInformation::UNIT_M);
    EXPECT_EQ(m.info.UNIT_TYPE_STRING, u"km");
    EXPECT_EQ(m.info.UNIT_POINT_STRING, u"WGS84");
    EXPECT_EQ(m.console.str(), "unit = M/TOKYO\nunit = km/WGS84\n");
}

TEST(MRLInformationSettings, URLParameterListKeepsPlacesOfEmptyEntries) {
    Mrl m;
    m.info.addLayer(u"first.ovsd");
    // The text is split at commas; blanks and a scheme are stripped from an entry, and an empty
    // entry stays as an empty address so that later ones keep their index. The entries go after
    // first.ovsd, which gives five in all.
    m.info.setURLParameter(u" http://srv/a.ovsd , b.ovsd,,c_ovsd");
    EXPECT_EQ(m.info.getURLList(), (Urls{u"first.ovsd", u"srv/a.ovsd", u"b.ovsd", u"", u"c_ovsd"}));
    // Index 3 is the empty entry. Indexes past the end or below zero are ignored, so the size
    // drops by one, from 5 to 4.
    m.info.removeLayer(3);
    m.info.removeLayer(9);
    m.info.removeLayer(-1);
    EXPECT_EQ(m.info.size(), 4);
    m.info.reset();
    EXPECT_EQ(m.info.size(), 0);
}

TEST(MRLInformationCopy, CopiesAllButExtraParameters) {
    Mrl m;
    m.read("file://{a.ovsd;b.ovsd}{&bl=1,2&tr=3,4&unit=KM/WGS84&style=night}");

    const MRLInformation copy(m.info);
    EXPECT_EQ(copy.RequestOption, u"");
    EXPECT_EQ(copy.Protocol, u"file://");
    EXPECT_EQ(copy.getURLList(), m.info.getURLList());
    // The cast selects the comparison of Coordinates, which takes the area in the order L, B, R,
    // T: bl=1,2 and tr=3,4 give (1, 2, 3, 4).
    EXPECT_EQ(static_cast<const Coordinates&>(copy), Coordinates(1, 2, 3, 4));
    EXPECT_EQ(copy.UNIT_TYPE, MRLInformation::UNIT_KM);
    EXPECT_EQ(copy.UNIT_POINT_STRING, u"WGS84");

    MRLInformation assigned;
    // Assignment does not merely skip the extra parameters, it clears those the target had.
    assigned.RequestOption = u"&old=1";
    assigned = m.info;
    EXPECT_EQ(assigned.RequestOption, u"");
    EXPECT_EQ(assigned.getURLList(), m.info.getURLList());

    MRLInformation target;
    // Unlike assignment, setMRLInformation() appends the source's addresses to the target's own
    // and leaves the target's RequestOption alone, while scheme, area and unit are overwritten.
    target.addLayer(u"kept.ovsd");
    target.RequestOption = u"&mine=1";
    target.setMRLInformation(m.info);
    EXPECT_EQ(target.getURLList(), (Urls{u"kept.ovsd", u"a.ovsd", u"b.ovsd"}));
    EXPECT_EQ(target.Protocol, u"file://");
    EXPECT_EQ(target.T, 4.0);
    EXPECT_EQ(target.UNIT_TYPE_STRING, u"KM");
    EXPECT_EQ(target.RequestOption, u"&mine=1");

    // The copy owns its address list, so a later change to the source must not show in it.
    m.info.getURLList().push_back(u"added.ovsd");
    EXPECT_EQ(copy.size(), 2);
}

// layerIndex names the entry of the current address list that a relative href is joined to.
XlinkInformation singleLink(std::u16string href, int layerIndex = 0) {
    XlinkInformation link;
    link.TYPE = XlinkInformation::TYPE_XLINK_SINGLE;
    link.xlinkhref = std::move(href);
    link.layerIndex = layerIndex;
    return link;
}

// An absent list or text differs from an empty one: without layers the current addresses are kept,
// and without common text the unit is kept.
XlinkInformation extendedLink(std::optional<Urls> layers, std::optional<std::u16string> common) {
    XlinkInformation link;
    link.TYPE = XlinkInformation::TYPE_XLINK_EXTENDED;
    link.layerList = std::move(layers);
    link.common = std::move(common);
    return link;
}

TEST(MRLInformationLinks, SingleLinkSetsAddressAndAreaButKeepsTheUnit) {
    Mrl m;
    m.read("{old.ovsd;other.ovsd}{&unit=D/WGS84}");
    // The one address of the link replaces both earlier ones. Its unit=M/TOKYO is dropped: it
    // neither changes the unit nor turns up in RequestOption, which holds style alone.
    m.info.setXlinkInformation(
        singleLink(u"http://srv/map.ovsd?bl=1,2&tr=3,4&unit=M/TOKYO&style=day"));
    EXPECT_EQ(m.info.getURLList(), (Urls{u"srv/map.ovsd"}));
    EXPECT_EQ(static_cast<const Coordinates&>(m.info), Coordinates(1, 2, 3, 4));
    EXPECT_EQ(m.info.UNIT_TYPE, MRLInformation::UNIT_D);
    EXPECT_EQ(m.info.UNIT_TYPE_STRING, u"D");
    EXPECT_EQ(m.info.UNIT_POINT_STRING, u"WGS84");
    EXPECT_EQ(m.info.RequestOption, u"&style=day");
    EXPECT_EQ(m.info.Protocol, u"http://");
}

TEST(MRLInformationLinks, SingleLinkTargets) {
    struct Case {
        const char* name;
        std::u16string href;
        int layerIndex;
        std::u16string protocol;
        Urls urls;
    };
    const std::vector<Case> cases = {
        {"relative to the layer's address",
         u"http:///roads.ovsd",
         1,
         u"http://",
         {u"srv/app/BaseMap/roads.ovsd"}},
        {"dot path relative too",
         u"http://./roads.ovsd",
         0,
         u"http://",
         {u"srv/a.ovsd./roads.ovsd"}},
        {"file link", u"file://maps/x.ovsd", 0, u"file://", {u"maps/x.ovsd"}},
        {"file before http", u"http://a/file://b.ovsd", 0, u"file://", {u"b.ovsd"}},
        {"text after the scheme only", u"  see http://s/x.ovsd  ", 0, u"http://", {u"s/x.ovsd"}},
        {"layer index outside: no base", u"http:///x.ovsd", 7, u"http://", {u"/x.ovsd"}},
        {"no scheme: no address", u"other.ovsd", 0, u"file://", {}},
    };
    for (const Case& c : cases) {
        Mrl m;
        m.info.Protocol = u" file:// ";
        m.info.setURLParameter(u"srv/a.ovsd,srv/app/BaseMap");
        m.info.setXlinkInformation(singleLink(c.href, c.layerIndex));
        EXPECT_EQ(m.info.Protocol, c.protocol) << c.name;
        EXPECT_EQ(m.info.getURLList(), c.urls) << c.name;
    }
}

TEST(MRLInformationLinks, ExtendedLinkWithoutLayersAppliesItsCommonText) {
    Mrl m;
    m.info.Protocol = u"file://";
    m.info.setURLParameter(u"a.ovsd");
    m.info.setUnit(u"D/WGS84");
    m.info.setXlinkInformation(extendedLink(std::nullopt, u"page?bl=1,2&tr=3,4&unit=KM/TOKYO"));
    EXPECT_EQ(m.info.Protocol, u"http://");
    EXPECT_EQ(m.info.getURLList(), (Urls{u"a.ovsd"}));
    EXPECT_EQ(static_cast<const Coordinates&>(m.info), Coordinates(1, 2, 3, 4));
    EXPECT_EQ(m.info.UNIT_TYPE, MRLInformation::UNIT_KM);

    // Without a '?' the whole text counts as settings.
    m.info.setXlinkInformation(extendedLink(std::nullopt, u"bl=5,6&x=y"));
    EXPECT_EQ(m.info.L, 5.0);
    EXPECT_EQ(m.info.RequestOption, u"&x=y");
}

TEST(MRLInformationLinks, ExtendedLinkLayersAndTheirRelativeBase) {
    struct Case {
        const char* name;
        Urls current;
        Urls layers;
        Urls expected;
    };
    // With as many entries as current addresses, a relative entry is joined to the address at its
    // own index. With other counts it is joined to the entry before it: "/x" has none and stays,
    // then "/y" becomes "/x/y". An entry without a scheme becomes an empty address and keeps its
    // place.
    const std::vector<Case> cases = {
        {"absolute entries",
         {u"old.ovsd"},
         {u"http://s/a.ovsd", u"file://b.ovsd", u"c.ovsd"},
         {u"s/a.ovsd", u"b.ovsd", u""}},
        {"one to one: each joined to the current address of its layer",
         {u"s/A", u"s/B"},
         {u"http:///x.ovsd", u"http://./y.ovsd"},
         {u"s/A/x.ovsd", u"s/B./y.ovsd"}},
        {"one to one, absolute entry untouched",
         {u"s/A", u"s/B"},
         {u"http://t/x.ovsd", u"http:///y.ovsd"},
         {u"t/x.ovsd", u"s/B/y.ovsd"}},
        {"other counts: each relative path joined to the previous one",
         {u"s/A"},
         {u"http:///x", u"http:///y", u"http://t/z"},
         {u"/x", u"/x/y", u"t/z"}},
    };
    for (const Case& c : cases) {
        Mrl m;
        // Written straight into the list, so the addresses reach the link code without being
        // parsed by setURLParameter().
        m.info.getURLList() = c.current;
        m.info.setUnit(u"M/TOKYO");
        m.info.setXlinkInformation(extendedLink(c.layers, std::nullopt));
        EXPECT_EQ(m.info.getURLList(), c.expected) << c.name;
        EXPECT_EQ(m.info.Protocol, u"http://") << c.name;
        EXPECT_EQ(m.info.UNIT_TYPE_STRING, u"M") << c.name;
    }

    Mrl m;
    m.info.setUnit(u"M/TOKYO");
    m.info.setXlinkInformation(
        extendedLink(Urls{u"http://s/a.ovsd"}, u"?bl=1,2&tr=3,4&unit=D/WGS84"));
    EXPECT_EQ(m.info.getURLList(), (Urls{u"s/a.ovsd"}));
    EXPECT_EQ(m.info.UNIT_TYPE_STRING, u"D");
    EXPECT_EQ(m.info.T, 4.0);
}

// Builds an entry of link type 1. common and area are rivals: setExecData() takes the area from
// CommonCoord when Common is empty, as the cases below show.
ExecData layersEntry(Urls layers, std::u16string common, Coordinates area) {
    ExecData e;
    e.TYPE_LINK = 1;
    for (const std::u16string& layer : layers) {
        e.addLayer(layer);
    }
    e.Common = std::move(common);
    e.CommonCoord = area;
    return e;
}

TEST(MRLInformationExec, EntriesWithSeveralLayers) {
    Mrl single;
    single.info.setURLParameter(u"a.ovsd");
    single.info.Protocol = u"file://";
    // An entry of link type 0 changes nothing here, even though it carries a complete address.
    ExecData one;
    one.TYPE_LINK = 0;
    one.setXlink(u"http://s/x.ovsd");
    single.info.setExecData(one);
    EXPECT_EQ(single.info.Protocol, u"file://");
    EXPECT_EQ(single.info.getURLList(), (Urls{u"a.ovsd"}));

    Mrl unit;
    unit.info.setURLParameter(u"s/A,s/B");
    // A Common text with no key is read as a bare unit, M/TOKYO. Because that text is not empty,
    // the area (1, 2, 3, 4) is not used and L stays 0.
    unit.info.setExecData(
        layersEntry({u"http://s/x.ovsd", u"http:///y.ovsd"}, u"M/TOKYO", Coordinates(1, 2, 3, 4)));
    EXPECT_EQ(unit.info.Protocol, u"http://");
    EXPECT_EQ(unit.info.getURLList(), (Urls{u"s/x.ovsd", u"s/B/y.ovsd"}));
    EXPECT_EQ(unit.info.UNIT_TYPE, MRLInformation::UNIT_M);
    EXPECT_EQ(unit.info.UNIT_POINT_STRING, u"TOKYO");
    EXPECT_EQ(unit.info.L, 0.0);

    Mrl area;
    area.info.setExecData(layersEntry({u"http://s/x.ovsd"}, u"", Coordinates(1, 2, 3, 4)));
    EXPECT_EQ(static_cast<const Coordinates&>(area.info), Coordinates(1, 2, 3, 4));

    Mrl negative;
    // The area is taken or refused as a whole: L = -5 is negative, so the other three numbers are
    // not stored either and the old area stands.
    negative.info.setCoordinates(Coordinates(9, 9, 9, 9));
    negative.info.setExecData(layersEntry({u"http://s/x.ovsd"}, u"", Coordinates(-5, 1, 1, 1)));
    EXPECT_EQ(static_cast<const Coordinates&>(negative.info), Coordinates(9, 9, 9, 9));

    Mrl noLayers;
    noLayers.info.setURLParameter(u"kept.ovsd");
    ExecData common;
    common.TYPE_LINK = 1;
    // With no layers in the entry the current addresses stay, and the settings after the '?' are
    // applied.
    common.Common = u"?bl=5,6&tr=7,8";
    noLayers.info.setExecData(common);
    EXPECT_EQ(noLayers.info.getURLList(), (Urls{u"kept.ovsd"}));
    EXPECT_EQ(static_cast<const Coordinates&>(noLayers.info), Coordinates(5, 6, 7, 8));
}

}  // namespace

/*
 * Exercises the number readers, the query parts with their lists, and the exec entries, mostly
 * through tables of inputs and expected results. A part's value feeds both its request texts and
 * its validity check, while its items are shared objects that survive a copy. A list owns separate
 * parts, which cloning copies one by one. An exec entry is filled by setters that parse text, and
 * several tests preset a field first so that a setter which leaves it untouched is noticed.
 */
#include "render/ExecData.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/ValueText.h"
#include "util/MapException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

using std::nullopt;
using Text = std::optional<std::u16string>;

// Makes UTF-16 text printable in failure messages; the malformed area test also builds its
// expected exception text with it.
std::string utf8(std::u16string_view s) { return valuetext::toUtf8(s); }

TEST(ValueText, ReadReal) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::u16string_view text;
        // Blanks around the number are accepted, but not inside it. A number too large for a
        // double reads as infinity and one too small as 0, and neither counts as unreadable. Words
        // such as NaN, hexadecimal, a decimal comma, an exponent without digits and full-width
        // digits give no value.
        std::optional<double> value;
    } cases[] = {
        {u"1.0e3", 1000.0}, {u"-12.5", -12.5}, {u" \t3 \n", 3.0}, {u".5", 0.5},
        {u"5.", 5.0},       {u"+2", 2.0},      {u"1E-2", 0.01},   {u"1e999", inf},
        {u"-1e999", -inf},  {u"1e-999", 0.0},  {u"x", nullopt},   {u"", nullopt},
        {u"  ", nullopt},   {u"1e", nullopt},  {u"NaN", nullopt}, {u"Infinity", nullopt},
        {u"0x10", nullopt}, {u"1,5", nullopt}, {u"--1", nullopt}, {u".", nullopt},
        {u"1 2", nullopt},  {u"５", nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(valuetext::readReal(c.text), c.value) << utf8(c.text);
}

TEST(ValueText, ReadInt) {
    const struct {
        std::u16string_view text;
        // Stricter than readReal: surrounding blanks, a plus sign and a fraction are refused. The
        // smallest 32-bit value is accepted, while 2147483648, one past the largest, gives no
        // value instead of wrapping round.
        std::optional<int32_t> value;
    } cases[] = {
        {u"12", 12},          {u"-3", -3},         {u"0", 0},           {u"-2147483648", INT32_MIN},
        {u"+3", nullopt},     {u"1.0", nullopt},   {u" 1", nullopt},    {u"1 ", nullopt},
        {u"", nullopt},       {u"-", nullopt},     {u"2147483648", nullopt}, {u"5s", nullopt},
        {u"1-", nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(valuetext::readInt(c.text), c.value) << utf8(c.text);
}

TEST(QueryData, NewPartHasEmptyTextsAndRoomForItems) {
    const QueryData part(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_TEXT);
    EXPECT_EQ(part.TYPE, QueryData::TYPE_TEXT);
    EXPECT_EQ(part.PROC_TYPE, QueryData::TYPE_PROC_QUERY);
    for (const std::u16string* s : {&part.Name, &part.Guititle, &part.Value, &part.Default,
                                    &part.Upper, &part.Lower, &part.Length, &part.Layer,
                                    &part.Request, &part.strRequest}) {
        EXPECT_TRUE(s->empty());
    }
    EXPECT_EQ(part.Num, 0);
    EXPECT_FALSE(part.hasParamRequest);
    EXPECT_EQ(part.guiparts, nullptr);
    EXPECT_EQ(part.getItemsCount(), 0);
    // The capacity is tested as a lower bound because a vector may reserve more than it was asked
    // for.
    EXPECT_GE(part.Items.capacity(), QueryData::ITEMS_RESERVED);
}

TEST(QueryData, SetValueWithMakeRequestEncodesTheValue) {
    const struct {
        std::u16string_view name;
        std::optional<std::u16string_view> value;
        // The request is the encoded form and requestString the readable one. An empty value is
        // written as an encoded pair of quotes in both, whereas an absent value leaves nothing
        // after the equals sign. A space becomes a plus sign, and 東京 becomes its four Shift_JIS
        // bytes, not its six UTF-8 ones. Of the punctuation in the fourth row, *-_. stays as it is
        // and ~,/= is escaped.
        std::u16string_view request, requestString;
    } cases[] = {
        {u"area", u"", u"area=%22%22", u"area=%22%22"},
        {u"area", u"a b&c", u"area=a+b%26c", u"area=a b&c"},
        {u"q", u"東京", u"q=%93%8C%8B%9E", u"q=東京"},
        {u"q", u"*-_.~,/=", u"q=*-_.%7E%2C%2F%3D", u"q=*-_.~,/="},
        {u"q", nullopt, u"q=", u"q="},
        {u"", u"1", u"=1", u"=1"},
    };
    for (const auto& c : cases) {
        QueryData part(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_TEXT);
        part.Name = c.name;
        // An earlier request must be replaced by the new one, not extended or kept.
        part.setRequest(u"stale=1");
        part.setValueWithMakeRequest(c.value);
        const std::string label = utf8(c.requestString);
        EXPECT_EQ(part.Value, c.value.value_or(u"")) << label;
        EXPECT_EQ(part.getRequest(), c.request) << label;
        EXPECT_EQ(part.getRequestString(), c.requestString) << label;
    }
}

TEST(QueryData, SetRequestSetsBothTextsUnchanged) {
    QueryData part(QueryData::TYPE_PROC_PARAM, QueryData::TYPE_HIDDEN);
    part.Name = u"a";
    part.setValueWithMakeRequest(u"x y");
    // The text is stored as given, with its space, its Japanese characters and its & unencoded,
    // and even the name need not match the part's own. The value set before stays as it was.
    part.setRequest(u"b=東 京&c");
    EXPECT_EQ(part.getRequest(), u"b=東 京&c");
    EXPECT_EQ(part.getRequestString(), u"b=東 京&c");
    EXPECT_EQ(part.Value, u"x y");
}

TEST(QueryData, CheckValueValidByKind) {
    using Q = QueryData;
    const struct {
        int type;
        // An empty or unreadable bound sets no limit, and with no usable bound the value is not
        // required to be a number, so x passes between abc and many. With a usable bound the value
        // must read as a real number, which is why 5.5 passes for TYPE_INT and an empty value
        // fails. Bounds are inclusive. Text length counts characters, not UTF-16 units: two emoji
        // take four units yet fit a length of 2. Boolean words ignore case but are not trimmed.
        std::u16string_view lower, upper, length, value;
        bool valid;
    } cases[] = {
        // Numeric kinds against their bounds.
        {Q::TYPE_INT, u"1", u"10", u"", u"11", false},
        {Q::TYPE_INT, u"1", u"10", u"", u"5.5", true},
        {Q::TYPE_INT, u"1", u"10", u"", u"x", false},
        {Q::TYPE_INT, u"1", u"10", u"", u"", false},
        {Q::TYPE_INT, u"1", u"10", u"", u"10", true},
        {Q::TYPE_INT, u"1", u"10", u"", u"1", true},
        {Q::TYPE_INT, u"1", u"10", u"", u"0.5", false},
        {Q::TYPE_INT, u"1", u"10", u"", u" 7 ", true},
        {Q::TYPE_INT, u"", u"", u"", u"123456", true},
        {Q::TYPE_INT, u"", u"", u"", u"x", true},
        {Q::TYPE_INT, u"1", u"", u"", u"0", false},
        {Q::TYPE_INT, u"1", u"", u"", u"1e3", true},
        {Q::TYPE_INT, u"", u"10", u"", u"-1e3", true},
        {Q::TYPE_INT, u"abc", u"many", u"", u"x", true},
        {Q::TYPE_DOUBLE, u"", u"-1.5", u"", u"-2", true},
        {Q::TYPE_DOUBLE, u"", u"-1.5", u"", u"-1.4", false},
        {Q::TYPE_POSITION, u"0", u"100", u"", u"101", false},
        {Q::TYPE_POSITION, u"0", u"100", u"", u"50", true},
        // Text kinds against their length.
        {Q::TYPE_TEXT, u"", u"", u"4", u"abcde", false},
        {Q::TYPE_TEXT, u"", u"", u"4", u"abcd", true},
        {Q::TYPE_TEXT, u"", u"", u"", u"abcde", true},
        {Q::TYPE_TEXT, u"", u"", u"4.9", u"abcde", false},
        {Q::TYPE_TEXT, u"", u"", u"x", u"abcde", true},
        {Q::TYPE_TEXT, u"", u"", u"2", u"東京", true},
        {Q::TYPE_TEXT, u"", u"", u"2", u"\U0001F600\U0001F600", true},
        {Q::TYPE_TEXT, u"", u"", u"0", u"", true},
        {Q::TYPE_PASSWORD, u"", u"", u"2", u"abc", false},
        {Q::TYPE_PASSWORD, u"1", u"2", u"", u"abc", true},
        // Booleans.
        {Q::TYPE_BOOLEAN, u"", u"", u"", u"TRUE", true},
        {Q::TYPE_BOOLEAN, u"", u"", u"", u"False", true},
        {Q::TYPE_BOOLEAN, u"", u"", u"", u"yes", false},
        {Q::TYPE_BOOLEAN, u"", u"", u"", u"", false},
        {Q::TYPE_BOOLEAN, u"", u"", u"", u" true", false},
        // Kinds that take any value, whatever their bounds.
        {Q::TYPE_NULL, u"1", u"2", u"1", u"xyz", true},
        {Q::TYPE_CHOICE, u"1", u"2", u"1", u"xyz", true},
        {Q::TYPE_BUTTON, u"1", u"2", u"1", u"xyz", true},
        {Q::TYPE_DRAWINGTOOLS, u"1", u"2", u"1", u"xyz", true},
        {Q::TYPE_PRINT, u"1", u"2", u"1", u"xyz", true},
        {Q::TYPE_HIDDEN, u"1", u"2", u"1", u"xyz", true},
        {Q::TYPE_OBJECT, u"1", u"2", u"1", u"xyz", true},
    };
    for (const auto& c : cases) {
        QueryData part(Q::TYPE_PROC_PARAM, c.type);
        part.Lower = c.lower;
        part.Upper = c.upper;
        part.Length = c.length;
        // The value is set through the method that also builds the request, and the check must
        // still see the plain text: an empty value is judged as empty, not as the quotes in its
        // request.
        part.setValueWithMakeRequest(c.value);
        EXPECT_EQ(part.checkValueValid(), c.valid)
            << "kind " << c.type << " value '" << utf8(c.value) << "' bounds " << utf8(c.lower)
            << ".." << utf8(c.upper) << " length " << utf8(c.length);
    }
}

// Builds a choice part whose items cover the combinations the lookups must tell apart: label and
// value, an absent label, an empty label, an absent value, and neither. The fifth item is labelled
// 13, the same text as the first item's value, to show which one wins.
QueryData partWithItems() {
    QueryData part(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_CHOICE);
    const struct {
        Text label, value;
    } items[] = {
        {u"Tokyo", u"13"}, {nullopt, u"osaka"}, {u"", u"kyoto"}, {u"Nagoya", nullopt},
        {u"13", u"later"}, {nullopt, nullopt},
    };
    for (const auto& i : items) {
        ItemSet& item = part.addItem();
        // A new item starts with neither label nor value, and absent is not the same as empty
        // here.
        EXPECT_FALSE(item.Guititle || item.Item);
        item.Guititle = i.label;
        item.Item = i.value;
    }
    return part;
}

TEST(QueryData, ItemLookups) {
    const QueryData part = partWithItems();
    const struct {
        std::u16string_view text;
        // A text finds an item by its label or its value, ignoring case. Found by value, the
        // item's label is returned unless it is absent or empty, and then the value stands in:
        // OSAKA and Kyoto give osaka and kyoto. An item with no value is still found by its label,
        // so nagoya gives a label but no value. An absent label does not match the empty text,
        // otherwise the osaka item would be found before kyoto.
        Text value, label;
    } cases[] = {
        {u"tokyo", u"13", u"Tokyo"},
        {u"13", u"13", u"Tokyo"},  // the first item wins over the one labelled 13
        {u"OSAKA", u"osaka", u"osaka"},
        {u"Kyoto", u"kyoto", u"kyoto"},
        {u"nagoya", nullopt, u"Nagoya"},
        {u"later", u"later", u"13"},
        {u"sapporo", nullopt, nullopt},
        {u"", u"kyoto", u""},  // the empty label of kyoto matches an empty text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(part.getItemValue(c.text), c.value) << utf8(c.text);
        EXPECT_EQ(part.getGuititleValue(c.text), c.label) << utf8(c.text);
    }
}

TEST(QueryData, IndexedItemsGiveNoneOutsideTheList) {
    const QueryData part = partWithItems();
    ASSERT_EQ(part.getItemsCount(), 6);
    EXPECT_EQ(part.getItem(0)->Guititle, u"Tokyo");
    // The last item has neither label nor value but still exists, so its index gives a real
    // pointer and not null.
    EXPECT_EQ(part.getItem(5), part.Items[5].get());
    EXPECT_EQ(part.getItem(6), nullptr);
    EXPECT_EQ(part.getItem(-1), nullptr);
}

TEST(QueryData, CopyKeepsValuesAndBoundsAndSharesItems) {
    QueryData source(QueryData::TYPE_PROC_PARAM, QueryData::TYPE_INT);
    source.Name = u"n";
    source.Guititle = u"Count";
    source.Default = u"3";
    source.Lower = u"1";
    source.Upper = u"10";
    source.Length = u"2";
    source.Num = 4;
    source.Layer = u"roads";
    source.hasParamRequest = true;
    // Serves as a non-null marker, so that the null expected in the copy proves something. The
    // test compares the pointer and does not follow it.
    source.guiparts = reinterpret_cast<QWidget*>(&source);
    source.addItem().Item = u"x";

    // With bounds 1 to 10 these are below, inside, above and not a number, so the copy is compared
    // on both valid and invalid values. The last one, x, stays in the source for the checks after
    // the loop.
    for (std::u16string_view value : {u"0", u"5", u"11", u"x"}) {
        source.setValueWithMakeRequest(value);
        const QueryData copy(source);
        EXPECT_EQ(copy.checkValueValid(), source.checkValueValid()) << utf8(value);
        EXPECT_EQ(copy.getRequest(), source.getRequest());
        EXPECT_EQ(copy.getRequestString(), source.getRequestString());
    }
    const QueryData copy(source);
    EXPECT_EQ(copy.TYPE, source.TYPE);
    EXPECT_EQ(copy.PROC_TYPE, source.PROC_TYPE);
    EXPECT_EQ(copy.Name, u"n");
    EXPECT_EQ(copy.Guititle, u"Count");
    EXPECT_EQ(copy.Value, u"x");
    EXPECT_EQ(copy.Default, u"3");
    EXPECT_EQ(copy.Lower, u"1");
    EXPECT_EQ(copy.Upper, u"10");
    EXPECT_EQ(copy.Length, u"2");
    EXPECT_TRUE(copy.hasParamRequest);
    // Not copied.
    EXPECT_EQ(copy.Num, 0);
    EXPECT_TRUE(copy.Layer.empty());
    EXPECT_EQ(copy.guiparts, nullptr);
    // The same item objects: a change through the source shows in the copy.
    ASSERT_EQ(copy.getItemsCount(), 1);
    EXPECT_EQ(copy.getItem(0), source.getItem(0));
    source.getItem(0)->Guititle = u"X";
    // The text x matches the shared item, and the answer is the label just set through the source.
    EXPECT_EQ(copy.getGuititleValue(u"x"), u"X");
    // Items added later to one part are not added to the other.
    source.addItem();
    // The copy has its own list of pointers: the item objects are shared, but the list's length is
    // not.
    EXPECT_EQ(copy.getItemsCount(), 1);
}

TEST(QueryDataList, PartsAndIndexedAccess) {
    QueryDataList block;
    EXPECT_EQ(block.getGuiPartsCount(), 0);
    EXPECT_EQ(block.getGuiParts(0), nullptr);
    // Both references are compared with the stored parts after the second call, so adding a part
    // must not move the ones already in the list.
    QueryData& a = block.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_INT);
    QueryData& b = block.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_BOOLEAN);
    EXPECT_EQ(a.TYPE, QueryData::TYPE_INT);
    EXPECT_EQ(b.PROC_TYPE, QueryData::TYPE_PROC_QUERY);
    EXPECT_EQ(block.getGuiPartsCount(), 2);
    EXPECT_EQ(block.getGuiParts(0), &a);
    EXPECT_EQ(block.getGuiParts(1), &b);
    EXPECT_EQ(block.getGuiParts(2), nullptr);
    EXPECT_EQ(block.getGuiParts(-1), nullptr);
}

TEST(QueryDataList, CloneReplacesPartsByCopies) {
    QueryDataList source;
    source.Guititle = u"Search";
    source.Name = u"find";
    for (std::u16string_view name : {u"a", u"b", u"c"}) {
        QueryData& part = source.addGuiParts(QueryData::TYPE_PROC_QUERY, QueryData::TYPE_TEXT);
        part.Name = name;
        // A copied part starts again with Num 0, so a non-zero number here shows that cloning goes
        // through the same copying rules as a single part.
        part.Num = 7;
        part.setValueWithMakeRequest(u"v w");
    }
    QueryDataList target;
    target.Guititle = u"old";
    // The target starts with a part of its own, which must be gone after the clone: three parts
    // are expected, not four.
    target.addGuiParts(QueryData::TYPE_PROC_PARAM, QueryData::TYPE_INT).Name = u"old";
    target.clone(source);

    const QueryDataList constructed(source);
    // The elements of the braced list must have one type, so target is viewed as const to match
    // constructed.
    for (const QueryDataList* copy : {&std::as_const(target), &constructed}) {
        EXPECT_EQ(copy->Guititle, u"Search");
        EXPECT_EQ(copy->Name, u"find");
        ASSERT_EQ(copy->getGuiPartsCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const QueryData* part = copy->getGuiParts(i);
            // Equal contents at a different address: the list holds its own parts, not the
            // source's.
            EXPECT_NE(part, source.getGuiParts(i));
            EXPECT_EQ(part->Name, source.getGuiParts(i)->Name);
            EXPECT_EQ(part->getRequest(), source.getGuiParts(i)->getRequest());
            EXPECT_EQ(part->Num, 0);
        }
    }
    // Changing a copied part leaves the source's part alone.
    target.getGuiParts(0)->setValueWithMakeRequest(u"z");
    EXPECT_EQ(source.getGuiParts(0)->Value, u"v w");

    // Cloning from itself keeps the block's content.
    target.clone(target);
    ASSERT_EQ(target.getGuiPartsCount(), 3);
    EXPECT_EQ(target.getGuiParts(0)->Value, u"z");
    EXPECT_EQ(target.Name, u"find");

    target.reset();
    EXPECT_TRUE(target.Guititle.empty());
    EXPECT_TRUE(target.Name.empty());
    EXPECT_EQ(target.getGuiPartsCount(), 0);
}

TEST(ExecData, NewEntry) {
    const ExecData entry;
    EXPECT_EQ(entry.TYPE_EXEC, ExecData::EXEC_ACCESS);
    EXPECT_EQ(entry.Time, 0);
    EXPECT_EQ(entry.TYPE_BEHAVIOR, 0);
    EXPECT_EQ(entry.TYPE_LINK, 0);
    EXPECT_EQ(entry.getXlink(), nullopt);
    // There is no list at all until a layer is added, so code that reads the layers must allow for
    // null.
    EXPECT_EQ(entry.getLayerList(), nullptr);
    EXPECT_TRUE(entry.Common.empty());
    EXPECT_EQ(entry.getCommonCoordinates(), Coordinates(0, 0, 0, 0));
    EXPECT_FALSE(entry.isCommonExits());
}

TEST(ExecData, SetBehavior) {
    const struct {
        std::u16string_view word;
        // Words are trimmed and compared as a whole without regard to case, so adds does not count
        // as add, and replace all needs its underscore. An unknown or empty word gives 0, the same
        // code as stay.
        int code;
    } cases[] = {
        {u"stay", 0},       {u"  Replace_All \t", 1}, {u"REPLACE", 2}, {u"add", 3},
        {u"Auto", 4},       {u"reload_all", 6},       {u"delete", 7},  {u"none", 0},
        {u"replace all", 0}, {u"", 0},                 {u"adds", 0},
    };
    for (const auto& c : cases) {
        ExecData entry;
        // No word in the table gives 5, so a 0 afterwards shows that an unknown word overwrites
        // the old behavior and does not keep it.
        entry.TYPE_BEHAVIOR = 5;
        entry.setBehavior(c.word);
        EXPECT_EQ(entry.TYPE_BEHAVIOR, c.code) << utf8(c.word);
    }
}

TEST(ExecData, SetTime) {
    const struct {
        std::u16string_view text;
        // The text must be a complete integer with no blanks, plus sign, unit or fraction.
        // Anything else, including a number too large for an int, sets 0.
        int time;
    } cases[] = {
        {u"5", 5}, {u"5s", 0}, {u"-3", -3}, {u" 5", 0}, {u"+5", 0},
        {u"1.5", 0}, {u"", 0}, {u"99999999999", 0},
    };
    for (const auto& c : cases) {
        ExecData entry;
        // Starts at a value no row expects, so the rows with bad text prove that the old time is
        // cleared.
        entry.Time = 42;
        entry.setTime(c.text);
        EXPECT_EQ(entry.Time, c.time) << utf8(c.text);
    }
}

TEST(ExecData, TargetsAndLayerList) {
    ExecData entry;
    entry.setXlink(u"http://maps.example/a.ovsd");
    EXPECT_EQ(entry.getXlink(), u"maps.example/a.ovsd");
    EXPECT_EQ(entry.access_url, u"http://maps.example/a.ovsd");  // getXlink changes nothing
    entry.setXlink(u"./b.ovsd");
    EXPECT_EQ(entry.getXlink(), u"./b.ovsd");
    EXPECT_EQ(entry.TYPE_LINK, 0);

    entry.addLayer(u"  ./one.ovsd \t");
    entry.addLayer(u"");
    entry.addLayer(u"http://h/two.ovsa");
    EXPECT_EQ(entry.TYPE_LINK, 1);
    ASSERT_NE(entry.getLayerList(), nullptr);
    EXPECT_EQ(*entry.getLayerList(),
              (std::vector<std::u16string>{u"./one.ovsd", u"", u"http://h/two.ovsa"}));
    EXPECT_GE(entry.getLayerList()->capacity(), ExecData::LAYERS_RESERVED);
}

TEST(ExecData, GetAccessURLStoresItsResult) {
    const struct {
        Text address;
        std::u16string_view base;
        Text first, second;
    } cases[] = {
        {u"./a.ovsd", u"/maps", u"/maps./a.ovsd", u"/maps/maps./a.ovsd"},
        {u"/b.ovsd", u"http://h/maps", u"http://h/maps/b.ovsd", u"h/maps/b.ovsd"},
        {u"http://h/c.ovsd", u"/maps", u"h/c.ovsd", u"h/c.ovsd"},
        {u"d.ovsd", u"/maps", u"d.ovsd", u"d.ovsd"},
        {u"", u"/maps", u"", u""},
        {nullopt, u"/maps", nullopt, nullopt},
    };
    for (const auto& c : cases) {
        ExecData entry;
        entry.access_url = c.address;
        const std::string label = utf8(c.address.value_or(u"(none)"));
        EXPECT_EQ(entry.getAccessURL(c.base), c.first) << label;
        EXPECT_EQ(entry.access_url, c.first) << label;
        EXPECT_EQ(entry.getAccessURL(c.base), c.second) << label;
    }
}

TEST(ExecData, SetCommon) {
    const struct {
        std::u16string_view text;
        // The text is trimmed first. A text with bl and tr keeps its case and fills the area, bl
        // giving the first two numbers and tr the last two, with blanks allowed around them. With
        // bl alone the text is stored and the area stays at its default. After unit= the rest is
        // stored in capitals, and so is an address, which also goes to access_url. A bare d/wgs84
        // is neither and keeps its case.
        std::u16string_view common;
        Coordinates area;
        Text accessUrl;
    } cases[] = {
        {u"?bl=139.5,35.5&tr=140.0,36.0", u"?bl=139.5,35.5&tr=140.0,36.0", {139.5, 35.5, 140, 36},
         nullopt},
        {u"  ?bl = -1e2, 2&tr=3 ,4 ", u"?bl = -1e2, 2&tr=3 ,4", {-100, 2, 3, 4}, nullopt},
        {u"?bl=139.5,35.5", u"?bl=139.5,35.5", {}, nullopt},
        {u"unit=D/TOKYO", u"D/TOKYO", {}, nullopt},
        {u" unit=d/wgs84 ", u"D/WGS84", {}, nullopt},
        {u"unit", u"unit", {}, nullopt},
        {u"./data/a.ovsd", u"./DATA/A.OVSD", {}, u"./DATA/A.OVSD"},
        {u"/maps/b", u"/MAPS/B", {}, u"/MAPS/B"},
        {u"http://h/a", u"HTTP://H/A", {}, u"HTTP://H/A"},
        {u"d/wgs84", u"d/wgs84", {}, nullopt},
        {u"", u"", {}, nullopt},
    };
    for (const auto& c : cases) {
        ExecData entry;
        entry.setCommon(c.text);
        EXPECT_EQ(entry.Common, c.common) << utf8(c.text);
        EXPECT_EQ(entry.CommonCoord, c.area) << utf8(c.text);
        EXPECT_EQ(entry.access_url, c.accessUrl) << utf8(c.text);
    }
}

TEST(ExecData, SetCommonAsTheBuilderCallsIt) {
    // The builder splits ?bl=1,2&tr=3,4&unit=d/wgs84 around "unit" into two calls.
    ExecData entry;
    entry.setCommon(u"?bl=1,2&tr=3,4");
    // The second call replaces the common text but must leave the area from the first one in
    // place.
    entry.setCommon(u"d/wgs84");
    EXPECT_EQ(entry.CommonCoord, Coordinates(1, 2, 3, 4));
    EXPECT_EQ(entry.Common, u"d/wgs84");
    EXPECT_TRUE(entry.isCommonExits());
}

TEST(ExecData, MalformedCommonAreaFailsAndKeepsTheArea) {
    // Each text has an & and so promises a second part, unlike the bl-only text that SetCommon
    // accepts. The faults are a bad, empty or missing number, a missing equals sign, a wrong key
    // on either side, and a further part after tr.
    for (std::u16string_view text : {u"?bl=1,x&tr=3,4", u"?bl=1,2&tr=3,", u"?bl=1&tr=3,4",
                                     u"?bl=1,2&tr3,4", u"?xx=1,2&tr=3,4", u"?bl=1,2&xx=3,4",
                                     u"?bl=1,2&tr=3,4&unit=d/wgs84"}) {
        ExecData entry;
        // A text can fail at its last number, after three good ones, so the area may be written
        // only once the whole text has been read.
        entry.CommonCoord = Coordinates(9, 8, 7, 6);
        try {
            entry.setCommon(text);
            ADD_FAILURE() << "no failure for " << utf8(text);
        } catch (const mcutil::MapException& e) {
            EXPECT_EQ(e.what(), "Malformed common area: " + utf8(text));
        }
        // Checked after the catch, so a call that wrongly succeeds is tested for changing the area
        // too.
        EXPECT_EQ(entry.CommonCoord, Coordinates(9, 8, 7, 6)) << utf8(text);
    }
}

TEST(ExecData, IsCommonExitsTestsTheSumOfTheEdges) {
    const struct {
        // The edges are added up and a sum of 0 means no area: -1, 0, 1, 0 cancel out and count as
        // none, although two of them are not zero, while a single 0.5 is enough to count as an
        // area.
        Coordinates area;
        bool exists;
    } cases[] = {
        {{0, 0, 0, 0}, false},
        {{-1, 0, 1, 0}, false},
        {{139.5, 35.5, 140, 36}, true},
        {{0, 0, 0, 0.5}, true},
    };
    for (const auto& c : cases) {
        ExecData entry;
        entry.CommonCoord = c.area;
        EXPECT_EQ(entry.isCommonExits(), c.exists) << c.area.L << "," << c.area.B << ","
                                                   << c.area.R << "," << c.area.T;
    }
}

}  // namespace

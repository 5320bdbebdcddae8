/*
 * Implements one input part of a block: looking up its choice items, building its request texts
 * and checking its value. Setting a value rebuilds both request texts from Name at that moment, so
 * Name has to be set first; a later change of Name does not reach them. The check reads the bounds
 * from their texts on each call and changes nothing.
 */
#include "render/QueryData.h"

#include "render/ValueText.h"
#include "util/Numbers.h"

namespace {

// Characters as the user sees them: a surrogate pair counts once.
size_t countCharacters(std::u16string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bounds test comes before the read of text[i + 1]. A surrogate without its partner
        // counts as one character, so "a" followed by a pair gives 2, and "a" followed by a lone
        // half also gives 2.
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (pair) ++i;
        ++count;
    }
    return count;
}

// Widens char by char without decoding, so the input must be plain ASCII, as percent-encoded text
// is.
std::u16string asciiToU16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace

QueryData::QueryData(int procType, int type) : TYPE(type), PROC_TYPE(procType) {
    Items.reserve(ITEMS_RESERVED);
}

QueryData::QueryData(const QueryData& other)
    : TYPE(other.TYPE),
      PROC_TYPE(other.PROC_TYPE),
      Name(other.Name),
      Guititle(other.Guititle),
      Value(other.Value),
      Default(other.Default),
      Upper(other.Upper),
      Lower(other.Lower),
      Length(other.Length),
      Items(other.Items),
      Request(other.Request),
      strRequest(other.strRequest),
      hasParamRequest(other.hasParamRequest) {
    // Copying a vector need not copy its spare capacity, so the room is reserved again. The items
    // themselves are shared: a label changed through one part shows in the other.
    Items.reserve(ITEMS_RESERVED);
}

ItemSet& QueryData::addItem() { return *Items.emplace_back(std::make_shared<ItemSet>()); }

ItemSet* QueryData::getItem(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= Items.size()) return nullptr;
    return Items[static_cast<size_t>(i)].get();
}

int QueryData::getItemsCount() const { return static_cast<int>(Items.size()); }

std::optional<std::u16string> QueryData::getItemValue(std::u16string_view text) const {
    for (const auto& item : Items) {
        // A label match ends the search even if that item has no value; the result is then none,
        // just as when nothing matches.
        if ((item->Guititle && valuetext::equalsIgnoreCase(*item->Guititle, text)) ||
            (item->Item && valuetext::equalsIgnoreCase(*item->Item, text))) {
            return item->Item;
        }
    }
    return std::nullopt;
}

std::optional<std::u16string> QueryData::getGuititleValue(std::u16string_view text) const {
    for (const auto& item : Items) {
        // Items are tried in order, each by label and then by value, so an earlier item's value
        // beats a later item's label.
        if (item->Guititle && valuetext::equalsIgnoreCase(*item->Guititle, text)) {
            return item->Guititle;
        }
        if (item->Item && valuetext::equalsIgnoreCase(*item->Item, text)) {
            return item->Guititle && !item->Guititle->empty() ? item->Guititle : item->Item;
        }
    }
    return std::nullopt;
}

void QueryData::setValueWithMakeRequest(std::optional<std::u16string_view> value) {
    Value = value ? std::u16string(*value) : std::u16string();
    Request = Name + u"=";
    strRequest = Request;
    // No value and an empty value differ: with Name "a" the first leaves "a=", the second gives
    // "a=%22%22".
    if (!value) return;
    if (value->empty()) {
        // An empty value travels as two encoded double quotes.
        Request += u"%22%22";
        strRequest += u"%22%22";
        return;
    }
    Request += asciiToU16(encoder.encode(*value));
    strRequest += *value;
}

void QueryData::setRequest(std::u16string_view text) {
    // Value is not touched, so the request texts may differ from it until setValueWithMakeRequest
    // rebuilds them.
    Request = text;
    strRequest = text;
}

bool QueryData::checkValueValid() const {
    const std::optional<double> length = valuetext::readReal(Length);
    const std::optional<double> upper = valuetext::readReal(Upper);
    const std::optional<double> lower = valuetext::readReal(Lower);
    switch (TYPE) {
        case TYPE_TEXT:
        case TYPE_PASSWORD:
            if (!length) return true;
            return static_cast<long long>(countCharacters(Value)) <= mcutil::toInt(*length);
        case TYPE_INT:
        case TYPE_DOUBLE:
        case TYPE_POSITION: {
            // Without a bound the value is not even parsed. With Lower "0" and Upper "10", both
            // ends fit, "11" does not, and neither does text that is not a number.
            if (!upper && !lower) return true;
            const std::optional<double> v = valuetext::readReal(Value);
            if (!v) return false;
            if (upper && *v > *upper) return false;
            if (lower && *v < *lower) return false;
            return true;
        }
        case TYPE_BOOLEAN:
            return valuetext::equalsIgnoreCase(Value, u"true") ||
                   valuetext::equalsIgnoreCase(Value, u"false");
        default:
            return true;
    }
}

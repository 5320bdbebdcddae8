#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/ItemSet.h"
#include "util/URLEncString.h"

class QWidget;

// One GUI part of a parameter or query block: its kind, its bounds and
// choice items as the document wrote them, its current value and the
// name=value request texts built from that value. Not thread-safe: the
// caller holds the lock that guards the layer's process list.
class QueryData {
public:
    // Kind codes (TYPE).
    static constexpr int TYPE_NULL = 0;
    static constexpr int TYPE_CHOICE = 1;
    static constexpr int TYPE_TEXT = 2;
    static constexpr int TYPE_BUTTON = 3;
    static constexpr int TYPE_DRAWINGTOOLS = 4;
    static constexpr int TYPE_INT = 5;
    static constexpr int TYPE_DOUBLE = 6;
    static constexpr int TYPE_BOOLEAN = 7;
    static constexpr int TYPE_POSITION = 8;
    static constexpr int TYPE_PRINT = 9;
    static constexpr int TYPE_HIDDEN = 10;
    static constexpr int TYPE_PASSWORD = 11;
    static constexpr int TYPE_OBJECT = 12;

    // Block kinds (PROC_TYPE).
    static constexpr int TYPE_PROC_PARAM = 0;
    static constexpr int TYPE_PROC_QUERY = 1;
    static constexpr int TYPE_PROC_EXEC = 2;

    // Room reserved for choice items.
    static constexpr std::size_t ITEMS_RESERVED = 30;

    int TYPE;
    int PROC_TYPE;
    std::u16string Name;
    std::u16string Guititle;
    std::u16string Value;
    std::u16string Default;
    std::u16string Upper;
    std::u16string Lower;
    std::u16string Length;
    // Shared with the copies made of this part (see the copy constructor).
    std::vector<std::shared_ptr<ItemSet>> Items;
    int Num = 0;
    std::u16string Layer;
    // Name=value with the value URL-encoded; empty until a value is set.
    std::u16string Request;
    // Name=value with the value as written.
    std::u16string strRequest;
    bool hasParamRequest = false;
    // The part's dialog widget; not owned, set and cleared by the dialogs.
    QWidget* guiparts = nullptr;
    URLEncString encoder;

    // A part of block kind procType and kind code type; every text empty.
    QueryData(int procType, int type);
    // Copies kind, block kind, value, default, name, label, bounds, length,
    // both request texts and hasParamRequest; the copy holds the same item
    // objects as other. Num, Layer and guiparts keep their initial values.
    QueryData(const QueryData& other);
    QueryData& operator=(const QueryData&) = delete;

    // Appends a new item without label and value and returns it; the part
    // keeps it (the reference stays valid while an item list holds it).
    ItemSet& addItem();
    // Item i, or none when i is outside the list.
    ItemSet* getItem(int i) const;
    int getItemsCount() const;

    // The value of the first item whose label, or else whose value, equals
    // text without regard to case; none when no item matches.
    std::optional<std::u16string> getItemValue(std::u16string_view text) const;
    // The label of the first item whose label, or else whose value, equals
    // text without regard to case (the value when a value-matched item has
    // no or an empty label); none when no item matches.
    std::optional<std::u16string> getGuititleValue(std::u16string_view text) const;

    // Sets Value and rebuilds both request texts: Name "=" and then the
    // encoded value (Request) or the value as written (strRequest). An
    // empty value is sent as two encoded double quotes, "%22%22". No value
    // (none) leaves Value empty and both texts at Name "=".
    void setValueWithMakeRequest(std::optional<std::u16string_view> value);
    // Sets Request and strRequest to text unchanged.
    void setRequest(std::u16string_view text);
    const std::u16string& getRequest() const { return Request; }
    const std::u16string& getRequestString() const { return strRequest; }

    // Whether Value fits the part's kind: text and password parts against
    // Length, numeric and position parts against Lower and Upper, boolean
    // parts "true"/"false" in any case; other kinds always fit. A bound or
    // length that is not a number counts as absent.
    bool checkValueValid() const;
};

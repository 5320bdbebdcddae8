/*
 * Holds one map layer: its process list, its drawing list, the coordinate translation they are
 * shown with, and the parameter values sent in its requests. New lists are swapped in under the
 * manager's lock and the manager's frame is invalidated; a new process list also gets the known
 * parameter values before the lock is released. Values come in as "name=value" text or one at a
 * time, are kept in paramValue, pass from there into the GUI parts of the first parameter block,
 * and leave again as a request string, or as a masked form for display.
 */
#include "render/LayerDataList.h"

#include <utility>

#include "render/DatasetData.h"
#include "render/LayerCanvas.h"
#include "render/LayerManager.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/ValueText.h"

namespace {

// Widens each byte on its own, so the result is right only for ASCII text.
std::u16string asciiToU16(const std::string& text) { return {text.begin(), text.end()}; }

// Characters of text, a surrogate pair counting once.
size_t characterCount(std::u16string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Only a high surrogate directly followed by a low one is taken as a pair; a lone
        // surrogate counts as one character.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        }
        ++n;
    }
    return n;
}

}  // namespace

LayerDataList::LayerDataList(int type, LayerCanvas* canvas, LayerManager* manager, int layerIndex)
    : TYPE(type),
      procList(std::make_unique<ProcessList>()),
      drawList(std::make_unique<DrawingDataList>(layerIndex)),
      drawingLayer(std::make_unique<DrawingLayer>(&layerTrans, canvas)),
      m_canvas(canvas),
      m_manager(manager) {
    procList->layerManager = manager;
    drawList->layerManager = manager;
    // A user drawing layer starts with a parameter block of its own, holding a single boolean
    // part, "Fit", set to false.
    if (type == LayerManager::TYPE_LAYER_USERDRAWING) {
        procList->dataset->Comment = u"User Drawing";
        QueryDataList& block = procList->addParamDataList();
        if (manager != nullptr) {
            block.Guititle = manager->getSettings().viewSettingTitle;
        }
        QueryData& fit = block.addGuiParts(QueryData::TYPE_PROC_PARAM, QueryData::TYPE_BOOLEAN);
        fit.Guititle = u"Fit";
        fit.Default = u"false";
        fit.setValueWithMakeRequest(u"false");
    }
}

LayerDataList::~LayerDataList() = default;

// Without a manager the returned lock is empty and owns nothing. The mutex is recursive, so a
// method that holds the guard may call another that takes it again, as setProcessList does with
// setParamValue.
std::unique_lock<mcutil::RecursiveMutex> LayerDataList::guard() const {
    return m_manager != nullptr ? m_manager->lock() : std::unique_lock<mcutil::RecursiveMutex>();
}

void LayerDataList::changed() {
    if (m_manager != nullptr) {
        m_manager->invalidateFrame();
    }
}

void LayerDataList::setViewCoordinates(const Coordinates& view) {
    const auto held = guard();
    if (procList) {
        setViewCoordinates(*procList, view);
    }
}

void LayerDataList::setDeviationCoord(const Coordinates& view) { setViewCoordinates(view); }

// Copies the translation settings of the given list's dataset into layerTrans, which belongs to
// the layer and not to the list, so the last call decides how the layer is placed. The lock covers
// the whole update, so a thread that holds it can't meet a half-changed translation.
void LayerDataList::setViewCoordinates(ProcessList& processList, const Coordinates& view) {
    const auto held = guard();
    changed();
    DatasetData& dataset = *processList.dataset;
    const TranslationCoordinates& transform = dataset.TransCoord;
    layerTrans.setType(transform.TYPE_TRANSLATION);
    layerTrans.setMatrixParameter(transform.MatrixParam);
    if (m_manager != nullptr) {
        // Held already (guard() above); taken again in the form the
        // analysis follows.
        const mcutil::MutexLock manager(m_manager->mutex());
        layerTrans.setCommonCoordinates(m_manager->commonTrans.getCommonCoordinates());
    }
    if (m_canvas != nullptr) {
        layerTrans.setDisplaySize(m_canvas->getCanvasSize());
    }
    layerTrans.setViewCoordinates(view);
    layerTrans.setMapLocalCoordinates(Coordinates(transform.LocalAreaCoord));
    layerTrans.setMapGlobalCoordinates(Coordinates(transform.GlobalAreaCoord));
    // Without a canvas no display size was set above, and the device control is left untouched.
    if (m_canvas == nullptr) {
        return;
    }
    dataset.devControl.setDataArea(dataset.DataAreaCoord);
}

void LayerDataList::setDrawingDataList(std::unique_ptr<DrawingDataList> list) {
    if (!list) {
        return;
    }
    // Set before the swap, while no other thread can reach the list through this layer.
    list->layerManager = m_manager;
    std::unique_ptr<DrawingDataList> old;
    {
        const auto held = guard();
        changed();
        old = std::exchange(drawList, std::move(list));
    }
    // old is destroyed here, after the lock is given back (unless the caller
    // holds it), so a painter does not wait for a large list to be freed.
}

void LayerDataList::setProcessList(std::unique_ptr<ProcessList> list) {
    if (!list) {
        return;
    }
    list->layerManager = m_manager;
    std::unique_ptr<ProcessList> old;
    {
        const auto held = guard();
        changed();
        old = std::exchange(procList, std::move(list));
        // Done under the same lock as the swap, so that no holder of the lock finds the new list
        // without its parameter values.
        setParamValue(*procList);
    }
}

void LayerDataList::mergeProcessList(std::unique_ptr<ProcessList> list) {
    if (!list) {
        return;
    }
    list->layerManager = m_manager;
    std::unique_ptr<ProcessList> old;
    {
        const auto held = guard();
        changed();
        // A new list that brings no parameter or query blocks takes over those of the old one, and
        // with them the values already entered. Moving them out is fine because the old list is
        // destroyed at the end of this method.
        if (procList) {
            if (list->paramList.empty()) {
                list->paramList = std::move(procList->paramList);
            }
            if (list->queryList.empty()) {
                list->queryList = std::move(procList->queryList);
            }
        }
        old = std::exchange(procList, std::move(list));
        setParamValue(*procList);
    }
}

// Splits at "&" and then at the first "=": "&a=1&b=x=y" stores a as "1" and b as "x=y". Pieces
// without "=", such as the empty one before a leading "&", are skipped, and a repeated name keeps
// its last value. The caller holds the guard.
void LayerDataList::parseParamText(std::u16string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'&', start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        const std::u16string_view piece = text.substr(start, end - start);
        const size_t eq = piece.find(u'=');
        if (eq != std::u16string_view::npos) {
            paramValue[std::u16string(piece.substr(0, eq))] = std::u16string(piece.substr(eq + 1));
        }
        // After the last piece this is text.size() + 1, which ends the loop.
        start = end + 1;
    }
}

void LayerDataList::setDefaultParamValue(std::u16string_view text) {
    const auto held = guard();
    ParamRequestString = std::u16string(text);
    parseParamText(valuetext::trim(text));
}

void LayerDataList::paramValueChanged(std::u16string_view name, std::u16string_view value) {
    const auto held = guard();
    paramValue[std::u16string(name)] = std::u16string(value);
}

void LayerDataList::setParamValue(ProcessList& processList) {
    const auto held = guard();
    QueryDataList* block = processList.getParamDataList(0);
    if (block == nullptr) {
        return;
    }
    // Read again on each call, so names in ParamRequestString overwrite what paramValueChanged
    // stored for them.
    parseParamText(valuetext::trim(ParamRequestString));
    for (const auto& part : block->GuiPartsList) {
        if (part->Name.empty()) {
            continue;
        }
        if (!part->Value.empty()) {
            // Copied so that the call is not handed a reference to the part's own Value. A value
            // already in the part wins over a stored one.
            const std::u16string value = part->Value;
            part->setValueWithMakeRequest(value);
            continue;
        }
        const auto stored = paramValue.find(part->Name);
        if (stored != paramValue.end() && !stored->second.empty()) {
            part->setValueWithMakeRequest(stored->second);
        }
    }
}

// Writes "&name=value" for each part that is flagged for requests and has a value. The caller must
// hold the guard, since the first loop changes the parts: a value that differs from the default,
// ignoring case, sets hasParamRequest, and nothing here clears it, even in a masked call.
std::u16string LayerDataList::buildParamString(bool masked) {
    QueryDataList* block = procList ? procList->getParamDataList(0) : nullptr;
    // With no block to build from, the last stored string is used unchanged, masked or not;
    // getParamRequestDisplayString therefore checks for a block before it calls this.
    if (block == nullptr) {
        return ParamRequestString;
    }
    for (const auto& part : block->GuiPartsList) {
        const std::u16string& value = part->Value.empty() ? part->Default : part->Value;
        if (!valuetext::equalsIgnoreCase(value, part->Default)) {
            part->hasParamRequest = true;
        }
    }
    std::string out;
    for (const auto& part : block->GuiPartsList) {
        if (!part->hasParamRequest || part->Value.empty()) {
            continue;
        }
        out += '&';
        out += encoder.encode(part->Name);
        out += '=';
        if (masked && part->TYPE == QueryData::TYPE_PASSWORD) {
            // One star per character, so a password of three characters gives three stars before
            // encoding.
            out += encoder.encode(std::u16string(characterCount(part->Value), u'*'));
        } else {
            out += encoder.encode(part->Value);
        }
    }
    return asciiToU16(out);
}

std::u16string LayerDataList::getParamRequestString() {
    const auto held = guard();
    // Stored as well as returned, so the string is still there if a later process list has no
    // parameter block.
    ParamRequestString = buildParamString(false);
    return ParamRequestString;
}

std::u16string LayerDataList::getParamRequestDisplayString() {
    const auto held = guard();
    if (procList && procList->getParamDataList(0) != nullptr) {
        return buildParamString(true);
    }
    // Without a parameter block nothing tells which stored value is a
    // password (a history entry keeps them encoded in the string), so every
    // value is shown masked.
    std::u16string out;
    const std::u16string_view text = ParamRequestString;
    size_t start = 0;
    // Keeps names and separators and stars out the values: "&p=abc&q=de" is shown as
    // "&p=***&q=**". ParamRequestString itself stays unmasked.
    while (start < text.size()) {
        size_t end = text.find(u'&', start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        const std::u16string_view piece = text.substr(start, end - start);
        const size_t eq = piece.find(u'=');
        if (eq == std::u16string_view::npos) {
            out += piece;
        } else {
            out += piece.substr(0, eq + 1);
            out.append(characterCount(piece.substr(eq + 1)), u'*');
        }
        if (end < text.size()) {
            out += u'&';
        }
        start = end + 1;
    }
    return out;
}

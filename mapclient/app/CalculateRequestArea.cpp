/*
 * Computes the map view that a zoom, scroll, resize, query or new connection leads to, and the
 * query text that requests it. View changes start from a layer's transform, new maps from the
 * request list or a given area; the result is widened to the canvas, made the common view and
 * formatted by setString. The remaining functions format a view they are given or read from a
 * layer, leaving the common view alone. setParent has to come first, because each computation
 * reaches the manager through manager(). Canvas size and both strings persist between calls, so a
 * returned string reference shows the next computation's text once that has run.
 */
#include "app/CalculateRequestArea.h"

#include <optional>
#include <string>

#include "render/DatasetData.h"
#include "render/DeviationControl.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "util/MapException.h"
#include "util/Numbers.h"

namespace {

// Both heads end in "bl=" because setString appends the left coordinate directly after them.
constexpr std::u16string_view HEAD_NEW = u"?bl=";
constexpr std::u16string_view HEAD_DRAWING = u"?req=drawing&bl=";

[[noreturn]] void fail(const std::string& text) {
    throw mcutil::MapException(text + "  << CalculateRequestArea >>");
}

// Widens byte by byte, which is right for ASCII only; a byte of a longer UTF-8 sequence would
// become a character of its own.
std::u16string widen(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

std::u16string number(int v) {
    return widen(std::to_string(v));
}

// Whether the data a layer holds no longer serve the new view v.
bool needsRequest(const LayerDataList& layer, int kind, const Coordinates& v) {
    // Without a dataset there are no thresholds to compare with, so the layer has to ask for data.
    if (!layer.procList || !layer.procList->dataset) {
        return true;
    }
    const DeviationControl& dc = layer.procList->dataset->devControl;
    const DeviationControlData& behaviour = kind == DeviationControlData::DC_ZOOMIN ? dc.ZoomIn
                                            : kind == DeviationControlData::DC_ZOOMOUT
                                                ? dc.ZoomOut
                                                : dc.Decentering;
    // Tested before the empty-area check below, so a layer with no behaviour for this action stays
    // without a request even if it has received nothing yet.
    if (behaviour.Behavior == DeviationControlData::BH_NONE) {
        return false;
    }
    // A layer that has not received a document yet covers nothing (its
    // thresholds are all 0, which a view around the origin would "cover").
    if (dc.DataAreaCoord == Coordinates()) {
        return true;
    }
    if (kind == DeviationControlData::DC_ZOOMIN) {
        // The view shrank: data still serve while the view covers all of the
        // zoom-in rectangle.
        const Coordinates& a = dc.ZoomInCoord;
        // With a zoom-in rectangle of 10 to 20 on both axes, a view of 8 to 22 keeps the data,
        // while one of 12 to 18 has gone inside the rectangle and needs finer data. Equal edges
        // still count as covered.
        return v.B > a.B || v.L > a.L || v.T < a.T || v.R < a.R;
    }
    const Coordinates& a =
        kind == DeviationControlData::DC_ZOOMOUT ? dc.ZoomOutCoord : dc.DecenteringCoord;
    // The opposite test: the view must stay inside the rectangle. For 0 to 100, a view of 0 to 100
    // keeps the data and one of -1 to 99 requests.
    return v.B < a.B || v.L < a.L || v.T > a.T || v.R > a.R;
}

}  // namespace

// A manager without a canvas is accepted here and the stored size stays as it was; computations
// that need a fresh size throw later in fetchCanvasSize.
void CalculateRequestArea::setParent(LayerManager& manager) {
    m_manager = &manager;
    if (const std::optional<Dimension> size = manager.getCanvasSize()) {
        m_canvas = *size;
    }
    delimiter = u",";
}

LayerManager& CalculateRequestArea::manager() const {
    if (m_manager == nullptr) {
        fail("No layer manager is bound.");
    }
    return *m_manager;
}

namespace {

// The reference points into the manager, so callers use it only while they hold the lock.
const MRLInformation& managerMRL(const LayerManager& m) REQUIRES(m.mutex()) {
    if (!m.MRL) {
        fail("No map request list is loaded.");
    }
    return *m.MRL;
}

}  // namespace

// m_canvas is assigned only after both checks, so a throw keeps the last usable size.
void CalculateRequestArea::fetchCanvasSize() {
    const std::optional<Dimension> size = manager().getCanvasSize();
    if (!size) {
        fail("There is no map canvas.");
    }
    if (size->width <= 0 || size->height <= 0) {
        fail("The map canvas has no area (" + std::to_string(size->width) + " x " +
             std::to_string(size->height) + ").");
    }
    m_canvas = *size;
}

// Writes left-bottom, right-top, canvas size and unit in that order. Delimiter and slash pass
// through the encoder, the unit texts go in as they are. Both strings receive the same text; only
// makeRequestQueryString lets them differ afterwards.
void CalculateRequestArea::setString(std::u16string_view head, const Coordinates& view,
                                     const MRLInformation& mrl) {
    const std::u16string sep = widen(encoder.encode(delimiter));
    std::u16string s(head);
    s += mcutil::toDecimalU16(view.L);
    s += sep;
    s += mcutil::toDecimalU16(view.B);
    s += u"&tr=";
    s += mcutil::toDecimalU16(view.R);
    s += sep;
    s += mcutil::toDecimalU16(view.T);
    s += u"&cw=";
    s += number(m_canvas.width);
    s += u"&ch=";
    s += number(m_canvas.height);
    s += u"&unit=";
    s += mrl.UNIT_TYPE_STRING;
    s += widen(encoder.encode(u"/"));
    s += mrl.UNIT_POINT_STRING;
    requestString = s;
    displayString = std::move(s);
}

void CalculateRequestArea::newMapView(const Coordinates* area, Coordinates& out) {
    // Cleared before anything can throw, so a failed computation leaves empty strings instead of
    // those of the previous view.
    requestString.clear();
    displayString.clear();
    LayerManager& m = manager();
    const mcutil::MutexLock held(m.mutex());
    const MRLInformation& mrl = managerMRL(m);
    fetchCanvasSize();
    m.commonTrans.setDisplaySize(m_canvas);
    out = m.commonTrans.getGlobalCoordAtDisplaySize(area ? *area : mrl, m_canvas);
    // Only a new connection replaces the common area; an exec step passes its own area and changes
    // just the view.
    if (!area) m.commonTrans.setCommonCoordinates(mrl);
    m.commonTrans.setViewCoordinates(out);
    setString(HEAD_NEW, out, mrl);
}

void CalculateRequestArea::calcReqeustArea_Common(Coordinates& out) {
    newMapView(nullptr, out);
}

// The strings, out and the common view are updated even when the result is false, so the caller
// can show the new view with the data it has. The layer's own transform is only read. `area` runs
// with the manager's lock held and after the canvas size is refreshed.
template <typename Area>
bool CalculateRequestArea::viewChange(const MRLInformation& mrl, int layer, int kind,
                                      Coordinates& out, Area area) {
    requestString.clear();
    displayString.clear();
    LayerManager& m = manager();
    const mcutil::MutexLock held(m.mutex());
    const LayerDataList* data = m.getLayerDataList(layer);
    // Checked before the common transform is touched, so a bad index leaves the common view
    // unchanged.
    if (data == nullptr) {
        fail("There is no layer " + std::to_string(layer) + ".");
    }
    fetchCanvasSize();
    out = m.commonTrans.getGlobalCoordAtDisplaySize(area(data->layerTrans), m_canvas);
    m.commonTrans.setViewCoordinates(out);
    setString(HEAD_DRAWING, out, mrl);
    // A negative kind must be caught first: needsRequest would treat it as decentering.
    return kind < 0 || needsRequest(*data, kind, out);
}

namespace {

void checkSizes(int oldSize, int newSize) {
    if (oldSize <= 0 || newSize <= 0) {
        fail("The zoom sizes " + std::to_string(oldSize) + " and " + std::to_string(newSize) +
             " must be positive.");
    }
}

}  // namespace

bool CalculateRequestArea::calcRequestArea_ZoomIn(const MRLInformation& mrl, int layer, int oldSize,
                                                  int newSize, Coordinates& out) {
    checkSizes(oldSize, newSize);
    // getViewArea takes the new size first. Going from 100 to 200 multiplies the half extents by
    // 100 / 200, so the view shows half the width and height.
    return viewChange(mrl, layer, DeviationControlData::DC_ZOOMIN, out,
                      [&](const TranslationNormal& t) { return t.getViewArea(newSize, oldSize); });
}

bool CalculateRequestArea::calcRequestArea_ZoomOut(const MRLInformation& mrl, int layer,
                                                   int oldSize, int newSize, Coordinates& out) {
    checkSizes(oldSize, newSize);
    return viewChange(mrl, layer, DeviationControlData::DC_ZOOMOUT, out,
                      [&](const TranslationNormal& t) { return t.getViewArea(newSize, oldSize); });
}

// Same arithmetic as the zooms, but judged by the decentering rectangle.
bool CalculateRequestArea::calcRequestArea_Centering(const MRLInformation& mrl, int layer,
                                                     int oldSize, int newSize, Coordinates& out) {
    checkSizes(oldSize, newSize);
    return viewChange(mrl, layer, DeviationControlData::DC_DECENTERING, out,
                      [&](const TranslationNormal& t) { return t.getViewArea(newSize, oldSize); });
}

bool CalculateRequestArea::calcRequestArea_Scroll(const MRLInformation& mrl, int layer,
                                                  const Point& shift, Coordinates& out) {
    return viewChange(mrl, layer, DeviationControlData::DC_DECENTERING, out,
                      [&](const TranslationNormal& t) { return t.getViewArea(shift); });
}

bool CalculateRequestArea::calcRequestArea_ZoomArea(const MRLInformation& mrl, int layer,
                                                    const Coordinates& rect, Coordinates& out) {
    // A rectangle larger than the canvas both ways (the wheel zooming out
    // about the pointer) shows more of the map: it takes the zoom-out rule,
    // since the zoom-in one would keep data that no longer cover the view.
    fetchCanvasSize();
    // Pixel y grows downwards, hence B - T for the height. On an 800 x 600 canvas a 1000 x 750
    // rectangle is a zoom out; 1000 x 500 exceeds it in width only and keeps the zoom-in rule.
    const bool zoomOut = rect.R - rect.L > m_canvas.width && rect.B - rect.T > m_canvas.height;
    return viewChange(mrl, layer, zoomOut ? DeviationControlData::DC_ZOOMOUT : DeviationControlData::DC_ZOOMIN, out,
                      [&](const TranslationNormal& t) { return t.getViewArea(rect); });
}

void CalculateRequestArea::calcRequestArea_AutoResize(const MRLInformation& mrl, int layer,
                                                      Coordinates& out) {
    // The whole canvas at its new size, seen through the layer's transform,
    // which still has the old size: the view grows or shrinks at the same
    // scale.
    viewChange(mrl, layer, -1, out, [this](const TranslationNormal& t) {
        // viewChange has refreshed m_canvas by the time this runs, so these are the new
        // dimensions; at 800 x 600 the left-bottom pixel is (0, 600) and the right-top one (800,
        // 0).
        return t.getViewArea(Coordinates(0.0, m_canvas.height, m_canvas.width, 0.0));
    });
}

// Does not fetch the canvas size: if no earlier call obtained one, the string carries a width and
// height of 0.
const std::u16string& CalculateRequestArea::makeRequestAreaOfView(const Coordinates& view) {
    const LayerManager& m = manager();
    const mcutil::MutexLock held(m.mutex());
    setString(HEAD_DRAWING, view, managerMRL(m));
    return requestString;
}

const std::u16string& CalculateRequestArea::getRequestStringForAddLayer(const Coordinates& view) {
    const LayerManager& m = manager();
    const mcutil::MutexLock held(m.mutex());
    setString(HEAD_NEW, view, managerMRL(m));
    return requestString;
}

void CalculateRequestArea::makeRequestExecString(const Coordinates& area, Coordinates& out) {
    newMapView(&area, out);
}

const std::u16string& CalculateRequestArea::makeRequestParamString(const LayerDataList& layer) {
    const LayerManager& m = manager();
    const mcutil::MutexLock held(m.mutex());
    const MRLInformation& mrl = managerMRL(m);
    fetchCanvasSize();
    // The layer's view is read under the manager's lock and is not made the common view.
    setString(HEAD_DRAWING, layer.layerTrans.getViewCoordinates(), mrl);
    return requestString;
}

void CalculateRequestArea::makeRequestQueryString(const QueryDataList& queryList,
                                                  const Coordinates& view) {
    requestString.clear();
    displayString.clear();
    const LayerManager& m = manager();
    const mcutil::MutexLock held(m.mutex());
    const MRLInformation& mrl = managerMRL(m);
    fetchCanvasSize();
    std::u16string head = u"?req=query.";
    head += queryList.Name;
    head += u"&bl=";
    // Fills both strings with the common start; the loop then extends them separately.
    setString(head, view, mrl);
    for (const std::unique_ptr<QueryData>& part : queryList.GuiPartsList) {
        // A password part with an empty request is skipped here too, so it appears in neither
        // string.
        if (part->TYPE == QueryData::TYPE_PRINT || part->getRequest().empty()) {
            continue;
        }
        requestString += u'&';
        requestString += part->getRequest();
        displayString += u'&';
        if (part->TYPE == QueryData::TYPE_PASSWORD) {
            displayString += part->Name;
            displayString += u'=';
            // One mark per character, a surrogate pair counting once.
            for (char16_t c : part->Value) {
                // Low surrogates are skipped: a letter followed by one emoji is three code units
                // but gives two marks.
                if (c < 0xDC00 || c > 0xDFFF) displayString += u'*';
            }
        } else {
            displayString += part->getRequest();
        }
    }
}

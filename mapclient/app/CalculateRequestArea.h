#pragma once

#include <string>

#include "trans/Coordinates.h"
#include "trans/Geometry.h"
#include "util/URLEncString.h"

class LayerDataList;
class LayerManager;
class MRLInformation;
class QueryDataList;

// Turns a user action into the new view (in common map units) and the
// request string, the query part of the request URL, that describes it;
// for view changes it also tells whether the data a layer holds still
// cover the new view.
//
// One per request thread, used by that thread only. The layer manager is
// borrowed and must outlive this object; each computation holds the
// manager's lock while it reads the layer and writes the common view.
// Computations throw mcutil::MapException when the canvas has no area, the
// layer index names no layer or the manager has no map request list.
class CalculateRequestArea {
  public:
    CalculateRequestArea() = default;

    // Binds the main panel's layer manager, takes its canvas size (when it
    // has a canvas) and sets the delimiter to ",".
    void setParent(LayerManager& manager);

    // New connection: the MRL's common area widened to the canvas; the
    // common view gets the canvas size, the MRL as its common area and out
    // as its view. "?bl=" form.
    void calcReqeustArea_Common(Coordinates& out);

    // The layer's view zoomed about its centre so that its half extents are
    // multiplied by oldSize / newSize, widened to the canvas into out, which
    // becomes the common view. "?req=drawing&bl=" form with mrl's unit.
    // Returns whether the layer needs new data. Sizes must be positive.
    bool calcRequestArea_ZoomIn(const MRLInformation& mrl, int layer, int oldSize, int newSize,
                                Coordinates& out);
    bool calcRequestArea_ZoomOut(const MRLInformation& mrl, int layer, int oldSize, int newSize,
                                 Coordinates& out);
    bool calcRequestArea_Centering(const MRLInformation& mrl, int layer, int oldSize, int newSize,
                                   Coordinates& out);
    // The view moved by a pixel offset.
    bool calcRequestArea_Scroll(const MRLInformation& mrl, int layer, const Point& shift,
                                Coordinates& out);
    // The map under a pixel rectangle dragged on the canvas (L, B the
    // left-bottom pixel, R, T the right-top one).
    bool calcRequestArea_ZoomArea(const MRLInformation& mrl, int layer, const Coordinates& rect,
                                  Coordinates& out);
    // The map under the whole, resized canvas at the layer's scale; the
    // caller always requests.
    void calcRequestArea_AutoResize(const MRLInformation& mrl, int layer, Coordinates& out);

    // Strings for a given view with the canvas size of the previous
    // computation: "?req=drawing&bl=" and "?bl=" forms. Both return the
    // string they stored.
    const std::u16string& makeRequestAreaOfView(const Coordinates& view);
    const std::u16string& getRequestStringForAddLayer(const Coordinates& view);
    // The area of a document's exec entry widened to the canvas into out,
    // which becomes the common view. "?bl=" form.
    void makeRequestExecString(const Coordinates& area, Coordinates& out);
    // A parameter request of the layer: its current view, a fresh canvas
    // size, "?req=drawing&bl=" form. Returns the string it stored.
    const std::u16string& makeRequestParamString(const LayerDataList& layer);
    // A query request: "?req=query." + the block's Name + "&bl=" with the
    // tail for view, then "&" + each part's request text (print parts and
    // parts without one left out). Also builds the display form, in which a
    // password part shows one "*" per character of its value.
    void makeRequestQueryString(const QueryDataList& queryList, const Coordinates& view);

    // The string of the last computation; empty before the first.
    const std::u16string& getRequestString() const { return requestString; }
    // Its form for status lines, print URLs and debug output: the same
    // string except after makeRequestQueryString with a password part.
    const std::u16string& getRequestDisplayString() const { return displayString; }

    std::u16string requestString;
    std::u16string displayString;
    std::u16string delimiter;
    URLEncString encoder;

  private:
    // The common part of the view-changing computations: a fresh canvas
    // size, the layer's new view from area(layer transform), widened into
    // out and made the common view, the "?req=drawing&bl=" string, and the
    // request test of the deviation kind (DeviationControlData::DC_*; -1
    // for none: the caller always requests).
    template <typename Area>
    bool viewChange(const MRLInformation& mrl, int layer, int kind, Coordinates& out, Area area);
    // The view of a new connection or an exec step: `area` widened to the
    // canvas in the common transform, with the request string of a new map.
    // Without an area, the request list's area is widened and also made the
    // common area.
    void newMapView(const Coordinates* area, Coordinates& out);
    void fetchCanvasSize();
    LayerManager& manager() const;
    void setString(std::u16string_view head, const Coordinates& view, const MRLInformation& mrl);

    LayerManager* m_manager = nullptr;
    Dimension m_canvas{0, 0};
};

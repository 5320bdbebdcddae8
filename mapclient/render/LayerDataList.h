#pragma once

#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/DrawingLayer.h"
#include "render/ProcessList.h"
#include "trans/Coordinates.h"
#include "trans/TranslationNormal.h"
#include "util/Mutex.h"
#include "util/URLEncString.h"

class LayerCanvas;
class LayerManager;

// One layer of the stack: its transform, process list, drawing data,
// request strings and parameter values, and its painter. Owned by the
// layer manager.
//
// Every member is guarded by the layer manager's lock (LayerManager::mutex()):
// read or write them only while holding it. The thread-safety analysis does
// not check this (it cannot tie a layer to its manager); it checks that the
// layer was reached under the lock (LayerManager::getLayerDataList). The
// member functions below take the lock themselves (it is recursive), so a
// single call is safe from any thread; hold the lock across several calls
// that must be seen as one, and while the layer may be removed.
class LayerDataList {
public:
    int TYPE;             // 0 user drawing, 1 vector, 2 raster
    int FORMAT_TYPE = 0;  // 1 for ".ovsd" / "_ovsd" addresses
    std::u16string URLString;
    std::u16string PrevURLString;
    std::u16string RequestString;
    // "&name=value" pairs, names and values encoded.
    std::u16string ParamRequestString;
    std::map<std::u16string, std::u16string> paramValue;
    TranslationNormal layerTrans;
    std::unique_ptr<ProcessList> procList;
    std::unique_ptr<DrawingDataList> drawList;
    // Paints with layerTrans; its visibility is the layer's.
    std::unique_ptr<DrawingLayer> drawingLayer;
    URLEncString encoder;

    // A layer of the given type whose data list carries layerIndex (the
    // position of its address in the MRL's URL list). A user-drawing layer
    // (type 0) gets the comment "User Drawing" and a parameter block titled
    // with the manager's view-setting title holding one boolean part "Fit"
    // with default and value "false". canvas and manager are borrowed and
    // may be none (a layer on its own, as tests make it).
    LayerDataList(int type, LayerCanvas* canvas, LayerManager* manager, int layerIndex);
    ~LayerDataList();
    LayerDataList(const LayerDataList&) = delete;
    LayerDataList& operator=(const LayerDataList&) = delete;

    // Applies the current process list's transform with view (see below).
    void setViewCoordinates(const Coordinates& view);
    void setDeviationCoord(const Coordinates& view);
    // layerTrans takes the document's transform type and matrix, the common
    // area of the manager's common view, the canvas size, view, and the
    // document's local and global areas; then, with a canvas, the deviation
    // rectangles are derived from the document's data area.
    void setViewCoordinates(ProcessList& processList, const Coordinates& view);

    // Installs a completely built list, destroying the old one. list must
    // not be none.
    void setDrawingDataList(std::unique_ptr<DrawingDataList> list);
    // Installs a completely built process list, destroying the old one, and
    // applies the stored parameter values to it.
    void setProcessList(std::unique_ptr<ProcessList> list);
    // Installs list, moving the old parameter blocks into it when it has
    // none and the old query blocks when it has none; then applies the
    // stored parameter values.
    void mergeProcessList(std::unique_ptr<ProcessList> list);

    // ParamRequestString = text, and its "name=value" pieces (split at "&"
    // after trimming) go into paramValue.
    void setDefaultParamValue(std::u16string_view text);
    // With a parameter block in processList: parses ParamRequestString into
    // paramValue, then re-applies each named part's own value, or gives it
    // the stored value of its name when it has none.
    void setParamValue(ProcessList& processList);
    // The parameter string of the values that differ from their defaults
    // (without regard to case), names and values encoded; stored as
    // ParamRequestString. Without a parameter block the stored string.
    std::u16string getParamRequestString();
    // A value the user gave the parameter `name` in the parameter dialog:
    // paramValue[name] = value (an empty value is kept as empty).
    void paramValueChanged(std::u16string_view name, std::u16string_view value);
    // The same with every password value shown as one "*" per character:
    // the form for status lines, print URLs and debug output. Without a
    // parameter block every value of the stored string is masked, since
    // nothing tells which one is a password. Does not change
    // ParamRequestString.
    std::u16string getParamRequestDisplayString();

    // The manager given at construction; none for a layer on its own.
    LayerManager* getLayerManager() const { return m_manager; }

private:
    // Locks the manager's lock when there is a manager.
    std::unique_lock<mcutil::RecursiveMutex> guard() const;
    // Tells the manager that what the layer paints changed (drops its kept
    // frame).
    void changed();
    void parseParamText(std::u16string_view text);
    std::u16string buildParamString(bool masked);

    LayerCanvas* m_canvas;
    LayerManager* m_manager;
};

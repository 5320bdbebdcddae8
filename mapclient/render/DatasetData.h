#pragma once

#include <string>

#include "render/DeviationControl.h"
#include "render/GraphicsData.h"
#include "trans/Coordinates.h"
#include "trans/TranslationCoordinates.h"

// The descriptive record of a map document: names, texts as received, its
// drawing reference, areas, transform and deviation settings. Owned by the
// layer's process list.
class DatasetData {
public:
    std::u16string Name;
    std::u16string Creationtime;
    // The layer's display name in the layer list.
    std::u16string Comment;
    std::u16string Media;
    std::u16string Method;
    std::u16string RequestArea;
    std::u16string DataArea;
    std::u16string DrawingMargin;
    std::u16string Unit;
    std::u16string Accuracy;
    std::u16string Request;
    std::u16string Copyright;
    // Server message shown to the user after loading.
    std::u16string Message;
    GraphicsData graphicsData;
    Coordinates RequestAreaCoord;
    Coordinates DataAreaCoord;
    TranslationCoordinates TransCoord;
    DeviationControl devControl;

    // Empties the strings; the records and areas stay as they are.
    void reset();
};

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArrayView>
#include <QFont>
#include <QImage>

#include "render/SVGNode.h"
#include "render/XlinkInformation.h"
#include "trans/Geometry.h"
#include "trans/TranslationNormal.h"
#include "util/XMLDocumentHeader.h"

class LayerManager;

// The drawable content of one map document: group 0 with every drawing
// object, the symbol definitions, the decoded symbol images and raster
// picture, the links and the font classes. Filled on a request thread and
// painted on the event thread; it has no lock of its own, so the owner
// publishes a list only once it is complete and guards reset() the same way.
class DrawingDataList : public XMLDocumentHeader {
public:
    static constexpr int TYPE_GRAPHICS_SVG = 0;
    static constexpr int TYPE_GRAPHICS_JPEG = 1;
    static constexpr int TYPE_GRAPHICS_GIF = 2;

    // Never empty: group 0 takes every drawing object.
    std::vector<std::unique_ptr<SVGNode>> groups;
    std::vector<std::unique_ptr<SVGNode>> symbols;
    // Symbol images by upper-case name.
    std::map<std::u16string, QImage> symbolImageList;
    // The picture of a raster layer.
    std::optional<QImage> image;
    TranslationNormal imageTrans;
    Dimension imageSize;
    Point imageShift;
    std::vector<std::unique_ptr<XlinkInformation>> xlinkList;
    int layerIndex = 0;
    // Not owned.
    LayerManager* layerManager = nullptr;
    std::map<std::u16string, QFont> fontClass;

    DrawingDataList();
    explicit DrawingDataList(int layer);
    ~DrawingDataList() override;
    DrawingDataList(const DrawingDataList&) = delete;
    DrawingDataList& operator=(const DrawingDataList&) = delete;

    // A new empty symbol node, appended.
    SVGNode& addSymbol();
    // A new link carrying layerIndex, appended.
    XlinkInformation& addXlink();

    // Indexed access; none outside 0 to size - 1.
    SVGNode* getGroup(int i) const;
    int getGroupSize() const;
    SVGNode* getSymbol(int i) const;
    int getSymbolSize() const;
    XlinkInformation* getXlinkInformation(int i) const;
    int getXlinkSize() const;

    // Decodes a complete GIF or JPEG picture and keeps it as the raster
    // image. Throws mcutil::MapException (the image stays as it was) when
    // the bytes are not a complete GIF or JPEG image or cannot be decoded.
    const QImage& createImage(QByteArrayView bytes);
    // Decodes a symbol image the same way and registers it under name
    // (replacing an earlier image of that name). Throws like createImage.
    const QImage& createSymbolImage(QByteArrayView bytes, const std::u16string& name);

    const std::optional<QImage>& getImage() const { return image; }
    bool isImage() const { return image.has_value(); }
    Dimension getImageSize() const { return imageSize; }
    Point getImageShift() const { return imageShift; }
    // None when no image has that name.
    const QImage* getSymbolImage(const std::u16string& name) const;

    // Places the raster image: keeps a copy of translation and sets
    // imageShift and imageSize so that the picture covers the display
    // rectangle of the transform's map global area, corrected for the
    // integer local grid at the view's corners.
    void setImageTranslation(const Translation& translation);

    // Stores a font class: family "Serif" when family contains "明朝", else
    // "Dialog"; size must be a decimal integer or nothing is stored; an
    // empty name stores under "dialog". A later class of the same name
    // replaces the earlier.
    void setFont(std::u16string_view name, std::u16string_view family, std::u16string_view size);
    // None when the class is unknown.
    const QFont* getFont(const std::u16string& name) const;

    void setLayerIndex(int i) { layerIndex = i; }
    int getLayerIndex() const { return layerIndex; }

    // Destroys groups and symbols, starts again with one empty group 0 and
    // restores the header fields. Links, symbol images, font classes and
    // the raster image stay.
    void reset();
};

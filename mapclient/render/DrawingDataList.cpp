/*
 * Holds what one map document draws and turns received picture bytes into images. A picture is
 * first walked structurally to see that it is complete, then decoded, and stored only when both
 * succeed, so a failure leaves the earlier picture in place. Nodes and links are owned through
 * unique pointers and handed out as plain pointers or references. Placing the raster picture works
 * on the list's own copy of the transform.
 */
#include "render/DrawingDataList.h"

#include <cstdint>
#include <limits>
#include <string>

#include <QString>

#include "render/MapFont.h"
#include "render/ValueText.h"
#include "util/MapException.h"
#include "util/Numbers.h"

namespace {

// What a picture's bytes hold, judged by walking the format's own structure:
// the decoders fill a truncated picture with grey or stop at the last full
// row without saying so, so completeness is checked before decoding.
enum class Picture { Gif, Jpeg, IncompleteGif, IncompleteJpeg, Unknown };

// GIF: header, screen descriptor, colour table, then extensions and images
// made of length-prefixed sub-blocks, ended by the trailer 0x3B.
Picture checkGif(const uint8_t* b, size_t n) {
    // The 6-byte signature and the 7-byte screen descriptor come first. The caller has made sure
    // that these 13 bytes exist, so b[10] can be read.
    size_t pos = 13;
    if (b[10] & 0x80) {
        // The low three bits give the table size: a value of 7 means 3 << 8 = 768 bytes, which is
        // 256 colours of three bytes.
        pos += size_t{3} << ((b[10] & 7) + 1);
    }
    // Moves pos behind the zero-length block that ends a chain. A length that points past the data
    // ends the loop and gives false.
    const auto skipSubBlocks = [&]() {
        while (pos < n) {
            const size_t len = b[pos++];
            if (len == 0) {
                return true;
            }
            pos += len;
        }
        return false;
    };
    int images = 0;
    while (pos < n) {
        switch (b[pos]) {
            case 0x3B:
                // A trailer before the first image still counts as incomplete, since there is
                // nothing to show.
                return images > 0 ? Picture::Gif : Picture::IncompleteGif;
            case 0x21:
                pos += 2;
                if (!skipSubBlocks()) {
                    return Picture::IncompleteGif;
                }
                break;
            case 0x2C: {
                if (pos + 10 > n) {
                    return Picture::IncompleteGif;
                }
                // The flags are the last of the descriptor's ten bytes, and a local colour table
                // follows when the top bit is set.
                const uint8_t flags = b[pos + 9];
                pos += 10;
                if (flags & 0x80) {
                    pos += size_t{3} << ((flags & 7) + 1);
                }
                pos += 1;  // LZW minimum code size
                if (!skipSubBlocks()) {
                    return Picture::IncompleteGif;
                }
                ++images;
                break;
            }
            default:
                return Picture::IncompleteGif;
        }
    }
    return Picture::IncompleteGif;
}

// JPEG: markers and length-prefixed segments from SOI on; after each start
// of scan the entropy-coded data runs to the next marker that is neither a
// stuffed 0xFF nor a restart marker; the picture ends with EOI.
Picture checkJpeg(const uint8_t* b, size_t n) {
    // Starts behind the two SOI bytes, which classify has already checked.
    size_t pos = 2;
    bool frame = false;
    bool scan = false;
    while (pos < n) {
        if (b[pos] != 0xFF) {
            return Picture::IncompleteJpeg;
        }
        // A marker may be preceded by several 0xFF fill bytes, so the whole run is skipped.
        while (pos < n && b[pos] == 0xFF) {
            ++pos;
        }
        if (pos >= n) {
            break;
        }
        const uint8_t marker = b[pos++];
        if (marker == 0xD9) {
            // EOI completes the picture only after both a frame header and a scan; headers alone
            // hold no pixels.
            return frame && scan ? Picture::Jpeg : Picture::IncompleteJpeg;
        }
        // These markers stand alone. Reading a length after them would take the following bytes
        // for a segment size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;
        }
        if (pos + 2 > n) {
            break;
        }
        const size_t len = (size_t{b[pos]} << 8) | b[pos + 1];
        // The length counts its own two bytes, so a value below 2 is malformed.
        if (len < 2 || pos + len > n) {
            break;
        }
        pos += len;
        // The range C0 to CF holds the frame headers, except C4, C8 and CC, which have other uses.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            frame = true;
        }
        if (marker == 0xDA) {
            scan = true;
            while (pos + 1 < n) {
                if (b[pos] == 0xFF && b[pos + 1] != 0x00 && !(b[pos + 1] >= 0xD0 && b[pos + 1] <= 0xD7)) {
                    break;
                }
                // A stuffed 0xFF or restart marker is skipped as a pair, so its second byte is not
                // examined on its own.
                pos += (b[pos] == 0xFF) ? 2 : 1;
            }
            if (pos + 1 >= n) {
                break;
            }
        }
    }
    return Picture::IncompleteJpeg;
}

Picture classify(QByteArrayView bytes) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto n = static_cast<size_t>(bytes.size());
    if (n >= 6 && (QByteArrayView(bytes.first(6)) == "GIF87a" || QByteArrayView(bytes.first(6)) == "GIF89a")) {
        // checkGif reads the screen descriptor without a length test, so shorter data must be
        // turned away here.
        return n >= 13 ? checkGif(b, n) : Picture::IncompleteGif;
    }
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        return checkJpeg(b, n);
    }
    return Picture::Unknown;
}

// The decoded picture, or a MapException whose text starts with what.
QImage decodePicture(QByteArrayView bytes, const std::string& what) {
    const char* format = nullptr;
    std::string reason;
    switch (classify(bytes)) {
        case Picture::Gif:
            format = "GIF";
            break;
        case Picture::Jpeg:
            format = "JPEG";
            break;
        case Picture::IncompleteGif:
            reason = "the GIF data is incomplete";
            break;
        case Picture::IncompleteJpeg:
            reason = "the JPEG data is incomplete";
            break;
        case Picture::Unknown:
            reason = "the data is neither GIF nor JPEG";
            break;
    }
    // format is set only for complete data. In the other cases reason is already filled and the
    // decoder is not run.
    if (format != nullptr) {
        QImage decoded;
        if (decoded.loadFromData(bytes, format) && !decoded.isNull()) {
            return decoded;
        }
        reason = std::string("the ") + format + " decoder rejected the data";
    }
    throw mcutil::MapException(what + " could not be decoded: " + reason + ".");
}

}  // namespace

DrawingDataList::DrawingDataList() { groups.push_back(std::make_unique<SVGNode>(SVGNode::TYPE_GROUP)); }

// The index must be set before links are added, because addXlink copies it into each new link.
DrawingDataList::DrawingDataList(int layer) : DrawingDataList() { layerIndex = layer; }

DrawingDataList::~DrawingDataList() = default;

SVGNode& DrawingDataList::addSymbol() {
    symbols.push_back(std::make_unique<SVGNode>(SVGNode::TYPE_DEFS));
    return *symbols.back();
}

XlinkInformation& DrawingDataList::addXlink() {
    xlinkList.push_back(std::make_unique<XlinkInformation>());
    xlinkList.back()->layerIndex = layerIndex;
    return *xlinkList.back();
}

namespace {

template <typename T>
T* at(const std::vector<std::unique_ptr<T>>& list, int i) {
    // Testing for a negative index first keeps the cast to an unsigned type meaningful.
    if (i < 0 || static_cast<size_t>(i) >= list.size()) {
        return nullptr;
    }
    return list[static_cast<size_t>(i)].get();
}

}  // namespace

SVGNode* DrawingDataList::getGroup(int i) const { return at(groups, i); }
int DrawingDataList::getGroupSize() const { return static_cast<int>(groups.size()); }
SVGNode* DrawingDataList::getSymbol(int i) const { return at(symbols, i); }
int DrawingDataList::getSymbolSize() const { return static_cast<int>(symbols.size()); }
XlinkInformation* DrawingDataList::getXlinkInformation(int i) const { return at(xlinkList, i); }
int DrawingDataList::getXlinkSize() const { return static_cast<int>(xlinkList.size()); }

const QImage& DrawingDataList::createImage(QByteArrayView bytes) {
    // decodePicture throws before the assignment, which is what keeps the earlier picture on
    // failure.
    image = decodePicture(bytes, "The picture of the layer");
    return *image;
}

const QImage& DrawingDataList::createSymbolImage(QByteArrayView bytes, const std::u16string& name) {
    // Decoding comes before the map access, because operator[] would otherwise leave an empty
    // image under the name when decoding throws.
    QImage decoded = decodePicture(bytes, "The symbol image " + valuetext::toUtf8(name));
    QImage& slot = symbolImageList[name];
    slot = std::move(decoded);
    return slot;
}

const QImage* DrawingDataList::getSymbolImage(const std::u16string& name) const {
    const auto found = symbolImageList.find(name);
    return found == symbolImageList.end() ? nullptr : &found->second;
}

void DrawingDataList::setImageTranslation(const Translation& translation) {
    imageTrans.setTranslation(translation);
    TranslationNormal& t = imageTrans;
    // The map area's corners give the picture's edges on the display. The view's corners make a
    // round trip through integer local points, and their result is the origin the shift is
    // measured from.
    const Coordinates g = t.getMapGlobalCoordinates();
    const Coordinates v = t.getViewCoordinates();
    const UTDoublePoint p1 = t.change_GlobalCoordToDisplayPoint(g.L, g.B);
    const UTDoublePoint p2 = t.change_GlobalCoordToDisplayPoint(g.R, g.T);
    const UTDoublePoint q1 = t.change_GlobalCoordToLocalPoint(v.L, v.B);
    const UTDoublePoint q2 = t.change_GlobalCoordToLocalPoint(v.R, v.T);
    const UTDoublePoint r1 = t.change_LocalPointToDisplayPoint(mcutil::toInt(q1.x), mcutil::toInt(q1.y));
    const UTDoublePoint r2 = t.change_LocalPointToDisplayPoint(mcutil::toInt(q2.x), mcutil::toInt(q2.y));
    // The left edge comes from the lower left corner and the top edge from the upper right one, as
    // display y grows downwards. With p1.x = -50, p2.x = 350 and r1.x = 0, the shift is -50 and
    // the width 400.
    imageShift = Point(mcutil::toInt(p1.x - r1.x), mcutil::toInt(p2.y - r2.y));
    imageSize = Dimension(mcutil::toInt(p2.x - p1.x), mcutil::toInt(p1.y - p2.y));
}

void DrawingDataList::setFont(std::u16string_view name, std::u16string_view family, std::u16string_view size) {
    // Sizes are plain decimal integers with an optional sign; a size of
    // zero or less would give no visible text, so it defines no class.
    const std::optional<int32_t> points =
        valuetext::readInt((!size.empty() && size.front() == u'+') ? size.substr(1) : size);
    if (!points || *points <= 0) {
        // Returning here also leaves an earlier class of the same name in force.
        return;
    }
    const bool mincho = family.find(u"明朝") != std::u16string_view::npos;
    const std::u16string key = name.empty() ? std::u16string(u"dialog") : std::u16string(name);
    fontClass.insert_or_assign(key, createMapFont(mincho ? u"Serif" : u"Dialog", *points));
}

const QFont* DrawingDataList::getFont(const std::u16string& name) const {
    // The name is looked up as given. The replacement of an empty name by "dialog" happens only
    // when storing.
    const auto found = fontClass.find(name);
    return found == fontClass.end() ? nullptr : &found->second;
}

void DrawingDataList::reset() {
    // Node pointers handed out earlier dangle from here on, and groups is empty until the new
    // group 0 is added, so no painter may walk the list meanwhile.
    groups.clear();
    symbols.clear();
    groups.push_back(std::make_unique<SVGNode>(SVGNode::TYPE_GROUP));
    // The qualified name calls the base class; a plain reset() would call this method again.
    XMLDocumentHeader::reset();
}

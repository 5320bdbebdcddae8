#include "draw/DrawingManager.h"

#include <span>

#include <QDir>
#include <QFile>

#include "base/MessageHandler.h"
#include "draw/PalmDatabase.h"
#include "draw/ZipPackage.h"
#include "platform/files.h"
#include "render/DatasetData.h"
#include "render/DrawingDataList.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "render/MRLInformation.h"
#include "render/MapFont.h"
#include "render/ProcessList.h"
#include "render/QueryData.h"
#include "render/QueryDataList.h"
#include "render/SVGNode.h"
#include "render/SVGObject.h"
#include "render/XlinkInformation.h"
#include "util/MapException.h"
#include "util/Mutex.h"
#include "util/Numbers.h"
#include "util/ShiftJis.h"

using drawmarkup::Fragment;

const QColor DrawingManager::LINK_COLOR{0, 0, 255};

namespace {

// Object colours carry no transparency, as colours read from markup.
QColor opaque(const QColor& c) {
    return QColor(c.red(), c.green(), c.blue());
}

// Whether a map layer's document placed it on the map: a diagonal transform
// with two areas of some size, or a matrix that can be inverted. A layer
// whose reply built no document (an archive without one) has neither.
bool placesItsLayer(const LayerDataList& layer) {
    if (!layer.procList || !layer.procList->dataset) return false;
    const TranslationCoordinates& t = layer.procList->dataset->TransCoord;
    if (t.TYPE_TRANSLATION == Translation::TYPE_TRANSLATION_MATRIX)
        return t.MatrixParam.a * t.MatrixParam.d - t.MatrixParam.b * t.MatrixParam.c != 0.0;
    const auto sized = [](const Coordinates& c) { return c.L != c.R && c.B != c.T; };
    return sized(t.LocalAreaCoord) && sized(t.GlobalAreaCoord);
}

QByteArray shiftJis(const QString& text) {
    const std::string bytes = mcutil::encodeShiftJis(text.toStdU16String());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A text's style: its outline colour and its size, nothing that the
// builder would take as the text's colour instead.
QString textStyle(const std::optional<QColor>& outline, int size) {
    QString style = drawmarkup::getStyle(outline, std::nullopt, 0);
    if (!style.isEmpty()) style += ';';
    return style + "font-size:" + QString::number(size);
}

// The fragments of a map layer's objects in the database: group 0, in
// order. A linked object stands in a group of its link; anyLink tells
// whether there was one.
std::vector<Fragment> databaseFragments(const LayerDataList& layer, bool thinout, bool& anyLink) {
    std::vector<Fragment> out;
    anyLink = false;
    const SVGNode* group = layer.drawList ? layer.drawList->getGroup(0) : nullptr;
    if (group == nullptr) return out;
    for (const SVGObject* o : group->objectList) {
        const std::optional<QColor> stroke = o->strokeColor;
        const std::optional<QColor> fill = o->fillColor;
        const QString style = drawmarkup::getStyle(stroke, fill, o->LineWidth);
        QString shape;
        switch (o->TYPE) {
            case SVGObject::POLYLINE_FILL:
            case SVGObject::POLYLINE_STROKE:
            case SVGObject::PATH_LINE:
                if (!o->points) continue;
                shape = drawmarkup::polyline(drawmarkup::openPoints(*o->points), style);
                break;
            case SVGObject::TEXT:
                if (thinout && o->Thinout) continue;
                shape = drawmarkup::text(
                    mcutil::toInt(o->x), mcutil::toInt(o->y), textStyle(stroke, o->FontSize),
                    QString::fromStdU16String(o->Text.value_or(std::u16string())));
                break;
            case SVGObject::CIRCLE_FILL:
            case SVGObject::CIRCLE_STROKE:
                shape = drawmarkup::circle(mcutil::toInt(o->x), mcutil::toInt(o->y),
                                           mcutil::toInt(o->r), style);
                break;
            case SVGObject::PATH_CURVE:
                if (!o->points || o->points->npoints != 4) continue;
                shape = drawmarkup::path(*o->points, 0, style);
                break;
            default:
                continue;
        }
        if (const XlinkInformation* link = o->getXlink()) {
            anyLink = true;
            const QString target =
                drawmarkup::escapeLink(QString::fromStdU16String(link->xlinkhref));
            out.push_back({"<g xlink:href=\"" + target + "\" >", std::nullopt});
            out.push_back(
                {(o->TYPE == SVGObject::PATH_LINE ? QString() : QStringLiteral("  ")) + shape,
                 std::nullopt});
            out.push_back({QStringLiteral("</g>"), std::nullopt});
        } else {
            out.push_back({shape, std::nullopt});
        }
    }
    return out;
}

struct UploadTarget {
    ProcessList* processList = nullptr;
    QueryDataList* queryList = nullptr;
    QueryData* part = nullptr;
};

// The last drawing-tools part of the layers (the first of each query
// block); none without one or without addresses. Hold the layer lock.
std::optional<UploadTarget> findUploadTarget(LayerManager& layers) REQUIRES(layers.mutex()) {
    if (!layers.MRL || layers.MRL->getURLList().empty()) return std::nullopt;
    std::optional<UploadTarget> found;
    for (int i = 0; i < layers.size(); ++i) {
        LayerDataList* layer = layers.getLayerDataList(i);
        if (layer == nullptr || !layer->procList) continue;
        for (const auto& block : layer->procList->queryList) {
            for (const auto& part : block->GuiPartsList) {
                if (part->TYPE != QueryData::TYPE_DRAWINGTOOLS) continue;
                found = UploadTarget{layer->procList.get(), block.get(), part.get()};
                break;
            }
        }
    }
    return found;
}

}  // namespace

DrawingManager::DrawingManager(DrawingToolsView* tools, MessageHandler* handler,
                               DrawingCanvas& canvas, LayerManager& layers, bool palmMode)
    : TextFont(createMapFont(u"Dialog", 10)),
      curveControl([&canvas] { return canvas.getBackground(); }),
      m_tools(tools),
      m_handler(handler),
      m_canvas(canvas),
      m_layers(layers),
      m_palmMode(palmMode),
      m_exportFolder(QDir::currentPath()),
      m_clock([] { return std::chrono::system_clock::now(); }) {
    bindUserLayer();
    m_canvas.startUserDrawingMode();
}

DrawingManager::~DrawingManager() {
    drawingList.clear();
    m_canvas.exitUserDrawingMode();
}

LayerDataList& DrawingManager::userLayer() const {
    for (int i = 0; i < m_layers.size(); ++i) {
        LayerDataList* layer = m_layers.getLayerDataList(i);
        if (layer != nullptr && layer->TYPE == LayerManager::TYPE_LAYER_USERDRAWING &&
            layer->procList && layer->drawList)
            return *layer;
    }
    throw mcutil::MapException("The map has no user drawing layer.");
}

void DrawingManager::bindUserLayer() {
    const mcutil::MutexLock held(m_layers.mutex());
    LayerDataList& user = userLayer();
    DatasetData& d = *user.procList->dataset;
    TranslationNormal& trans = user.layerTrans;
    // The first map layer that a document placed lends its transform; a
    // layer that loaded nothing (as yet) would put the drawing nowhere.
    // When none is placed, the first map layer, as before any reply.
    LayerDataList* map = nullptr;
    LayerDataList* placed = nullptr;
    for (int i = 0; i < m_layers.size() && placed == nullptr; ++i) {
        LayerDataList* layer = m_layers.getLayerDataList(i);
        if (layer == nullptr || layer->TYPE == LayerManager::TYPE_LAYER_USERDRAWING) continue;
        if (map == nullptr) map = layer;
        if (placesItsLayer(*layer)) placed = layer;
    }
    if (placed != nullptr) map = placed;
    if (map != nullptr) {
        trans.setTranslation(map->layerTrans);
        if (map->procList) {
            const TranslationCoordinates& m = map->procList->dataset->TransCoord;
            d.TransCoord.TYPE_TRANSLATION = m.TYPE_TRANSLATION;
            if (m.TYPE_TRANSLATION == Translation::TYPE_TRANSLATION_MATRIX) {
                d.TransCoord.MatrixParam = m.MatrixParam;
            } else {
                d.TransCoord.LocalAreaCoord = m.LocalAreaCoord;
                d.TransCoord.GlobalAreaCoord = m.GlobalAreaCoord;
            }
        }
    } else {
        onlyDrawLayer = true;
        const Dimension size = m_canvas.getCanvasSize();
        Coordinates display;
        display.setDisplayCoordinates(size);
        // A made-up geographic area of the canvas: 10 degrees plus a
        // thousandth of a degree per pixel, so the canvas keeps its shape.
        const Coordinates madeUp(10.0 + display.L / 1000.0, 10.0 + display.T / 1000.0,
                                 10.0 + display.R / 1000.0, 10.0 + display.B / 1000.0);
        d.TransCoord.TYPE_TRANSLATION = Translation::TYPE_TRANSLATION_DIAGONAL;
        d.TransCoord.LocalAreaCoord = display;
        d.TransCoord.GlobalAreaCoord = madeUp;
        trans.setType(Translation::TYPE_TRANSLATION_DIAGONAL);
        trans.setDisplaySize(size);
        trans.setCommonCoordinates(display);
        trans.setMapGlobalCoordinates(madeUp);
        trans.setViewCoordinates(madeUp);
        trans.setMapLocalCoordinates(display);
        if (m_layers.MRL) {
            m_layers.MRL->UNIT_TYPE = MRLInformation::UNIT_D;
            m_layers.MRL->UNIT_TYPE_STRING = u"D";
            m_layers.MRL->UNIT_POINT_STRING = u"/WGS84";
        }
        m_layers.commonTrans.setTranslation(trans);
    }
    if (d.Name.empty()) d.Name = u"ユーザードローイングデータ";
    if (d.Comment.empty()) d.Comment = u"ドローデータ";
    GraphicsData& g = d.graphicsData;
    if (g.str_type.empty()) g.str_type = u"svg";
    if (g.Link.empty()) g.Link = u"locator";
    if (g.Href.empty()) g.Href = u"UserDrawing.ovsd";
    m_layers.invalidateFrame();
}

SVGObject& DrawingManager::addObject(LayerDataList& layer) {
    SVGObject& object = layer.drawList->getGroup(0)->addObject();
    object.LineWidth = LineWidth;
    return object;
}

QString DrawingManager::penStyle(bool withFill) const {
    return drawmarkup::getStyle(LineColor, withFill ? FillColor : std::nullopt, LineWidth);
}

void DrawingManager::addAreaObjects(LayerDataList& layer, const Polygon& points) {
    if (FillColor) {
        SVGObject& fill = addObject(layer);
        fill.TYPE = SVGObject::POLYLINE_FILL;
        fill.fillColor = opaque(*FillColor);
        fill.points = points;
    }
    if (LineColor) {
        SVGObject& outline = addObject(layer);
        outline.TYPE = SVGObject::POLYLINE_STROKE;
        outline.strokeColor = opaque(*LineColor);
        outline.points = points;
    }
}

void DrawingManager::setPathLineData(Polygon& polygon) {
    const mcutil::MutexLock held(m_layers.mutex());
    LayerDataList& user = userLayer();
    user.layerTrans.getLocalPoints(polygon);
    // An open line is never filled: its markup carries no fill, so that it
    // reads back as drawn.
    drawingList.push_back(
        {drawmarkup::polyline(drawmarkup::openPoints(polygon), penStyle(false)), std::nullopt});
    if (LineColor) {
        SVGObject& line = addObject(user);
        line.TYPE = SVGObject::PATH_LINE;
        line.strokeColor = opaque(*LineColor);
        line.points = polygon;
    }
    m_layers.invalidateFrame();
}

void DrawingManager::setPolygonData(Polygon& polygon) { addClosedShape(polygon, false); }

void DrawingManager::setRectData(Polygon& polygon) { addClosedShape(polygon, true); }

void DrawingManager::addClosedShape(Polygon& polygon, bool ring) {
    const mcutil::MutexLock held(m_layers.mutex());
    LayerDataList& user = userLayer();
    user.layerTrans.getLocalPoints(polygon);
    const QString points = ring ? drawmarkup::ringPoints(polygon) : drawmarkup::openPoints(polygon);
    drawingList.push_back({drawmarkup::polyline(points, penStyle(true)), std::nullopt});
    addAreaObjects(user, polygon);
    m_layers.invalidateFrame();
}

void DrawingManager::setCircleData(int cx, int cy, int radius) {
    const mcutil::MutexLock held(m_layers.mutex());
    LayerDataList& user = userLayer();
    const Point c = user.layerTrans.change_DisplayPointToLocalPoint(cx, cy);
    drawingList.push_back({drawmarkup::circle(c.x, c.y, radius, penStyle(true)), std::nullopt});
    const auto place = [&](SVGObject& o) {
        o.x = c.x;
        o.y = c.y;
        o.r = radius;  // in canvas pixels, as the painter draws it
    };
    if (FillColor) {
        SVGObject& fill = addObject(user);
        fill.TYPE = SVGObject::CIRCLE_FILL;
        fill.fillColor = opaque(*FillColor);
        place(fill);
    }
    if (LineColor) {
        SVGObject& outline = addObject(user);
        outline.TYPE = SVGObject::CIRCLE_STROKE;
        outline.strokeColor = opaque(*LineColor);
        place(outline);
    }
    m_layers.invalidateFrame();
}

void DrawingManager::setTextData(const QString& text, int x, int y) {
    const mcutil::MutexLock held(m_layers.mutex());
    LayerDataList& user = userLayer();
    const Point p = user.layerTrans.change_DisplayPointToLocalPoint(x, y);
    drawingList.push_back(
        {drawmarkup::text(p.x, p.y, textStyle(LineColor, TextSize), text), std::nullopt});
    SVGObject& o = addObject(user);
    o.TYPE = SVGObject::TEXT;
    o.strokeColor = opaque(LineColor.value_or(QColor(Qt::black)));
    o.x = p.x;
    o.y = p.y;
    o.Text = SharedText(text.toStdU16String());
    o.setFontSize(TextSize);
    o.font = TextFont;
    m_layers.invalidateFrame();
}

void DrawingManager::setHyperLinkData(Polygon& polygon, const QString& address) {
    const mcutil::MutexLock held(m_layers.mutex());
    LayerDataList& user = userLayer();
    user.layerTrans.getLocalPoints(polygon);
    XlinkInformation& link = user.drawList->addXlink();
    link.TYPE = XlinkInformation::TYPE_XLINK_SINGLE;
    link.xlinkhref = address.trimmed().toStdU16String();
    link.LocalPolygon = polygon;
    // The builder builds no link area without a shape: the area is written
    // as its outline, in a group that carries the link.
    drawingList.push_back({drawmarkup::polyline(drawmarkup::openPoints(polygon),
                                                drawmarkup::getStyle(LINK_COLOR, std::nullopt, 1)),
                           drawmarkup::escapeLink(address)});
    SVGObject& outline = addObject(user);
    outline.TYPE = SVGObject::POLYLINE_STROKE;
    outline.strokeColor = LINK_COLOR;
    outline.LineWidth = 1;
    outline.points = polygon;
    outline.setXlink(&link);
    m_layers.invalidateFrame();
}

void DrawingManager::setCurveData(std::vector<ControlPoint>& points) {
    const mcutil::MutexLock held(m_layers.mutex());
    LayerDataList& user = userLayer();
    for (ControlPoint& p : points) {
        const Point local = user.layerTrans.change_DisplayPointToLocalPoint(p.x, p.y);
        p = ControlPoint(local.x, local.y);
    }
    const QString style = penStyle(false);
    const int n = static_cast<int>(points.size());
    for (int i = 0; i + 3 <= n - 1; i += 3) {
        Polygon segment;
        for (int k = 0; k < 4; ++k)
            segment.addPoint(points[static_cast<std::size_t>(i + k)].x,
                             points[static_cast<std::size_t>(i + k)].y);
        drawingList.push_back({drawmarkup::path(segment, 0, style), std::nullopt});
        SVGObject& curve = addObject(user);
        curve.TYPE = SVGObject::PATH_CURVE;
        // A path is drawn in its style's outline colour, black when it has none.
        curve.strokeColor = opaque(LineColor.value_or(QColor(Qt::black)));
        curve.points = segment;
    }
    m_layers.invalidateFrame();
}

void DrawingManager::commitCurve() {
    // The editor keeps its canvas points until the tool ends: the curve is
    // made from a copy, which the record converts to local points.
    std::vector<ControlPoint> copy = curveControl.getControlPoints();
    setCurveData(copy);
    repaint();
    endDrawingCurve();
}

void DrawingManager::endDrawingCurve() {
    endUserDrawing();
    curveControl.clearPoints();
}

void DrawingManager::endUserDrawing() {
    m_canvas.setDrawingType(TYPE_DRAWING_NONE);
    if (m_tools != nullptr) m_tools->setButtonOrdinaryStatus();
}

void DrawingManager::repaint() {
    if (m_tools != nullptr && !m_palmMode) m_tools->setSaveEnabled(!drawingList.empty());
    m_canvas.repaintMap();
}

QString DrawingManager::description(const QString& indent, const LayerDataList& layer,
                                    const Coordinates& area) const {
    static const MRLInformation none;
    return drawmarkup::saveXML(indent, m_layers.MRL ? *m_layers.MRL : none, layer, area, LS);
}

QString DrawingManager::drawingDocument(const QString& indent, const LayerDataList& user) const {
    return drawmarkup::saveSVG(indent, drawingList, true, user.layerTrans.getDisplaySize(), LS);
}

QByteArray DrawingManager::type2Document() const {
    const mcutil::MutexLock held(m_layers.mutex());
    const LayerDataList& user = userLayer();
    return shiftJis(drawmarkup::declaration(LS) + "<ovsd>" + LS +
                    description(QStringLiteral("  "), user, user.layerTrans.getViewCoordinates()) +
                    LS + drawingDocument(QStringLiteral("  "), user) + "</ovsd>" + LS);
}

QByteArray DrawingManager::type1Package() const {
    std::vector<ZipEntry> entries;
    {
        const mcutil::MutexLock held(m_layers.mutex());
        const LayerDataList& user = userLayer();
        const QString head = drawmarkup::declaration(LS);
        entries.push_back(
            {TYPE1_DESCRIPTION,
             shiftJis(head + description(QString(), user, user.layerTrans.getViewCoordinates()))});
        entries.push_back({DRAWING_FILE, shiftJis(head + drawingDocument(QString(), user))});
    }
    std::string error;
    const std::optional<QByteArray> zip =
        writeZipPackage(entries, std::chrono::system_clock::to_time_t(m_clock()), &error);
    if (!zip) throw mcutil::MapException("Can't make " + std::string(TYPE1_FILE) + ": " + error);
    return *zip;
}

std::vector<QByteArray> DrawingManager::pdbDocuments() const {
    const mcutil::MutexLock held(m_layers.mutex());
    const LayerDataList& user = userLayer();
    const TranslationNormal& trans = user.layerTrans;
    // The handheld shows 160 x 150 pixels of the user's view.
    const Coordinates area =
        trans.getGlobalCoordAtDisplaySize(trans.getViewCoordinates(), Dimension(160, 150));
    const Dimension size = trans.getDisplaySize();
    std::vector<QByteArray> documents;
    for (int k = 0; k < m_layers.size(); ++k) {
        const LayerDataList* layer = m_layers.getLayerDataList(k);
        if (layer == nullptr || !layer->procList) continue;
        bool anyLink = false;
        const std::vector<Fragment> fragments =
            databaseFragments(*layer, m_layers.Thinout, anyLink);
        QString document = k == 0 ? drawmarkup::declaration(LS) : QString();
        document += "<ovsd>" + LS + description(QStringLiteral("  "), *layer, area) + LS +
                    drawmarkup::saveSVG(QStringLiteral("  "), fragments, !anyLink, size, LS) +
                    "</ovsd>" + LS + LS;
        documents.push_back(shiftJis(document));
    }
    return documents;
}

QByteArray DrawingManager::pdbFile(const QString& fileName) const {
    const std::optional<QByteArray> file =
        palmdb::build(palmdb::databaseName(fileName), palmdb::palmTime(m_clock()), pdbDocuments());
    if (!file) throw mcutil::MapException(MESSAGE_PDB_FAILED);
    return *file;
}

void DrawingManager::report(const QString& message) const {
    if (m_handler != nullptr) m_handler->errorMessage(message.toStdString());
}

bool DrawingManager::writeFile(const QString& path, const QByteArray& bytes,
                               const QString& failure) {
    const platform::Status written = platform::replaceFileContents(
        QFile::encodeName(path).toStdString(),
        std::span(reinterpret_cast<const unsigned char*>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size())));
    if (written.ok()) return true;
    report(failure.isEmpty() ? QString::fromStdString(written.message()) : failure);
    return false;
}

bool DrawingManager::saveUserDrawingType1() {
    QByteArray package;
    try {
        package = type1Package();
    } catch (const mcutil::MapException& e) {
        report(QString::fromStdString(e.what()));
        return false;
    }
    return writeFile(QDir(m_exportFolder).filePath(TYPE1_FILE), package, QString());
}

bool DrawingManager::saveUserDrawingType2() {
    QByteArray document;
    try {
        document = type2Document();
    } catch (const mcutil::MapException& e) {
        report(QString::fromStdString(e.what()));
        return false;
    }
    return writeFile(QDir(m_exportFolder).filePath(DRAWING_FILE), document, QString());
}

bool DrawingManager::savePDBFormat(const QString& folder, const QString& fileName) {
    const QString failed = QString::fromUtf8(MESSAGE_PDB_FAILED);
    QByteArray file;
    try {
        file = pdbFile(fileName);
    } catch (const mcutil::MapException&) {
        report(failed);
        return false;
    }
    return writeFile(QDir(folder).filePath(fileName), file, failed);
}

bool DrawingManager::uploadUserDrawingToBBSServer(const LayerNameAsker& askLayerName,
                                                  const UploadSender& send) {
    const QString notFound = QString::fromUtf8(MESSAGE_NO_DRAWINGTOOLS);
    {
        const mcutil::MutexLock held(m_layers.mutex());
        if (!findUploadTarget(m_layers)) {
            report(notFound);
            return false;
        }
    }
    // The dialog runs without the lock; the name does not go into the package.
    if (askLayerName && !askLayerName()) return false;
    QByteArray package;
    try {
        package = type1Package();
    } catch (const mcutil::MapException& e) {
        report(QString::fromStdString(e.what()));
        return false;
    }
    const QString value = base64Encode(package);
    std::optional<UploadTarget> target;
    {
        // The layers may have been replaced while the dialog was open.
        const mcutil::MutexLock held(m_layers.mutex());
        target = findUploadTarget(m_layers);
        if (target) target->part->setValueWithMakeRequest(value.toStdU16String());
    }
    if (!target) {
        report(notFound);
        return false;
    }
    send(*target->processList, *target->queryList);
    return true;
}

QString DrawingManager::base64Encode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<std::array<QString, 3>> DrawingManager::getRGB(const QColor& color) {
    const QRgb argb = color.rgba();
    if (qAlpha(argb) < 16) return std::nullopt;
    return std::array<QString, 3>{QString::number(qRed(argb)), QString::number(qGreen(argb)),
                                  QString::number(qBlue(argb))};
}

bool DrawingManager::canEncodeShiftJis(const QString& text) {
    const std::u16string original = text.toStdU16String();
    return mcutil::decodeShiftJis(mcutil::encodeShiftJis(original)) == original;
}

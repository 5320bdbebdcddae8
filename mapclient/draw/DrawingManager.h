#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include "draw/DrawingCanvas.h"
#include "draw/DrawingCurve.h"
#include "draw/DrawingMarkup.h"
#include "render/ControlPoint.h"
#include "render/LayerManager.h"
#include "trans/Coordinates.h"
#include "trans/Geometry.h"

class LayerDataList;
class MessageHandler;
class ProcessList;
class QueryDataList;
class SVGObject;

// The model behind the drawing tools: the pen, the user drawing on the
// user-drawing layer (the first layer of type 0) as drawing objects and as
// map document markup, and its exports: the Type1 archive, the Type2
// document, the upload package and the Palm OS database.
//
// Used on the event thread. The user layer is looked up under the layer
// manager's lock at every use, so a reset of the layer stack never leaves
// the manager with a released layer; edits of the layer's objects drop the
// manager's kept drag picture. The canvas, the layer manager, the message
// handler and the tools window are borrowed and must outlive the manager.
class DrawingManager {
  public:
    static constexpr int TYPE_DRAWING_NONE = -1;
    static constexpr int TYPE_DRAWING_LINE = 0;
    static constexpr int TYPE_DRAWING_POLYGON = 1;
    static constexpr int TYPE_DRAWING_RECT = 2;
    static constexpr int TYPE_DRAWING_CURVE = 3;
    static constexpr int TYPE_DRAWING_HYPERLINK = 4;
    static constexpr int TYPE_DRAWING_TEXT = 5;
    static constexpr int TYPE_DRAWING_CIRCLE = 6;

    static constexpr int TYPE_FONT_GOTHIC = 0;  // "Dialog"
    static constexpr int TYPE_FONT_MINCHO = 1;  // "Serif"

    // Names of the exported files and archive entries.
    static constexpr const char* TYPE1_FILE = "UserDrawing.ovsa";
    static constexpr const char* TYPE1_DESCRIPTION = "UserDrawing.ovsl";
    static constexpr const char* DRAWING_FILE = "UserDrawing.ovsd";
    // Messages.
    static constexpr const char* MESSAGE_PDB_FAILED = "PDBファイルへの書込みに失敗しました";
    static constexpr const char* MESSAGE_NO_DRAWINGTOOLS = "Drawingtools request not found.";
    // The colour of a link area's outline.
    static const QColor LINK_COLOR;

    // One fragment per finished shape (per segment for curves), in drawing
    // order.
    std::vector<drawmarkup::Fragment> drawingList;
    // Outline and text colour, fill colour; none for no colour.
    std::optional<QColor> LineColor;
    std::optional<QColor> FillColor;
    int LineWidth = 1;
    // Font and size of new texts: a map font (createMapFont), so that a
    // text shows as it reads back.
    QFont TextFont;
    int TextSize = 10;
    int TYPE_FONT = TYPE_FONT_GOTHIC;
    bool TextBold = false;
    bool TextItalic = false;
    // The line end of the export texts.
    QString LS = QStringLiteral("\n");
    // True when the drawing was bound without any map layer.
    bool onlyDrawLayer = false;
    DrawingCurve curveControl;

    // Asks for the layer name before an upload; none when the user cancels.
    using LayerNameAsker = std::function<std::optional<QString>()>;
    // Sends the upload request for the process list and query block found
    // (the main panel's uploadToBBSServer, which starts an upload request
    // on a request thread). Called without the layer lock;
    // the lists belong to a layer of the stack.
    using UploadSender = std::function<void(ProcessList&, QueryDataList&)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Binds the user layer (its transform and document record; without a
    // map layer a made-up geographic area of the canvas), then puts the
    // canvas into user-drawing mode. tools and handler may be none. Throws
    // mcutil::MapException when the stack has no user-drawing layer.
    DrawingManager(DrawingToolsView* tools, MessageHandler* handler, DrawingCanvas& canvas,
                   LayerManager& layers, bool palmMode);
    // Takes the canvas out of user-drawing mode.
    ~DrawingManager();
    DrawingManager(const DrawingManager&) = delete;
    DrawingManager& operator=(const DrawingManager&) = delete;

    // Shape records, with canvas points; polygons and control points are
    // converted to the user layer's local points in place. Each appends
    // its fragments and adds its objects to group 0 of the user layer. A
    // filled shape gives a fill object and, with a line colour, an outline
    // object after it, as its markup reads back.
    void setPathLineData(Polygon& polygon);
    void setPolygonData(Polygon& polygon);
    void setRectData(Polygon& polygon);
    void setCircleData(int cx, int cy, int radius);
    void setTextData(const QString& text, int x, int y);
    // A link to address over the area polygon: a link of the user drawing
    // and its outline, an object of that link drawn in LINK_COLOR.
    void setHyperLinkData(Polygon& polygon, const QString& address);
    // One path per complete segment (points 3k to 3k + 3).
    void setCurveData(std::vector<ControlPoint>& points);
    // Closing the curve window: a copy of the editor's points becomes the
    // curve, the canvas repaints, the curve tool ends.
    void commitCurve();

    // The export texts and bytes. Throw mcutil::MapException when the user
    // layer is gone or an archive cannot be made.
    // The Type1 archive: the description entry, then the drawing entry.
    QByteArray type1Package() const;
    // The Type2 document, in Shift_JIS.
    QByteArray type2Document() const;
    // The documents of the database, one per layer, in Shift_JIS.
    std::vector<QByteArray> pdbDocuments() const;
    // The whole database file named after fileName; throws with
    // MESSAGE_PDB_FAILED when it would need more than 65535 records.
    QByteArray pdbFile(const QString& fileName) const;

    // The exports. Files are replaced as a whole: on failure the earlier
    // file stays as it was, the message goes to the handler's errorMessage
    // and false is returned. Type1 and Type2 go to the export folder.
    bool saveUserDrawingType1();
    bool saveUserDrawingType2();
    // The database at folder joined with fileName.
    bool savePDBFormat(const QString& folder, const QString& fileName);
    // Uploads the Type1 package with the query of the last drawing-tools
    // part of the layers: asks for the layer name (cancel stops), sets the
    // part's value to the package in Base64 and hands the part's lists to
    // send. Without a part or without addresses the handler gets
    // MESSAGE_NO_DRAWINGTOOLS. False when nothing was sent.
    bool uploadUserDrawingToBBSServer(const LayerNameAsker& askLayerName, const UploadSender& send);

    // The standard alphabet with padding, on one line.
    static QString base64Encode(const QByteArray& bytes);
    // The three decimal texts of the colour's red, green and blue; none
    // when its alpha is below 16.
    static std::optional<std::array<QString, 3>> getRGB(const QColor& color);
    // Whether every character of text has a Shift_JIS form that reads back
    // as the same character (the text dialog refuses other texts).
    static bool canEncodeShiftJis(const QString& text);

    // Ends the curve tool: the tool ends and the editor's points are gone.
    void endDrawingCurve();
    // The canvas's tool code becomes none, the tools window shows its
    // ordinary buttons.
    void endUserDrawing();
    // Save is enabled exactly while the drawing has shapes (not in palm
    // mode); then the canvas repaints. Call without the layer lock.
    void repaint();

    QColor getBackground() const { return m_canvas.getBackground(); }
    QColor getForeground() const { return m_canvas.getForeground(); }
    Dimension getSize() const { return m_canvas.getCanvasSize(); }
    bool isPalmMode() const { return m_palmMode; }

    // Where Type1 and Type2 are written; the current folder at first.
    void setExportFolder(const QString& folder) { m_exportFolder = folder; }
    const QString& getExportFolder() const { return m_exportFolder; }
    // The wall clock of the database dates and archive entry times.
    void setClock(Clock clock) { m_clock = std::move(clock); }

  private:
    // The user layer; hold the layer lock. Throws mcutil::MapException
    // when there is none.
    LayerDataList& userLayer() const REQUIRES(m_layers.mutex());
    void bindUserLayer();
    // A polygon or rectangle from canvas points: its markup (the points as
    // given, or closed as a ring when ring) and its layer objects.
    void addClosedShape(Polygon& polygon, bool ring);
    // Appends the fill and outline objects of a closed shape.
    void addAreaObjects(LayerDataList& layer, const Polygon& points);
    SVGObject& addObject(LayerDataList& layer);
    QString penStyle(bool withFill) const;
    QString description(const QString& indent, const LayerDataList& layer,
                        const Coordinates& area) const REQUIRES(m_layers.mutex());
    QString drawingDocument(const QString& indent, const LayerDataList& user) const;
    bool writeFile(const QString& path, const QByteArray& bytes, const QString& failure);
    void report(const QString& message) const;

    DrawingToolsView* m_tools;
    MessageHandler* m_handler;
    DrawingCanvas& m_canvas;
    LayerManager& m_layers;
    bool m_palmMode;
    QString m_exportFolder;
    Clock m_clock;
};

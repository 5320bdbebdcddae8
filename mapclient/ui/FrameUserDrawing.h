#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "draw/DrawingCanvas.h"
#include "ui/DrawingFunctions.h"

class DrawingManager;
class FrameCurveControl;
class MapPanel;
class PanelDrawing;
class QComboBox;
class QLabel;
class QToolButton;
class ResourceBundle;
class SwatchPanel;

// The drawing-tools window: the tool bar of the seven drawing tools, Cancel
// and Save, the pen panel (line width, line and fill colour, font) and a
// status line that names the button under the pointer. It owns the drawing
// manager of the user drawing and the tools it installs in the canvas.
//
// Closing the window (its close box, or a database saved) ends the tool at
// work and asks the panel to close it (closeDialogUserDrawing); the panel
// then disposes of it with deleteLater. Destruction takes the canvas out of
// user-drawing mode. GUI thread only.
class FrameUserDrawing : public QWidget, public DrawingToolsView {
  public:
    enum ButtonIndex {
        BT_CANCEL, BT_LINE, BT_POLYGON, BT_RECT, BT_CIRCLE, BT_CURVE,
        BT_TEXT, BT_HYPERLINK, BT_EDIT, BT_DELETE, BT_SAVE, BT_PREVIEW, BUTTON_COUNT
    };

    // The panel, its canvas and layer manager are borrowed and outlive the
    // window; openedFrom (the request list window or the map window) is
    // where the window stands beside and owns the database file dialog.
    // Throws mcutil::MapException when the layers have no user-drawing
    // layer.
    FrameUserDrawing(MapPanel& panel, QWidget* openedFrom, bool palmMode,
                     std::shared_ptr<const ResourceBundle> resources, QWidget* parent = nullptr);
    ~FrameUserDrawing() override;

    // DrawingToolsView.
    void setSaveEnabled(bool enabled) override;
    void setButtonOrdinaryStatus() override;

    // The font of the manager's TYPE_FONT, bold, italic and size becomes
    // its text font; the pen panel shows it in the line colour.
    void setTextFont();

    // Asks for the database file to save (owner: the window the tools were
    // opened from); an empty text for none. The save-file dialog "Save PDB
    // File" unless replaced.
    using FileAsker = std::function<QString(QWidget* owner)>;
    void setPdbFileAsker(FileAsker ask) { m_askPdbFile = std::move(ask); }

    DrawingManager& getDrawingManager() { return *drawingManager; }
    DrawingFunctions& getDrawFunctions() { return m_functions; }
    QToolButton* button(ButtonIndex i) const { return m_buttons[static_cast<std::size_t>(i)]; }
    QComboBox* getLineWidthChoice() const { return chcLineWidth; }
    SwatchPanel* getLineColorPanel() const { return panelLineColor; }
    SwatchPanel* getFillColorPanel() const { return panelFillColor; }
    SwatchPanel* getFontPanel() const { return panelFont; }
    QLabel* getStatusLine() const { return m_status; }
    FrameCurveControl* getCurveWindow() const { return m_curveWindow; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void startTool(ButtonIndex pressed, int tool);
    void startDrawingCurve();
    void cancel();
    void chooseLineColor();
    void chooseFillColor();
    void chooseFont();
    void save();
    void exportPdb();
    void showPen();

    MapPanel& m_panel;
    QWidget* m_openedFrom;
    PanelDrawing& m_canvas;
    bool m_palmMode;
    std::shared_ptr<const ResourceBundle> m_resources;
    std::unique_ptr<DrawingManager> drawingManager;
    DrawingFunctions m_functions;
    std::array<QToolButton*, BUTTON_COUNT> m_buttons{};
    QComboBox* chcLineWidth = nullptr;
    SwatchPanel* panelLineColor = nullptr;
    SwatchPanel* panelFillColor = nullptr;
    SwatchPanel* panelFont = nullptr;
    QLabel* m_status = nullptr;
    QPointer<FrameCurveControl> m_curveWindow;
    FileAsker m_askPdbFile;
    bool m_placed = false;
};

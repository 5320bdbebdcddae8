#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "app/RequestPanel.h"
#include "base/ButtonClickHandler.h"
#include "base/DialogControlHandler.h"
#include "base/MessageHandler.h"
#include "base/ToolTipHandler.h"
#include "render/LayerParentWindow.h"
#include "ui/CanvasHost.h"
#include "ui/MapPanel.h"

class ButtonCaption;
class CanvasResizeChecker;
class DialogInfo;
class FrameMap;
class ImageButton;
class PanelDrawing;
class PanelRect;
class PanelScale;
class PanelStatus;
class PanelToolbar;
class ProgressBar;
class RequestControl;
class ResourceBundle;

// The main map panel: toolbar, map canvas and status bar (progress, status
// line, scale). It owns the layer manager, the URL manager with the history,
// the request counter with every request thread, and the resize checker;
// turns toolbar commands and canvas gestures into request threads; and
// takes the reports of those threads, of the canvas and of the windows.
//
// Threads: the panel and every widget belong to the GUI thread. The
// MessageHandler and DialogControlHandler operations and setScale may be
// called from any thread; off the GUI thread each is queued to it in the
// order of the calls (confirmMessage then waits for the answer). Request
// threads call none of them with the layer lock held. Every other operation
// is for the GUI thread.
//
// Counting: each layer request reports progressStart and progressEnd through
// the request counter, which also holds a count for every action while it
// starts its layers; "Process finished." and the exec chain follow only
// when the counter comes back to zero, so overlapping actions never finish
// early, and a stopped action finishes nothing.
//
// Uses the start-up values of Main: the preference store (Main::prefer,
// required), the bundle (Main::Resources, the locale's when none), the
// embedded flag and the host page.
class PanelOrvessa : public QWidget,
                     public MessageHandler,
                     public DialogControlHandler,
                     public ButtonClickHandler,
                     public ToolTipHandler,
                     public RequestPanel,
                     public CanvasHost,
                     public MapPanel {
  public:
    enum Button {
        BACK,
        FORWARD,
        ZOOM_IN,
        ZOOM_OUT,
        ZOOM_AREA,
        CENTERING,
        MOVE,
        CANCEL,
        STOP_REQUEST,
        RELOAD,
        MRL,
        INFORMATION,
        PREFERENCES,
        POSITION,
        HELP,
        EXIT,
        CONNECT,
        ABOUT,
        DRAWING_TOOLS,
        SAVE,
        BUTTON_COUNT
    };
    // How long Exit waits for the request threads to end.
    static constexpr int EXIT_WAIT_MS = 5000;

    explicit PanelOrvessa(bool palmMode, QWidget* parent = nullptr);
    ~PanelOrvessa() override;

    // Attaches the panel to its window: icons and tool tips, preferences,
    // canvas, layer and URL managers, resize checker, the not-connected
    // buttons and the history buttons.
    void setParent(FrameMap* frame);
    using QWidget::setParent;

    ImageButton* button(Button b) const { return m_buttons[b]; }
    // The toolbar command of a button (what its click does).
    void runButton(Button b);

    // Requests. A new connection to the request list at location: an
    // address, or a file (a path or a file: URL).
    void newConnection(const QString& location);
    // The address the connection opens: a path becomes a file: URL of the
    // absolute path, so that blanks, "#" and "%" in names survive.
    static QString requestListAddress(const QString& location);
    void connectFromMRLInformation();
    void requestQuery(const ProcessList& processList, const QueryDataList& queryList) override;
    void requestParam(const ProcessList& processList, const QueryDataList& paramList) override;
    void uploadToBBSServer(const ProcessList& processList, const QueryDataList& queryList) override;

    // CanvasHost.
    bool getConnectStatus() const override { return m_connected; }
    void connectHyperLink(const XlinkInformation& link) override;
    void zoomViewArea(const Coordinates& pixels) override;
    void zoomArea(int oldSize, int newSize) override;
    void scrollViewArea(const Point& offset) override;
    void showPosition(const UTDoublePoint& position) override;
    void setQueryPosition(PanelPosition* field, const UTDoublePoint& position) override;
    void setPanelCursor(Qt::CursorShape shape) override;
    void runCommand(Command command) override;
    bool isProcessing() const override { return m_processing; }
    void openRequestList(const QString& location) override;

    // MessageHandler.
    void alertMessage(const std::string& text) override;
    int confirmMessage(const std::string& text) override;
    void connectFailure() override;
    void connectSuccess() override;
    void debugMessage(const std::string& text) override;
    void errorMessage(const std::string& text) override;
    void processForward() override;
    void progressEnd() override;
    void progressInitializer() override;
    void progressStart() override;
    void queryFinished(int layerIndex) override;
    void statusMessage(const std::string& text) override;
    // History buttons (both handlers).
    void updateURLManager() override;

    // DialogControlHandler.
    void closeDialogMRL() override;
    void openDialogMRL() override;
    void setLayerManager(LayerManager*) override {}
    void updateDialogMRL(LayerManager* layerManager) override;
    void updateDialogParam(LayerManager* layerManager) override;
    void updateDialogQuery(LayerManager* layerManager) override;

    // ButtonClickHandler: the toolbar's buttons.
    void OnClicked(QMouseEvent* event) override;
    // ToolTipHandler.
    bool isShowCaption() override;
    void showButtonCaption(const std::string& text, const QPoint& point) override;

    // RequestPanel.
    LayerManager& layerManager() override { return *m_manager; }
    URLManager& urlManager() override { return *m_urls; }
    MessageHandler& messageHandler() override { return *this; }
    RequestCounter& requestCounter() override { return *m_counter; }
    bool useProxy() const override;
    void forceRepaintMap() override;

    // MapPanel.
    LayerManager& getLayerManager() override { return *m_manager; }
    PanelDrawing& getPanelDrawing() override { return *m_canvas; }
    DialogControlHandler& dialogControl() override { return *this; }
    const QImage& getToolbarImage() const override { return m_toolbarImage; }
    QWidget* window() override { return QWidget::window(); }
    bool isPalmMode() const override { return m_palm; }
    // The mode the drawing tools open in: Palm mode, or set by the Drawing
    // Tools command.
    bool isDrawingPalmMode() const { return m_palm || m_drawingPalm; }
    void openPositionDialog() override;
    void closePositionDialog() override;
    FramePosition* getPositionDialog() override;
    void openDialogUserDrawing(QWidget* openedFrom) override;
    void closeDialogUserDrawing() override;

    void closeDialogInformation();
    // The canvas size in pixels.
    Dimension getMapCanvasSize() const;
    URLManager& getURLManager() { return *m_urls; }

    // Cursors of the window and the canvas; the wait cursor sets processing,
    // the default one clears it.
    void setCrossHairCursor();
    void setHandCursor();
    void setSpinCursor();
    void setDefaultCursor();

    // Stop Request: the newest action's requests are stopped; the progress
    // display is reset without "Process finished." and without an exec run.
    void stopRequest();
    // Exit: stops and joins every request thread (at most EXIT_WAIT_MS),
    // closes the windows, ends the resize checker, then onExit runs (the
    // program ends with 0).
    void exitCommand();
    std::function<void()> onExit;
    // Runs after "Process finished." has been shown.
    std::function<void()> onFinished;

    // The picture on the canvas's screen, as a PNG file; false when it
    // could not be written.
    bool saveCanvasImage(const QString& path) const;

    // The old and new size of Zoom In and Zoom Out: half the canvas width,
    // and that times the threshold, cut to an integer.
    static std::pair<int, int> zoomSizes(int canvasWidth, double threshold);

    // The file name a save of the drawing uses: trimmed, ".PDB" appended
    // unless it ends so in any case.
    static QString pdbFileName(const QString& name);

    // The windows of the map client that the panel opens: each maker
    // returns the new window (the panel keeps a guarded pointer and shows
    // it); the others pass a refresh on. Called on the GUI thread; a maker
    // that is not set leaves its command without a window. By default the
    // request list window FrameMRL, the preference dialog DialogPreference,
    // the position window FramePosition and the drawing tools
    // FrameUserDrawing.
    struct Windows {
        // The request list window (MRL command, openDialogMRL).
        std::function<QWidget*(PanelOrvessa& panel)> makeMRLWindow;
        // Passes updateDialogMRL (what 0), updateDialogParam (1) and
        // updateDialogQuery (2) on to the open request list window; with
        // what -1 the window only gets the layer manager again.
        std::function<void(QWidget& window, int what, LayerManager* manager)> refreshMRLWindow;
        // The modal preference dialog (Preferences command).
        std::function<void(PanelOrvessa& panel, QWidget* parent, LayerManager& manager)>
            runPreferenceDialog;
        // The position window (Position command) and what it shows.
        std::function<QWidget*(PanelOrvessa& panel)> makePositionWindow;
        std::function<FramePosition*(QWidget& window)> asFramePosition;
        std::function<void(QWidget& window, const UTDoublePoint& position)> showPosition;
        // Writes a position read from the canvas into a query's field.
        std::function<void(PanelPosition* field, const UTDoublePoint& position)> setQueryPosition;
        // The drawing-tools window (the Drawing Tools command and the
        // request list window); FrameUserDrawing in the panel's drawing
        // mode (isDrawingPalmMode) unless replaced.
        std::function<QWidget*(PanelOrvessa& panel, QWidget* openedFrom)> makeUserDrawingWindow;
    } windows;

    // Questions the commands ask, replaceable (tests). Each is called on the
    // GUI thread.
    // Shows a message dialog and returns its result code; the default is
    // the modal DialogMessage.
    std::function<int(int type, const QString& title, const QString& text)> showMessage;
    // The request list to connect to, asked by Connect (DialogSelectMRL by
    // default): none when the user did not choose Connect, an empty text
    // when no file was chosen.
    std::function<std::optional<QString>(QWidget* parent)> chooseRequestList;
    // The save-file question of Save: an empty name when none was given.
    std::function<QString(QWidget* parent, const QString& title)> askSaveFile;

    // Panel state, for the status and the tests.
    int getProcessCount() const { return m_processCount; }
    int getQueryIndex() const { return m_queryIndex; }
    int getReceiveCount() const { return m_receiveCount; }
    // The newest action, which Stop stops; none after Stop.
    const RequestControl* newestRequest() const { return m_newest.get(); }
    PanelStatus* statusLine() const { return m_status; }
    ProgressBar* progressBar() const { return m_progress; }
    PanelScale* scaleBar() const { return m_scale; }
    PanelToolbar* toolbar() const { return m_toolbar; }
    ButtonCaption* caption() const { return m_caption; }
    DialogInfo* informationDialog() const;
    const ResourceBundle& resources() const { return *m_resources; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Runs f now on the GUI thread, else queues it there.
    template <class F>
    void onGui(F&& f);
    // The layer stack's view of the panel: dialog control, scale display,
    // relayout.
    class ParentWindow : public LayerParentWindow {
      public:
        explicit ParentWindow(PanelOrvessa& panel) : m_panel(panel) {}
        DialogControlHandler* getDialogControlHandler() override { return &m_panel; }
        void setScale(const std::string& text) override;
        bool isShowing() const override { return m_panel.isVisible(); }
        void setVisible(bool visible) override;

      private:
        PanelOrvessa& m_panel;
    };
    // What the request counter reports: progress goes to the panel; its
    // own "Process finished." is left out, as the panel writes the bundle's
    // text when the action finishes.
    class CounterReports : public MessageHandler {
      public:
        explicit CounterReports(PanelOrvessa& panel) : m_panel(panel) {}
        void alertMessage(const std::string& t) override { m_panel.alertMessage(t); }
        int confirmMessage(const std::string& t) override { return m_panel.confirmMessage(t); }
        void connectFailure() override { m_panel.connectFailure(); }
        void connectSuccess() override { m_panel.connectSuccess(); }
        void debugMessage(const std::string& t) override { m_panel.debugMessage(t); }
        void errorMessage(const std::string& t) override { m_panel.errorMessage(t); }
        void processForward() override { m_panel.processForward(); }
        void progressEnd() override { m_panel.progressEnd(); }
        void progressInitializer() override { m_panel.progressInitializer(); }
        void progressStart() override { m_panel.progressStart(); }
        void queryFinished(int i) override { m_panel.queryFinished(i); }
        void statusMessage(const std::string&) override {}
        void updateURLManager() override { m_panel.updateURLManager(); }

      private:
        PanelOrvessa& m_panel;
    };

    void makeButtons();
    void loadButtonImages();
    void layoutPanel();
    void setButtons(std::initializer_list<Button> buttons, bool enabled);
    void notConnectedState();
    void processingState();
    void workingState();
    // The counter came back to zero: the finish of the actions.
    void actionFinished();
    void startRequest(const std::shared_ptr<RequestControl>& control);
    // Keeps an action for Stop and Exit; the newest is the one Stop ends.
    void keepAction(const std::shared_ptr<RequestControl>& control);
    void zoomCommand(int type, double threshold);
    void connectCommand();
    void informationCommand();
    void savePDBCommand();
    void stopAllAndJoin();
    int showDialog(int type, const char* titleKey, const std::string& text);
    void setCursorBoth(Qt::CursorShape shape);
    QString text(const char* key) const;

    const bool m_palm;
    // Set by the Drawing Tools command: drawings are made in Palm mode.
    bool m_drawingPalm = false;
    bool m_attached = false;
    bool m_connected = false;
    bool m_processing = false;
    int m_processCount = 0;
    int m_queryIndex = -1;
    int m_receiveCount = 0;
    // Stop came after the last progressStart: what finishes then stays
    // silent.
    bool m_stopped = false;
    // Exit has begun: no question is asked any more.
    std::atomic<bool> m_closing{false};

    std::shared_ptr<const ResourceBundle> m_resources;
    std::unique_ptr<LayerManager> m_manager;
    std::unique_ptr<URLManager> m_urls;
    ParentWindow m_parentWindow{*this};
    CounterReports m_reports{*this};
    std::unique_ptr<RequestCounter> m_counter;
    std::unique_ptr<CanvasResizeChecker> m_resize;
    std::shared_ptr<RequestControl> m_newest;
    // Every action made, for Exit; an entry expires when its thread ends.
    std::vector<std::weak_ptr<RequestControl>> m_actions;

    FrameMap* m_frame = nullptr;
    PanelToolbar* m_toolbar;
    PanelDrawing* m_canvas;
    PanelRect* m_canvasFrame = nullptr;
    ButtonCaption* m_caption;
    ProgressBar* m_progress;
    PanelStatus* m_status;
    PanelScale* m_scale;
    std::array<ImageButton*, BUTTON_COUNT> m_buttons{};
    QImage m_toolbarImage;

    // The windows of the panel, none when closed.
    QPointer<QWidget> m_dialogMRL;
    QPointer<QWidget> m_positionDialog;
    QPointer<QWidget> m_userDrawing;
    QPointer<DialogInfo> m_info;
};

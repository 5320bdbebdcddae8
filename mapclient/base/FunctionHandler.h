#pragma once

class PanelPosition;

// The mouse modes of the map canvas, and the codes of the mode it is in.
class FunctionHandler {
public:
    static constexpr int FUNCTION_IDLING = -1;
    static constexpr int FUNCTION_HYPERLINK = 0;
    static constexpr int FUNCTION_ZOOMAREA = 1;
    static constexpr int FUNCTION_CENTERING = 2;
    static constexpr int FUNCTION_MOVE = 3;
    static constexpr int FUNCTION_USERDRAWING_IDLING = 4;
    static constexpr int FUNCTION_USERDRAWING = 5;
    static constexpr int FUNCTION_READ_POSITION = 6;
    static constexpr int FUNCTION_SET_QUERY_POSITION = 7;

    virtual ~FunctionHandler();

    virtual void executeCenteringMap() = 0;
    virtual void executeMoveMap() = 0;
    virtual void executeZoomArea() = 0;
    // The next click on the canvas fills `position`, which must outlive the mode.
    virtual void startSetQueryPosition(PanelPosition* position) = 0;
};

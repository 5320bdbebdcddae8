#pragma once

class QMouseEvent;

// Receives the clicks of image buttons. Also holds the dialog-type and
// dialog-result codes shared by the message dialogs.
class ButtonClickHandler {
public:
    // Kinds of message dialog.
    static constexpr int DLG_ALERT = 0;
    static constexpr int DLG_YESNO = 1;
    static constexpr int DLG_OKCANCEL = 2;

    // Button a modal message dialog was closed with.
    static constexpr int MODAL_OK = 0;
    static constexpr int MODAL_CANCEL = 1;
    static constexpr int MODAL_YES = 2;
    static constexpr int MODAL_NO = 3;

    virtual ~ButtonClickHandler();

    // Called on the event thread with the mouse event of the click.
    virtual void OnClicked(QMouseEvent* event) = 0;
};

#pragma once

#include <string>

// What request threads and the document parse step report to the main map
// panel: messages, progress, connection state. Texts are UTF-8. Calls may come
// from any thread; the implementation carries them over to the event thread.
class MessageHandler {
public:
    virtual ~MessageHandler();

    virtual void alertMessage(const std::string& text) = 0;
    // Shows a question and returns the code of the button pressed
    // (ButtonClickHandler::MODAL_OK, MODAL_CANCEL, MODAL_YES or MODAL_NO).
    virtual int confirmMessage(const std::string& text) = 0;
    virtual void connectFailure() = 0;
    virtual void connectSuccess() = 0;
    virtual void debugMessage(const std::string& text) = 0;
    virtual void errorMessage(const std::string& text) = 0;
    virtual void processForward() = 0;
    virtual void progressEnd() = 0;
    virtual void progressInitializer() = 0;
    virtual void progressStart() = 0;
    virtual void queryFinished(int layerIndex) = 0;
    virtual void statusMessage(const std::string& text) = 0;
    virtual void updateURLManager() = 0;
};

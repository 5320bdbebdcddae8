#pragma once

#include "util/Console.h"

class LayerManager;
class MessageHandler;
class RequestCounter;
class URLManager;

// What the request threads need of the main map panel. Every call may come
// from any request thread.
class RequestPanel {
public:
    virtual ~RequestPanel();

    virtual LayerManager& layerManager() = 0;
    virtual URLManager& urlManager() = 0;
    // Reports of the request threads. The panel carries each call over to
    // the event thread (queued, in order); none is made with the layer lock
    // held.
    virtual MessageHandler& messageHandler() = 0;
    // The running requests of every action.
    virtual RequestCounter& requestCounter() = 0;
    // The preference UseProxy, read when an action is made.
    virtual bool useProxy() const = 0;
    // Repaints the canvas now with the data the layers hold, so that a view
    // change shows them in the new view before any reply arrives.
    virtual void forceRepaintMap() = 0;
    // Where the requests' console lines go.
    virtual mcutil::Console console() const { return {}; }
};

#pragma once

#include <string>

#include "app/ConnectionControl.h"
#include "util/Console.h"

class LayerManager;
class MessageHandler;
class ProcessList;
class QueryDataList;
class URLManager;

// Sends the user drawing's upload on the calling thread: the query block's
// request string for the target layer's view is posted, as the body lines
// of ConnectionControl::getConnection, to that layer's address. The target
// layer is the first layer whose process list is the one given; without
// one, or when its address is gone, nothing is sent. The reply is not read.
class DrawingUploader {
  public:
    // layers and urls are borrowed and outlive this object; message may be
    // none.
    DrawingUploader(LayerManager& layers, const URLManager& urls, bool useProxy,
                    MessageHandler* message = nullptr, mcutil::Console console = {});

    // Fits DrawingManager::UploadSender. Returns whether the post went
    // out and was answered. A failed post goes to the handler's
    // errorMessage as the print URL followed by " not found!    "; a
    // request string that cannot be made (a canvas without area), with
    // its reason.
    bool send(ProcessList& processList, QueryDataList& queryList);

  private:
    LayerManager& m_layers;
    const URLManager& m_urls;
    bool m_useProxy;
    MessageHandler* m_message;
    ConnectionControl m_connection;
};

#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/HttpDocumentSource.h"
#include "app/RequestCounter.h"
#include "base/MessageHandler.h"
#include "trans/Coordinates.h"

class RequestHistory;
class RequestPanel;

// Passes a request thread's reports on to the panel's handler until the
// request is stopped; from then on every call throws RequestStopped instead,
// so that a transfer or a parse reporting progress ends where it stands and
// nothing more reaches the panel.
class StoppableMessages : public MessageHandler {
public:
    StoppableMessages(MessageHandler& target, const std::atomic<bool>& stopped) : m_target(target), m_stopped(stopped) {}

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
    void updateURLManager() override;

private:
    MessageHandler& checked() const;
    MessageHandler& m_target;
    const std::atomic<bool>& m_stopped;
};

// One layer request of an action, on a thread of its own: builds the
// layer's URL, fetches the reply, parses it without the layer lock and
// installs it in one locked step, then recomputes the scale and reports.
// What is installed depends on the request type:
//   1 to 6 (view changes), 7 (query): the drawing is replaced, the process
//     list merged (it keeps its parameter and query blocks when the reply
//     brings none), the view set;
//   0, 8, 9, 11 to 16: both lists replaced, the view set;
//   10 (reload): both lists replaced, the view kept;
//   17 (upload): the request string goes as a POST body, the reply is not
//     read and nothing is installed.
// The previous address is set, and the stored parameter values are applied
// to the new parameter block. A layer whose process list then has exec
// entries is reported (queryFinished), except after type 14, which reports
// connectSuccess once more instead.
//
// The layer is named by its index and the layer generation read when the
// request is made: the result is installed only while the layer manager's
// generation is the same (no reset, removal or reordering came between);
// otherwise it is dropped and the progress step still ends.
//
// Stop (stopRequest, from any thread) sets an atomic flag that the transfer
// and the parse both check; a stopped request makes no further call to the
// panel, installs nothing and gives its count back silently.
class RequestProcess : public std::enable_shared_from_this<RequestProcess> {
public:
    // Values as RequestControl's request types.
    RequestProcess(RequestPanel& panel, int type, int index, uint64_t generation, const Coordinates& view,
                   std::shared_ptr<RequestHistory> history);

    // The form of the request string to show (a query's, with password
    // values masked); by default the request string itself.
    void setShownRequest(std::u16string shown) { m_shownRequest = std::move(shown); }
    // Called once when the request has ended, whichever way (also when it
    // never ran); from the request's thread or the caller's.
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

    // Counts the request (progressStart) and runs it on a thread of the
    // panel's counter.
    void start();
    void stopRequest();
    bool isStopped() const { return m_stopped.load(); }

    // The text after the last "/" of path; none without one.
    static std::optional<std::u16string> getName(const std::u16string& path);

private:
    void run(RequestCounter::Token token);
    void ended();
    // Reads the layer and fetches, parses and installs; false when the
    // result was dropped.
    bool request();

    RequestPanel& m_panel;
    int m_type;
    int m_index;
    uint64_t m_generation;
    Coordinates m_view;
    std::shared_ptr<RequestHistory> m_history;
    bool m_useProxy;
    std::atomic<bool> m_stopped{false};
    StoppableMessages m_message;
    HttpDocumentSource m_source;
    std::optional<std::u16string> m_shownRequest;
    std::function<void()> m_onEnd;
    std::u16string m_serverMessage;
    bool m_hasExec = false;
};

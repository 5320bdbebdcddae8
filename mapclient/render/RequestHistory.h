#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "render/MRLInformation.h"
#include "trans/Coordinates.h"

// One entry of the request history: the MRL as it was when the request was
// made, the view and request string of the request, and per URL entry of
// that MRL the parameter string sent with it.
//
// Shared by the request thread that made it, its layer requests (each
// writes its own parameter slot) and the event thread that replays it, so
// the mutable fields sit behind the entry's own mutex; MRL never changes
// after construction. Entries are held by std::shared_ptr (see URLManager).
class RequestHistory {
  public:
    // Copies mrl (by MRLInformation's copy rules); the view has all edges 0
    // and there is one empty parameter slot per URL entry of the copy.
    explicit RequestHistory(const MRLInformation& mrl);
    RequestHistory(const RequestHistory&) = delete;
    RequestHistory& operator=(const RequestHistory&) = delete;

    const MRLInformation MRL;

    // Copies the four edges of view.
    void setViewCoordinates(const Coordinates& view);
    Coordinates getViewCoordinates() const;

    void setRequestString(std::u16string text);
    std::u16string getRequestString() const;

    // Stores text in slot index; an index outside the slots is ignored.
    void addParamRequestString(int index, std::u16string text);
    // The text of slot index; empty outside the slots.
    std::u16string getParamRequestString(int index) const;
    // A copy of every slot, in URL-entry order.
    std::vector<std::u16string> getParamStrings() const;
    int getParamCount() const;

  private:
    mutable std::mutex m_mutex;
    Coordinates m_view;                    // GUARDED_BY(m_mutex)
    std::u16string m_requestString;        // GUARDED_BY(m_mutex)
    std::vector<std::u16string> m_params;  // GUARDED_BY(m_mutex)
};

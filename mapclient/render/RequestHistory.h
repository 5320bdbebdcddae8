#pragma once

#include <string>
#include <vector>

#include "render/MRLInformation.h"
#include "trans/Coordinates.h"
#include "util/Mutex.h"
#include "util/ThreadAnnotations.h"

// One entry of the request history: the MRL as it was when the request was
// made, the view and request string of the request, and per URL entry of
// that MRL the parameter string sent with it.
//
// Shared by the request thread that made it, its layer requests (each
// writes its own parameter slot) and the event thread that replays it, so
// the mutable fields sit behind the entry's own mutex, which is held for
// nothing but copying them (so an entry may be used under the layer lock).
// MRL never changes after construction. Entries are held by std::shared_ptr
// (see URLManager).
class RequestHistory {
  public:
    // Copies mrl (by MRLInformation's copy rules); the view has all edges 0
    // and there is one empty parameter slot per URL entry of the copy.
    explicit RequestHistory(const MRLInformation& mrl);
    RequestHistory(const RequestHistory&) = delete;
    RequestHistory& operator=(const RequestHistory&) = delete;

    const MRLInformation MRL;

    // Copies the four edges of view.
    void setViewCoordinates(const Coordinates& view) EXCLUDES(m_mutex);
    Coordinates getViewCoordinates() const EXCLUDES(m_mutex);

    void setRequestString(std::u16string text) EXCLUDES(m_mutex);
    std::u16string getRequestString() const EXCLUDES(m_mutex);

    // Stores text in slot index; an index outside the slots is ignored.
    void addParamRequestString(int index, std::u16string text) EXCLUDES(m_mutex);
    // The text of slot index; empty outside the slots.
    std::u16string getParamRequestString(int index) const EXCLUDES(m_mutex);
    // A copy of every slot, in URL-entry order.
    std::vector<std::u16string> getParamStrings() const EXCLUDES(m_mutex);
    int getParamCount() const EXCLUDES(m_mutex);

  private:
    mutable mcutil::Mutex m_mutex;
    Coordinates m_view GUARDED_BY(m_mutex);
    std::u16string m_requestString GUARDED_BY(m_mutex);
    std::vector<std::u16string> m_params GUARDED_BY(m_mutex);
};

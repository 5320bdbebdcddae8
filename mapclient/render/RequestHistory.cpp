/*
 * Stores what belongs to one request behind a mutex that each method takes for a single read or
 * write. The getters return copies, made before the lock is released, so callers never hold a
 * reference into guarded data. The number of parameter slots is fixed at construction.
 */
#include "render/RequestHistory.h"

#include <utility>

// The slots are counted from the member MRL, not the argument; MRL is declared before m_params and
// so is already built.
RequestHistory::RequestHistory(const MRLInformation& mrl)
    : MRL(mrl), m_params(static_cast<size_t>(MRL.size())) {}

void RequestHistory::setViewCoordinates(const Coordinates& view) {
    const mcutil::MutexLock held(m_mutex);
    m_view.setCoordinates(view);
}

Coordinates RequestHistory::getViewCoordinates() const {
    const mcutil::MutexLock held(m_mutex);
    return m_view;
}

void RequestHistory::setRequestString(std::u16string text) {
    const mcutil::MutexLock held(m_mutex);
    m_requestString = std::move(text);
}

std::u16string RequestHistory::getRequestString() const {
    const mcutil::MutexLock held(m_mutex);
    return m_requestString;
}

void RequestHistory::addParamRequestString(int index, std::u16string text) {
    const mcutil::MutexLock held(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_params.size())) {
        return;
    }
    m_params[static_cast<size_t>(index)] = std::move(text);
}

std::u16string RequestHistory::getParamRequestString(int index) const {
    const mcutil::MutexLock held(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_params.size())) {
        return {};
    }
    return m_params[static_cast<size_t>(index)];
}

// One lock covers the whole copy, so the slots belong to the same moment; reading them one by one
// could mix in writes made between the calls.
std::vector<std::u16string> RequestHistory::getParamStrings() const {
    const mcutil::MutexLock held(m_mutex);
    return m_params;
}

int RequestHistory::getParamCount() const {
    const mcutil::MutexLock held(m_mutex);
    return static_cast<int>(m_params.size());
}

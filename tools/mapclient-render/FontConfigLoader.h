#pragma once

#include <mutex>
#include <thread>

namespace maprender {

// Loads the system's font configuration on a thread of its own while the
// program starts, so that it is ready when Qt's font database first needs
// it. Where Qt reads no such configuration, nothing is done. wait() must
// return before any font is used; any thread may call it, and the
// destructor waits too.
class FontConfigLoader {
public:
    FontConfigLoader();
    ~FontConfigLoader();
    FontConfigLoader(const FontConfigLoader&) = delete;
    FontConfigLoader& operator=(const FontConfigLoader&) = delete;

    void wait();

private:
    std::thread m_thread;
    std::once_flag m_joined;
};

}  // namespace maprender

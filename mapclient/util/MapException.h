#pragma once

#include <stdexcept>
#include <string>

namespace mcutil {

// The one error type of the map client. what() is the message text that the
// thread running an action shows in its error dialog; an empty text is shown
// as "Error!!" by that dialog, not here.
class MapException : public std::runtime_error {
public:
    explicit MapException(const std::string& message) : std::runtime_error(message) {}
    explicit MapException(const char* message) : std::runtime_error(message) {}
};

}  // namespace mcutil

#pragma once

#include <string>
#include <utility>

namespace platform {

// Outcome of an operating-system call: success, or a failure with a text that
// says what went wrong (already worded for a user, without a trailing newline).
class Status {
public:
    static Status Ok() { return Status(); }
    static Status Error(std::string message) { return Status(std::move(message), false); }

    bool ok() const { return m_ok; }
    const std::string& message() const { return m_message; }

private:
    Status() = default;
    Status(std::string message, bool ok) : m_ok(ok), m_message(std::move(message)) {}

    bool m_ok = true;
    std::string m_message;
};

}  // namespace platform

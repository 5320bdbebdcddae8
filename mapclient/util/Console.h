#pragma once

#include <functional>
#include <iosfwd>
#include <string_view>

namespace mcutil {

// Where the map client writes its console lines: the values a request list
// sets, the builder's malformed numbers, timing lines and other
// diagnostics. Each call is one line, given without its line end. By
// default the lines go to standard output; a program may send them
// elsewhere (mapclient-render: standard error) or nowhere. Copies write
// where the original writes.
class Console {
public:
    // Standard output, one line at a time, flushed.
    Console();
    explicit Console(std::function<void(std::string_view)> write);
    // Each line and a line end to out, which must outlive every copy.
    static Console to(std::ostream& out);
    // Writes nothing.
    static Console none();

    void line(std::string_view text) const;

private:
    std::function<void(std::string_view)> m_write;
};

}  // namespace mcutil

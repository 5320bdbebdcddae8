#include "util/Console.h"

#include <iostream>
#include <string>
#include <utility>

namespace mcutil {
namespace {

// The line and its end in one write, so that lines of several threads do
// not interleave.
void writeLine(std::ostream& out, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    out << line;
}

}  // namespace

Console::Console()
    : m_write([](std::string_view text) {
          writeLine(std::cout, text);
          std::cout.flush();
      }) {}

Console::Console(std::function<void(std::string_view)> write) : m_write(std::move(write)) {}

Console Console::to(std::ostream& out) {
    return Console([&out](std::string_view text) { writeLine(out, text); });
}

Console Console::none() {
    return Console([](std::string_view) {});
}

void Console::line(std::string_view text) const { m_write(text); }

}  // namespace mcutil

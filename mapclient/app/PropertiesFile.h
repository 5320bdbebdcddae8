#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The properties text format of "preference.ini": key=value lines (a key may
// also end at ":" or at blanks), "#" and "!" comment lines, backslash escapes
// (\t \n \r \f, \uXXXX, any other character stands for itself) and a
// backslash at the end of a line continuing the value on the next one.
// Texts here are UTF-8.
namespace PropertiesFile {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The pairs of `bytes` in file order; a repeated key keeps its last value.
// Bytes that are valid UTF-8 are read as UTF-8, any other file as ISO 8859-1.
// Nothing when the file is malformed (a broken \u escape).
std::optional<Entries> parse(std::string_view bytes);

// The file text: each comment as a "#" line, then one key=value line per
// entry, every character outside printable ASCII written as \uXXXX, so the
// result is pure ASCII.
std::string write(const std::vector<std::string>& comments, const Entries& entries);

}  // namespace PropertiesFile

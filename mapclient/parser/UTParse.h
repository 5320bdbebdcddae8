#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/ScanLists.h"

class ParseParamHandler;

// The scanning operations of the map document reader. It keeps no state, so
// one instance may be shared by everything that takes part in one parse (and
// by several threads). Every operation works on 16-bit code units, compares
// whole characters and never reads outside the array it is given. Ranges
// (from, to) include both ends. No operation reports an error: malformed
// markup gives odd chunks, never a failure.
class UTParse {
public:
    // Prefix test: true if b fits into a from pos on and stands there.
    bool equals(std::u16string_view a, int pos, std::u16string_view b) const;
    // Same length and same characters.
    bool equals(std::u16string_view a, std::u16string_view b) const;

    // First index in [from, to] (clipped to the array) holding c; -1 if none.
    int indexOf(std::u16string_view a, char16_t c, int from, int to) const;
    // First index in [from, to] at which the whole pattern stands; the match
    // may reach beyond `to` but lies inside the array. -1 if none.
    int indexOf(std::u16string_view a, std::u16string_view pattern, int from, int to) const;
    // Last index in [from, to] holding c, searching down from `to`; -1 if none.
    int lastIndexOf(std::u16string_view a, char16_t c, int from, int to) const;

    // True if "!--" stands at pos.
    bool isComment(std::u16string_view a, int pos) const;

    // Index of the first character of the element name of a start tag, or -1.
    int isStartOfTag(std::u16string_view chunk) const;
    // Index of the first character of the element name of an end tag (for a
    // self-closing tag, of its closing ">"), or -1.
    int isEndOfTag(std::u16string_view chunk) const;
    // The element name that begins at pos (see the .cpp for the fallback used
    // when pos points at the closing ">"), or none.
    std::optional<std::u16string> getTagName(std::u16string_view chunk, int pos) const;
    // The same name without a copy: its characters as a view into the chunk,
    // and whether getTagName appends "/" to them (the fallback).
    struct TagName {
        std::u16string_view text;
        bool marked = false;
    };
    std::optional<TagName> getTagNameParts(std::u16string_view chunk, int pos) const;

    // Cuts the document into chunks (one per tag, plus text standing directly
    // before an end tag) and appends them to readData in document order. The
    // chunks are views into the document, which must outlive them and stay
    // where it is. Linear in the document's size.
    void sortDocument(std::u16string_view document,
                      ChunkList& readData) const;

    // Collapses "&amp;" in chunk[from..to] in place, then reports each
    // attribute of the tag to handler.foundParameter with the name and value
    // ranges. The chunk is changed in place (see getEndPosTrimedAMP).
    void getParameter(ParseParamHandler& handler, std::span<char16_t> chunk, int from, int to) const;

    // Collapses each "&amp;" lying inside [from, to] to "&" in place: the rest
    // of the range moves left and the freed positions at the end of the range
    // become NUL characters. Returns the new `to`.
    int getEndPosTrimedAMP(std::span<char16_t> chunk, int from, int to) const;

    // A copy of `a` in which each "&amp;" whose "&" lies in [from, to] is
    // collapsed to "&" (searching again from the kept "&", so "&amp;amp;"
    // becomes "&"); none if the array held no "&amp;" there.
    std::optional<std::u16string> removeXMLKeyword(std::u16string_view a, int from, int to) const;

    // Elapsed time from t1 to t2 in seconds, with millisecond resolution.
    static double getTimeLagAsSec(std::chrono::system_clock::time_point t1,
                                  std::chrono::system_clock::time_point t2);
};

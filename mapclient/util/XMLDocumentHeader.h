#pragma once

#include <string>
#include <string_view>

// Version and encoding of the document a record came from. The encoding kind
// is only recorded; decoding a document never depends on it.
class XMLDocumentHeader {
public:
    static constexpr int TYPE_UNKNOWN = -1;
    static constexpr int TYPE_SHIFT_JIS = 0;
    static constexpr int TYPE_UTF8 = 1;
    static constexpr int TYPE_UTF = 2;

    virtual ~XMLDocumentHeader() = default;

    std::u16string Version;
    std::u16string Encoding;
    int TYPE_ENCODING = TYPE_UNKNOWN;

    // Stores the name and sets TYPE_ENCODING by exact, case-sensitive
    // comparison ("SJIS"/"SHIFT_JIS", "UTF8", "UTF"); any other name leaves
    // the kind as it was.
    void setEncoding(std::u16string_view name);
    // Restores "", "" and TYPE_UNKNOWN.
    void reset();
};

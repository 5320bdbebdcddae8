/*
 * Records a document's encoding name and kind; the name is replaced on every call, so it can
 * disagree with a kind kept from an earlier call.
 */
#include "util/XMLDocumentHeader.h"

void XMLDocumentHeader::setEncoding(std::u16string_view name) {
    Encoding.assign(name);
    if (name == u"SJIS" || name == u"SHIFT_JIS")
        TYPE_ENCODING = TYPE_SHIFT_JIS;
    else if (name == u"UTF8")
        TYPE_ENCODING = TYPE_UTF8;
    else if (name == u"UTF")
        TYPE_ENCODING = TYPE_UTF;
}

void XMLDocumentHeader::reset() {
    Version.clear();
    Encoding.clear();
    TYPE_ENCODING = TYPE_UNKNOWN;
}

#pragma once

#include <string_view>

// Receives the attributes that UTParse::getParameter finds in one tag: the
// chunk holding the tag and the first and last index of the attribute's name
// and of its value (both ranges non-empty).
class ParseParamHandler {
public:
    virtual ~ParseParamHandler() = default;
    virtual void foundParameter(std::u16string_view chunk, int nameFirst, int nameLast,
                                int valueFirst, int valueLast) = 0;
};

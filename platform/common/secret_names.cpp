/*
 * Tests a secret name's length, then its characters, then the two dot names; the stores call this
 * before building paths.
 */
#include <cctype>

#include "platform/credentials.h"

namespace platform {

bool isValidSecretName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
    return name != "." && name != "..";
}

}  // namespace platform

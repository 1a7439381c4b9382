/*
 * Builds, appends and converts length-prefixed strings, clamping every length to 255 so the count
 * fits in the first byte.
 */
#include "core/pstring.h"

#include <cstring>

PString MakePString(const char* text) {
    PString s;
    size_t n = std::strlen(text);
    if (n > 255) n = 255;
    s.bytes[0] = static_cast<uint8_t>(n);
    std::memcpy(s.bytes + 1, text, n);
    return s;
}

void AppendPString(PString* dest, const PString& tail) {
    // room is what is left below 255: a dest of 250 characters takes only 5 of a 10-character
    // tail.
    size_t room = 255u - dest->length();
    size_t n = tail.length() < room ? tail.length() : room;
    std::memcpy(dest->bytes + 1 + dest->length(), tail.chars(), n);
    dest->bytes[0] = static_cast<uint8_t>(dest->length() + n);
}

void PStringToCString(const PString& s, char out[256]) {
    std::memcpy(out, s.chars(), s.length());
    out[s.length()] = '\0';
}

// Length-prefixed strings: one length byte (0..255), then the characters,
// no terminator. Used for texts from the string table and numbers shown in
// dialogs and the brush control.
#ifndef VV_CORE_PSTRING_H
#define VV_CORE_PSTRING_H

#include <cstdint>
#include <string>

struct PString {
    uint8_t bytes[256] = {0};

    uint8_t length() const { return bytes[0]; }
    const char* chars() const { return reinterpret_cast<const char*>(bytes + 1); }
    std::string str() const { return std::string(chars(), length()); }
};

PString MakePString(const char* text);  // cut at 255 characters
// Adds the lengths; what would pass 255 characters is cut off.
void AppendPString(PString* dest, const PString& tail);
// Zero-terminated copy for Windows calls, into a buffer of 256 bytes.
void PStringToCString(const PString& s, char out[256]);

// String-table entry `id` of the module; an empty string when absent.
PString LoadResourceString(int id);

#endif

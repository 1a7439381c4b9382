// The plug-in property list, in a binary layout of our own:
//
//   "VVPL" magic, u32 property count, then per property:
//   4-byte key, u32 length, the value bytes, zero padding to 4 bytes.
//   Integers are little-endian u32; strings carry no terminator; the effect
//   API version ("eSVR") is two u16 words (major, minor).
//
// The Windows module carries these bytes as resource "PiPL" 16000; the
// native shared object exports them as VV_PropertyList / VV_PropertyListSize.
#ifndef VV_CORE_PIPL_H
#define VV_CORE_PIPL_H

#include <cstdint>
#include <string>
#include <vector>

struct PropertyList {
    std::string kind;      // "eFKT"
    std::string name;
    std::string category;
    std::string entryPoint;
    uint32_t piplVersion = 0;
    uint16_t specMajor = 0, specMinor = 0;
    uint32_t effectVersion = 0;
    uint32_t infoFlags = 0;
    uint32_t globalOutFlags = 0;
    std::string matchName;
    uint32_t aeReservedFlags = 0;
};

// The module's own property list, from plugin_identity.h.
PropertyList ModulePropertyList();
std::vector<uint8_t> EncodePropertyList(const PropertyList& list);
// False when the bytes are not a well-formed property list.
bool DecodePropertyList(const uint8_t* bytes, size_t size, PropertyList* out);

#endif

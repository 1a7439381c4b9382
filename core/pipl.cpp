/*
 * Builds the module's property list from the identity macros and turns it into, and back from, the
 * length-prefixed binary layout described in pipl.h. EncodePropertyList writes the magic, a fixed
 * count, then each property through PutProperty, which pads every value to a four-byte boundary.
 * DecodePropertyList walks the same layout with bounds checks and fills fields by key. Keys it
 * does not know are stepped over, so lists carrying extra properties still decode.
 */
#include "core/pipl.h"

#include <cstring>

#include "core/plugin_identity.h"

namespace {

constexpr char kMagic[4] = {'V', 'V', 'P', 'L'};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // Least significant byte first: 0x01020304 is pushed as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t ReadU32Le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Exactly four bytes of key are written; the fifth slot of the array holds the literal's
// terminator, which is never copied.
void PutProperty(std::vector<uint8_t>& out, const char key[5], const void* value, uint32_t length) {
    out.insert(out.end(), key, key + 4);
    PutU32(out, length);
    const auto* bytes = static_cast<const uint8_t*>(value);
    // Padding is measured on the whole output, which works because the magic, the count and each
    // key and length are all multiples of four bytes; a 5-byte string gets 3 zero bytes.
    out.insert(out.end(), bytes, bytes + length);
    while (out.size() % 4 != 0) out.push_back(0);
}

void PutString(std::vector<uint8_t>& out, const char key[5], const std::string& s) {
    PutProperty(out, key, s.data(), static_cast<uint32_t>(s.size()));
}

void PutNumber(std::vector<uint8_t>& out, const char key[5], uint32_t v) {
    // Same little-endian order as PutU32, built in a local array so the value passes through
    // PutProperty and its padding.
    uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                     static_cast<uint8_t>(v >> 24)};
    PutProperty(out, key, le, 4);
}

}  // namespace

PropertyList ModulePropertyList() {
    PropertyList p;
    p.kind = "eFKT";
    p.name = VV_EFFECT_NAME;
    p.category = VV_EFFECT_CATEGORY;
    p.entryPoint = VV_ENTRY_POINT;
    p.piplVersion = VV_PIPL_VERSION;
    p.specMajor = VV_SPEC_VERSION_MAJOR;
    p.specMinor = VV_SPEC_VERSION_MINOR;
    p.effectVersion = VV_PACKED_VERSION;
    p.infoFlags = VV_INFO_FLAGS;
    p.globalOutFlags = VV_GLOBAL_OUT_FLAGS;
    p.matchName = VV_MATCH_NAME;
    p.aeReservedFlags = VV_AE_RESERVED_FLAGS;
    return p;
}

std::vector<uint8_t> EncodePropertyList(const PropertyList& p) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    // The count is written as a literal eleven, matching the eleven Put calls below; adding a
    // property means changing both.
    PutU32(out, 11);
    PutString(out, "kind", p.kind);
    PutString(out, "name", p.name);
    PutString(out, "catg", p.category);
    PutString(out, "8664", p.entryPoint);
    PutNumber(out, "ePVR", p.piplVersion);
    // Two little-endian u16 words, major then minor: 12 and 1 become the bytes 0C 00 01 00.
    uint8_t spec[4] = {static_cast<uint8_t>(p.specMajor), static_cast<uint8_t>(p.specMajor >> 8),
                       static_cast<uint8_t>(p.specMinor), static_cast<uint8_t>(p.specMinor >> 8)};
    PutProperty(out, "eSVR", spec, 4);
    PutNumber(out, "eVER", p.effectVersion);
    PutNumber(out, "eINF", p.infoFlags);
    PutNumber(out, "eGLO", p.globalOutFlags);
    PutString(out, "eMNA", p.matchName);
    PutNumber(out, "aeFL", p.aeReservedFlags);
    return out;
}

bool DecodePropertyList(const uint8_t* bytes, size_t size, PropertyList* out) {
    // Fewer than eight bytes cannot hold the magic and the count.
    if (size < 8 || std::memcmp(bytes, kMagic, 4) != 0) return false;
    uint32_t count = ReadU32Le(bytes + 4);
    size_t at = 8;
    // Filled locally and copied to *out only at the end, so a failed decode leaves *out untouched,
    // and fields whose keys are absent keep their defaults.
    PropertyList p;
    for (uint32_t i = 0; i < count; ++i) {
        // at never passes size here, since the end of each pass checks it, so this subtraction
        // cannot wrap; eight bytes are needed for key and length.
        if (size - at < 8) return false;
        std::string key(reinterpret_cast<const char*>(bytes + at), 4);
        uint32_t length = ReadU32Le(bytes + at + 4);
        at += 8;
        // Compared against the bytes left rather than as at + length, so a huge length cannot
        // overflow the sum.
        if (length > size - at) return false;
        const uint8_t* value = bytes + at;
        std::string text(reinterpret_cast<const char*>(value), length);
        // Any four-byte value is also read as a number, but only keys in the numeric branches
        // below use it.
        bool is_number = length == 4;
        uint32_t number = is_number ? ReadU32Le(value) : 0;
        if (key == "kind") p.kind = text;
        else if (key == "name") p.name = text;
        else if (key == "catg") p.category = text;
        else if (key == "8664") p.entryPoint = text;
        else if (key == "eMNA") p.matchName = text;
        else if (key == "eSVR" && is_number) {
            // Taken from the raw bytes as two u16 words, not from number.
            p.specMajor = static_cast<uint16_t>(value[0] | value[1] << 8);
            p.specMinor = static_cast<uint16_t>(value[2] | value[3] << 8);
        } else if (is_number) {
            if (key == "ePVR") p.piplVersion = number;
            else if (key == "eVER") p.effectVersion = number;
            else if (key == "eINF") p.infoFlags = number;
            else if (key == "eGLO") p.globalOutFlags = number;
            else if (key == "aeFL") p.aeReservedFlags = number;
        }
        // Rounds the length up to the padding: 5 advances by 8, 4 by 4, 0 by 0.
        at += (length + 3) / 4 * 4;
        // A value whose padding would run past the end of the buffer makes the whole list
        // malformed.
        if (at > size) return false;
    }
    *out = p;
    return true;
}

// Natively the preferences live nowhere (the defaults), unless a test
// names a file that stands in for the registry value.
#include <cstdio>
#include <string>

#include "dialogs/preferences_store.h"

namespace {
std::string gPath;
}

void SetPreferencesFile(const char* path) { gPath = path != nullptr ? path : ""; }

bool LoadPreferencesBytes(PreferencesRecord* out) {
    if (gPath.empty()) return false;
    FILE* f = std::fopen(gPath.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t bytes[kPreferencesBytes + 1];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f);  // one more: a longer value is refused
    std::fclose(f);
    if (n != kPreferencesBytes) return false;
    *out = PreferencesFromBytes(bytes);
    return true;
}

bool StorePreferencesBytes(const PreferencesRecord& record) {
    if (gPath.empty()) return true;
    uint8_t bytes[kPreferencesBytes];
    PreferencesToBytes(record, bytes);
    FILE* f = std::fopen(gPath.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    return std::fclose(f) == 0 && written;
}

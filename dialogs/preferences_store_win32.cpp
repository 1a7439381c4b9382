// The preferences record as the unnamed REG_BINARY value of the user's
// key, exactly 60 bytes.
#include <windows.h>

#include "dialogs/preferences_store.h"

namespace {

constexpr char kKeyPath[] = "Software\\Orvane\\Brimvale One\\Paint";
constexpr REGSAM kFullAccess = 0xF003F;  // KEY_ALL_ACCESS

}  // namespace

bool LoadPreferencesBytes(PreferencesRecord* out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, kFullAccess, &key) != ERROR_SUCCESS) return false;
    uint8_t bytes[kPreferencesBytes];
    DWORD type = 0, size = sizeof bytes;
    // A longer value fails with ERROR_MORE_DATA; a shorter one has the
    // wrong size: both are refused.
    const LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, bytes, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_BINARY || size != kPreferencesBytes) return false;
    *out = PreferencesFromBytes(bytes);
    return true;
}

bool StorePreferencesBytes(const PreferencesRecord& record) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, kFullAccess, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    uint8_t bytes[kPreferencesBytes];
    PreferencesToBytes(record, bytes);
    const LONG result = RegSetValueExA(key, nullptr, 0, REG_BINARY, bytes, kPreferencesBytes);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

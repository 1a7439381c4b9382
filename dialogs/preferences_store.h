// Where the 60-byte preferences record is kept: the user's registry key on
// Windows (HKEY_CURRENT_USER "Software\Orvane\Brimvale One\Paint", the
// unnamed REG_BINARY value); natively nowhere (the defaults), unless a
// test names a file.
#ifndef VV_DIALOGS_PREFERENCES_STORE_H
#define VV_DIALOGS_PREFERENCES_STORE_H

#include "dialogs/preferences.h"

// True with the stored record when one of exactly 60 bytes exists.
bool LoadPreferencesBytes(PreferencesRecord* out);
// Creates the key (or file) when needed; false when it cannot be written.
bool StorePreferencesBytes(const PreferencesRecord& record);

#ifndef _WIN32
// Test support: keep the record in this file from now on; empty = nowhere.
void SetPreferencesFile(const char* path);
#endif

#endif

// Where the 60-byte preferences record is kept: the user's registry key on
// Windows; natively nowhere yet (defaults), unless a test names a file.
#ifndef VV_DIALOGS_PREFERENCES_STORE_H
#define VV_DIALOGS_PREFERENCES_STORE_H

#include "dialogs/preferences.h"

// True with the stored record when one of exactly 60 bytes exists.
bool LoadPreferencesBytes(PreferencesRecord* out);
// Creates the key (or file) when needed; false when it cannot be written.
bool StorePreferencesBytes(const PreferencesRecord& record);

#endif

// Natively the preferences are the defaults: nothing is stored.
#include "dialogs/preferences_store.h"

bool LoadPreferencesBytes(PreferencesRecord*) { return false; }

bool StorePreferencesBytes(const PreferencesRecord&) { return true; }

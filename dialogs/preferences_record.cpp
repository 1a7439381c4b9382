#include <cstring>

#include "core/globals.h"
#include "core/platform.h"
#include "dialogs/preferences.h"
#include "dialogs/preferences_store.h"

PreferencesRecord DefaultPreferences() {
    PreferencesRecord r;
    r.showActualBrushSize = 1;
    r.betterPreview = 1;
    r.disableMouseDrawing = 0;
    r.useHighResCoordinates = 1;
    r.showToolbar = 1;
    r.swedishUi = 1;
    r.onionSkin.opacity = 0.3501f;
    r.onionSkin.framesBackward = 2;
    r.onionSkin.framesForward = 2;
    r.onionSkin.colorA[0] = 1.0f;
    r.onionSkin.colorA[1] = 0.5f;
    r.onionSkin.colorA[2] = 0.5f;
    r.onionSkin.colorB[0] = 0.5f;
    r.onionSkin.colorB[1] = 1.0f;
    r.onionSkin.colorB[2] = 0.5f;
    return r;
}

PreferencesRecord ReadPreferences() {
    PreferencesRecord r;
    if (LoadPreferencesBytes(&r)) return r;
    r = DefaultPreferences();
    if (!StorePreferencesBytes(r)) PlatformBeep();
    return r;
}

PreferencesRecord WritePreferences(const PreferencesRecord& record) {
    if (StorePreferencesBytes(record)) return record;
    PreferencesRecord defaults = DefaultPreferences();
    if (!StorePreferencesBytes(defaults)) PlatformBeep();
    return defaults;
}

void ApplyPreferences(PF_Handle global) {
    PreferencesRecord r = ReadPreferences();
    GlobalSettings* s = LockGlobalSettings(global);
    if (s == nullptr) return;
    s->showActualBrushSize = r.showActualBrushSize & 1;
    s->betterPreview = r.betterPreview & 1;
    s->showToolbar = r.showToolbar & 1;
    s->swedishUi = r.swedishUi & 1;
    // Stylus options mean nothing without a tablet.
    s->disableMouseDrawing = s->tabletAvailable ? (r.disableMouseDrawing & 1) : 0;
    s->useHighResCoordinates = s->tabletAvailable ? (r.useHighResCoordinates & 1) : 0;
    std::memcpy(&s->onionSkin, &r.onionSkin, sizeof s->onionSkin);
    UnlockGlobalSettings(global);
}

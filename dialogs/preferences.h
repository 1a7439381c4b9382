// Per-user preferences: one 60-byte record under the user's registry key,
// copied into the global settings.
#ifndef VV_DIALOGS_PREFERENCES_H
#define VV_DIALOGS_PREFERENCES_H

#include <cstdint>

#include "core/global_settings.h"
#include "core/host_api.h"

struct PreferencesRecord {
    int32_t showActualBrushSize;   // 0/1
    int32_t betterPreview;         // 0/1
    int32_t disableMouseDrawing;   // 0/1
    int32_t useHighResCoordinates; // 0/1
    int32_t showToolbar;           // 0/1
    int32_t swedishUi;             // 0/1
    OnionSkinSettings onionSkin;   // skin opacity, frames back/forward, colours
};
static_assert(sizeof(PreferencesRecord) == 60, "the registry value is exactly 60 bytes");

PreferencesRecord DefaultPreferences();
PreferencesRecord ReadPreferences();
PreferencesRecord WritePreferences(const PreferencesRecord& record);
// Reads the stored record into the global settings block.
void ApplyPreferences(PF_Handle global);

#endif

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
// The stored record with each onion field limited to its range (a NaN
// takes the field's default); the flags and valid fields are kept.
PreferencesRecord LimitStoredPreferences(const PreferencesRecord& stored);
PreferencesRecord ReadPreferences();
PreferencesRecord WritePreferences(const PreferencesRecord& record);
// Reads the stored record into the global settings block.
void ApplyPreferences(PF_Handle global);

// The stored form: the fifteen fields in order, 32-bit little-endian.
constexpr uint32_t kPreferencesBytes = 60;
void PreferencesToBytes(const PreferencesRecord& record, uint8_t out[kPreferencesBytes]);
PreferencesRecord PreferencesFromBytes(const uint8_t bytes[kPreferencesBytes]);

// What the dialog's OK makes of its three edits: frames truncated and
// limited to 0..1000, skin opacity (entered in percent) x 0.01 limited to
// 0.05..1.0. A value flagged as changed differs from what was entered and
// is written back into its edit.
struct PreferenceEdits {
    int32_t framesBackward;
    int32_t framesForward;
    float skinOpacity;
    bool framesBackwardChanged;
    bool framesForwardChanged;
    bool skinOpacityChanged;
};
PreferenceEdits ValidatePreferenceEdits(double framesBackward, double framesForward, double skinOpacityPercent);

#endif

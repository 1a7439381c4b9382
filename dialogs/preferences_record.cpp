/*
 * Builds, limits, stores and applies the per-user preferences record. ReadPreferences loads the
 * stored bytes and limits them, or writes the defaults when nothing valid is stored.
 * WritePreferences falls back to storing the defaults when the given record cannot be written, and
 * beeps only when that also fails. ApplyPreferences copies a freshly read record into the locked
 * global settings, with the stylus flags gated by the tablet. The byte form is the record's
 * fifteen 32-bit words in little-endian order, and ValidatePreferenceEdits turns the dialog's
 * entries into in-range values.
 */
#include <cmath>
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

namespace {

float LimitFloat(float v, float low, float high, float fallback) {
    if (std::isnan(v)) return fallback;
    return v < low ? low : v > high ? high : v;
}

int32_t LimitFrames(int32_t v) { return v < 0 ? 0 : v > 1000 ? 1000 : v; }

}  // namespace

// Only the onion fields are limited; the six flags pass through as stored and are reduced to their
// low bit by ApplyPreferences.
PreferencesRecord LimitStoredPreferences(const PreferencesRecord& stored) {
    const OnionSkinSettings d = DefaultPreferences().onionSkin;
    PreferencesRecord r = stored;
    OnionSkinSettings& o = r.onionSkin;
    o.opacity = LimitFloat(o.opacity, 0.05f, 1.0f, d.opacity);
    o.framesBackward = LimitFrames(o.framesBackward);
    o.framesForward = LimitFrames(o.framesForward);
    for (int i = 0; i < 3; ++i) {
        o.colorA[i] = LimitFloat(o.colorA[i], 0.0f, 1.0f, d.colorA[i]);
        o.colorB[i] = LimitFloat(o.colorB[i], 0.0f, 1.0f, d.colorB[i]);
    }
    return r;
}

PreferencesRecord ReadPreferences() {
    PreferencesRecord r;
    // A hand-edited or damaged value must not reach the renderer, but the
    // stored value is left for the user's next save to replace.
    if (LoadPreferencesBytes(&r)) return LimitStoredPreferences(r);
    // When nothing valid is stored, the defaults are written so that a later read finds them; a
    // failed write only beeps, and the defaults are returned either way.
    r = DefaultPreferences();
    if (!StorePreferencesBytes(r)) PlatformBeep();
    return r;
}

// Returns the given record when it was stored, and otherwise the defaults, which are stored if
// possible.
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
    // Only bit 0 of each stored flag counts, so a stored 2 reads as off and a stored 3 as on.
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

// ---- the stored form ------------------------------------------------------------

namespace {

void write_u32_le(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t read_u32_le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// The record is fifteen 32-bit words in the stored order; each word is
// carried over by its bits.
void PreferencesToBytes(const PreferencesRecord& record, uint8_t out[kPreferencesBytes]) {
    uint32_t words[kPreferencesBytes / 4];
    // Copying by bits instead of converting keeps the float fields exact; the header's
    // static_assert makes the record 60 bytes, so fifteen words cover it.
    std::memcpy(words, &record, sizeof words);
    for (uint32_t i = 0; i < kPreferencesBytes / 4; ++i) write_u32_le(out + 4 * i, words[i]);
}

PreferencesRecord PreferencesFromBytes(const uint8_t bytes[kPreferencesBytes]) {
    uint32_t words[kPreferencesBytes / 4];
    for (uint32_t i = 0; i < kPreferencesBytes / 4; ++i) words[i] = read_u32_le(bytes + 4 * i);
    PreferencesRecord record;
    std::memcpy(&record, words, sizeof record);
    return record;
}

// ---- the dialog's OK ----------------------------------------------------------------

namespace {

// Fractions are dropped, and NaN or negative entries become 0: 2.5 gives 2 and -3 gives 0, both
// flagged as changed, while 7 stays 7 and is not flagged.
int32_t ValidFrames(double entered, bool* changed) {
    double frames = std::trunc(entered);
    if (!(frames >= 0.0)) frames = 0.0;
    if (frames > 1000.0) frames = 1000.0;
    *changed = frames != entered;
    return static_cast<int32_t>(frames);
}

}  // namespace

PreferenceEdits ValidatePreferenceEdits(double framesBackward, double framesForward, double skinOpacityPercent) {
    PreferenceEdits e;
    e.framesBackward = ValidFrames(framesBackward, &e.framesBackwardChanged);
    e.framesForward = ValidFrames(framesForward, &e.framesForwardChanged);
    // Percent becomes a fraction: 35 gives 0.35, unchanged, while 3 gives 0.03, which is raised to
    // 0.05 and flagged. NaN fails the test and also becomes 0.05. The flag compares doubles,
    // before the conversion to float.
    const double entered = skinOpacityPercent * 0.01;
    double opacity = entered;
    if (!(opacity >= 0.05)) opacity = 0.05;
    if (opacity > 1.0) opacity = 1.0;
    e.skinOpacityChanged = opacity != entered;
    e.skinOpacity = static_cast<float>(opacity);
    return e;
}

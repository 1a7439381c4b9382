/*
 * Keeps the module's settings in a host handle that holds a packed GlobalSettings block.
 * BuildGlobalSettings replaces the handle with a fresh, zeroed block, fills it and applies
 * preferences. The lock helpers reach the host through CurrentInData, so they only work while a
 * host call is in progress. Every getter and setter locks, reads or writes, then unlocks; when
 * locking fails, getters return a fallback and setters do nothing. SetTool and RestorePreviousTool
 * share previousTool, which lets the temporary Color tool return to the tool used before it.
 */
#include "core/global_settings.h"

#include <cstring>

#include "core/globals.h"
#include "dialogs/preferences.h"
#include "ui/tablet.h"

void BuildGlobalSettings(PF_InData* in_data, PF_Handle* global) {
    // Dispose of the old block first, so that rebuilding does not leave it allocated.
    if (*global != nullptr) in_data->utils->host_dispose_handle(*global);
    *global = in_data->utils->host_new_handle(sizeof(GlobalSettings));
    if (*global == nullptr) return;

    auto* s = static_cast<GlobalSettings*>(in_data->utils->host_lock_handle(*global));
    // Zeroing turns every flag off and clears the onion-skin words before DescribeTablet fills in
    // the tablet fields.
    std::memset(s, 0, sizeof *s);
    DescribeTablet(s);
    s->currentTool = kToolPaint;
    s->previousTool = kToolPaint;
    in_data->utils->host_unlock_handle(*global);

    // Lets anything that reaches the handle through CurrentInData during ApplyPreferences use this
    // call's in_data, then puts back the outer value, which may be null.
    PF_InData* outer = CurrentInData;
    CurrentInData = in_data;
    ApplyPreferences(*global);
    CurrentInData = outer;
}

GlobalSettings* LockGlobalSettings(PF_Handle global) {
    if (global == nullptr || CurrentInData == nullptr) return nullptr;
    // A block smaller than the struct is treated like a null handle, so no field is read past its
    // end.
    if (CurrentInData->utils->host_get_handle_size(global) < sizeof(GlobalSettings)) return nullptr;
    return static_cast<GlobalSettings*>(CurrentInData->utils->host_lock_handle(global));
}

void UnlockGlobalSettings(PF_Handle global) {
    if (global != nullptr && CurrentInData != nullptr) CurrentInData->utils->host_unlock_handle(global);
}

namespace {

// Reads one field of the block, or `fallback` without one.
template <typename T, typename Read>
T ReadSettings(PF_Handle global, T fallback, Read read) {
    GlobalSettings* s = LockGlobalSettings(global);
    if (s == nullptr) return fallback;
    T value = read(*s);
    UnlockGlobalSettings(global);
    return value;
}

}  // namespace

bool IsTabletAvailable(PF_Handle g) {
    return ReadSettings(g, false, [](const GlobalSettings& s) { return s.tabletAvailable != 0; });
}
bool IsMouseDrawingDisabled(PF_Handle g) {
    return ReadSettings(g, false, [](const GlobalSettings& s) { return s.disableMouseDrawing != 0; });
}
bool UseHighResCoordinates(PF_Handle g) {
    return ReadSettings(g, false, [](const GlobalSettings& s) { return s.useHighResCoordinates != 0; });
}
bool TabletHasPressure(PF_Handle g) {
    return ReadSettings(g, false, [](const GlobalSettings& s) { return s.tabletHasPressure != 0; });
}
bool ShowActualBrushSize(PF_Handle g) {
    return ReadSettings(g, false, [](const GlobalSettings& s) { return s.showActualBrushSize != 0; });
}
bool UseBetterPreview(PF_Handle g) {
    return ReadSettings(g, false, [](const GlobalSettings& s) { return s.betterPreview != 0; });
}
bool ShowToolbar(PF_Handle g) {
    return ReadSettings(g, false, [](const GlobalSettings& s) { return s.showToolbar != 0; });
}
bool UseSwedishUi(PF_Handle g) {
    return ReadSettings(g, false, [](const GlobalSettings& s) { return s.swedishUi != 0; });
}
// With no block, the tool reads as Paint, the same value BuildGlobalSettings sets.
int32_t GetTool(PF_Handle g) {
    return ReadSettings(g, int32_t{kToolPaint}, [](const GlobalSettings& s) { return s.currentTool; });
}

bool GetOnionSkinSettings(PF_Handle g, OnionSkinSettings* out) {
    GlobalSettings* s = LockGlobalSettings(g);
    if (s == nullptr) return false;
    // out must point to writable storage of 36 bytes.
    std::memcpy(out, &s->onionSkin, sizeof *out);
    UnlockGlobalSettings(g);
    return true;
}

void SetTool(PF_Handle g, int32_t tool) {
    GlobalSettings* s = LockGlobalSettings(g);
    if (s == nullptr) return;
    // The tool is clamped to Color..Erase: 7 becomes 4 (Erase) and 0 becomes 1 (Color).
    if (tool < kToolColor) tool = kToolColor;
    if (tool > kToolErase) tool = kToolErase;
    // Leaving the momentary colour pick must return to the tool before it.
    if (s->currentTool != kToolColor) s->previousTool = s->currentTool;
    s->currentTool = tool;
    UnlockGlobalSettings(g);
}

void RestorePreviousTool(PF_Handle g) {
    GlobalSettings* s = LockGlobalSettings(g);
    if (s == nullptr) return;
    int32_t previous = s->previousTool;
    // Only Paint..Erase can be restored, so Color never comes back. With current Erase and
    // previous Paint, the two swap; with current Color and previous Paint, current becomes Paint
    // and previous stays Paint.
    if (previous >= kToolPaint && previous <= kToolErase) {
        if (s->currentTool >= kToolPaint && s->currentTool <= kToolErase) s->previousTool = s->currentTool;
        s->currentTool = previous;
    }
    UnlockGlobalSettings(g);
}

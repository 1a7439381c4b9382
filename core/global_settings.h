// The module's global data: tablet state and mapping, the tool, the
// interface preferences and the onion-skin settings. A host handle held
// as the host's global data.
#ifndef VV_CORE_GLOBAL_SETTINGS_H
#define VV_CORE_GLOBAL_SETTINGS_H

#include <cstdint>

#include "core/host_api.h"

enum Tool : int32_t { kToolColor = 1, kToolPaint = 2, kToolSelect = 3, kToolErase = 4 };

// Nine words, in the order the preferences record stores them.
struct OnionSkinSettings {
    float opacity;           // of strokes from other frames, 0.05..1
    int32_t framesBackward;  // 0..1000
    int32_t framesForward;   // 0..1000
    float colorA[3];         // earlier frames (backward), r g b 0..1
    float colorB[3];         // later frames (forward)
};
static_assert(sizeof(OnionSkinSettings) == 36, "onion settings are nine words");

#pragma pack(push, 2)
struct GlobalSettings {
    void* tabletWindow;  // hidden window owning the tablet context, or null
    uint8_t tabletAvailable;
    uint8_t disableMouseDrawing;
    uint8_t useHighResCoordinates;
    uint8_t tabletHasPressure;
    uint8_t tabletPresent;
    float tabletScaleX, tabletScaleY, tabletOffsetX, tabletOffsetY;
    float pressureScale, pressureOffset;
    int32_t currentTool;
    int32_t previousTool;
    uint8_t showActualBrushSize;
    uint8_t betterPreview;
    uint8_t showToolbar;
    uint8_t swedishUi;
    OnionSkinSettings onionSkin;
};
#pragma pack(pop)

// Disposes *global (if any) and builds a new block into it; on allocation
// failure *global stays null and nothing is reported.
void BuildGlobalSettings(PF_InData* in_data, PF_Handle* global);

// Accessors; a null handle reads as a block without tablet and with the
// tool Paint.
bool IsTabletAvailable(PF_Handle global);
bool IsMouseDrawingDisabled(PF_Handle global);
bool UseHighResCoordinates(PF_Handle global);
bool TabletHasPressure(PF_Handle global);
bool ShowActualBrushSize(PF_Handle global);
bool UseBetterPreview(PF_Handle global);
bool ShowToolbar(PF_Handle global);
bool UseSwedishUi(PF_Handle global);
bool GetOnionSkinSettings(PF_Handle global, OnionSkinSettings* out);
int32_t GetTool(PF_Handle global);

// Tool switching on the block of the call in progress.
void SetTool(PF_Handle global, int32_t tool);
void RestorePreviousTool(PF_Handle global);

// Locks the block through CurrentInData; null for a null handle. Pair
// with UnlockGlobalSettings. The accessors above do the same.
GlobalSettings* LockGlobalSettings(PF_Handle global);
void UnlockGlobalSettings(PF_Handle global);

#endif

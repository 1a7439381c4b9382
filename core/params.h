// The effect's parameters, registered at PF_Cmd_PARAMS_SETUP.
#ifndef VV_CORE_PARAMS_H
#define VV_CORE_PARAMS_H

#include "core/host_api.h"

// Parameter indices (0 is the input layer).
enum ParamIndex : int32_t {
    kParamInput = 0,
    kParamBrushSettings = 1,
    kParamPlaybackMode = 2,
    kParamPlaybackSpeed = 3,
    kParamWiggleGroup = 4,
    kParamEnableWiggle = 5,
    kParamWigglesPerSec = 6,
    kParamDisplacementVariation = 7,
    kParamDisplacementDetail = 8,
    kParamPressureVariation = 9,
    kParamPressureDetail = 10,
    kParamIndividualSeeds = 11,
    kParamWiggleGroupEnd = 12,
    kParamCompositeMode = 13,
    kParamCount = 14
};

enum PlaybackMode : int32_t {
    kPlayAll = 1,
    kPlayPast = 2,
    kPlayHold = 3,
    kPlayAnimate = 4,
    kPlayCurrentFrame = 5,
    kPlayOnionSkin = 6
};

enum CompositeMode : int32_t {
    kCompOnly = 1,
    kCompInOriginal = 2,
    kCompOverOriginal = 4,
    kCompUnderOriginal = 5,
    kCompTrackMatte = 7,
    kCompTrackMatteVisible = 8,
    kCompAsMatte = 10,
    kCompAsInverseMatte = 11,
    kCompInOriginalAlphaOnly = 13,
    kCompUnderOriginalAlphaOnly = 14
};

// One row of the parameter table.
struct ParamSpec {
    int32_t index;
    int32_t id;
    const char* name;
    int32_t type;
    bool zeroFill;  // clear the definition first; otherwise reuse the previous one
    int32_t flags;
    int16_t uiFlags, uiWidth, uiHeight;
    // Sliders: 16.16 values.
    PF_Fixed value, validMin, validMax, sliderMin, sliderMax;
    int16_t precision;
    // Popups: choices; checkboxes: the label.
    int16_t numChoices;
    const char* choices;
};

// The thirteen definitions in registration order.
const ParamSpec* ParamTable(int* count);

PF_Err SetupParameters(PF_InData* in_data, PF_OutData* out_data);

// "Playback Speed" is greyed for modes that do not use it.
bool PlaybackSpeedEnabled(int32_t playbackMode);

#endif

// The frame render: answers PF_Cmd_RENDER.
#ifndef VV_RENDER_RENDER_FRAME_H
#define VV_RENDER_RENDER_FRAME_H

#include <cstdint>

#include "core/global_settings.h"
#include "core/host_api.h"
#include "model/records.h"

// Prepares the output, draws the current drawing's strokes chosen by the
// playback mode, and combines the result with the input layer. Returns 0
// or an error code (the host's, or -108).
PF_Err RenderFrame(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

// ---- pieces, also used by the tests ------------------------------------------------

// Effective time T (seconds) and frame duration F for a playback mode.
struct FrameTiming {
    double time;
    double frameDuration;
};
PF_Err ComputeFrameTiming(PF_InData* in_data, int32_t playbackMode, FrameTiming* timing);

// Which strokes a playback mode draws: decided from the stroke's start
// time s, the timing and, for "Hold Strokes", the hold time; for "Onion
// Skin", the side (0 own colour, > 0 colour A, < 0 colour B).
struct StrokeChoice {
    bool drawn;
    bool timeLimited;
    int32_t onionSide;
};
StrokeChoice ChooseStroke(int32_t playbackMode, double startTime, const FrameTiming& timing, double holdTime,
                          const OnionSkinSettings& onion);

// The hold time: the greatest start time not after T + 0.01, starting from -T.
double HoldTime(const Stroke* strokes, int32_t count, double time);

#endif

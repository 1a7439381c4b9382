// Wiggle: a 32 x 32 table of smooth random values that drifts with the
// wiggle phase, read as two-dimensional noise to shake the control points
// of a stroke's smoothed path and scale their pressure.
#ifndef VV_RENDER_WIGGLE_H
#define VV_RENDER_WIGGLE_H

#include <cstdint>

#include "core/host_api.h"

// The per-stroke wiggle settings; all zero when wiggling is off.
struct WiggleBlock {
    uint8_t on;
    uint8_t displacementOn;
    float displacementFrequencyX, displacementFrequencyY;  // lattice units per layer fraction
    float displacementAmplitudeX, displacementAmplitudeY;  // layer fractions
    uint8_t pressureOn;
    float pressureFrequencyX, pressureFrequencyY;
    float pressureVariation;
    uint8_t individualSeeds;
    float noiseOffsetX, noiseOffsetY;  // filled per stroke by the rasterizer
};

constexpr int kNoiseTableSide = 32;
constexpr int kNoiseTableCells = kNoiseTableSide * kNoiseTableSide;

// Fills the process-wide table. Seeds are (base + (k - 2) * stride) mod
// modulus for k = 0..5; 64-bit so that long times cannot overflow.
void BuildNoiseTable(int64_t base, int64_t stride, int64_t modulus, double phase);
const double* NoiseTable();

// Uniform cubic B-spline of four control values at u.
double CubicBSpline(double k0, double k1, double k2, double k3, double u);

// The table value at integer lattice point (i, j); any i and j.
double LatticeValue(int32_t i, int32_t j);
// Smooth noise from the table; finite for any input (NaN reads as 0).
double Noise(double x, double y);

// Point: time, x, y, pressure (x and y as layer fractions), changed in place.
void WigglePoint(float point[4], const WiggleBlock& block);

// ---- per-render set-up ----------------------------------------------------------
// The integral of a parameter over the layer's time from 0 to now, in time
// units times the parameter's value: one check-out per frame step. The
// host's abort is asked every kCheckoutsBetweenAborts check-outs; its
// interrupt ends the integral and is returned.
PF_Err IntegrateParamOverTime(PF_InData* in_data, PF_ParamIndex index, double* integral);
constexpr A_long kCheckoutsBetweenAborts = 4096;

// The host's abort callback, asked inside long work: its interrupt, or
// PF_Err_NONE when it has none.
PF_Err AskHostAbort(PF_InData* in_data);

// The frame step the integrals use: local_time_step, else time_step, else
// time_scale / 30 (at least 1).
A_long FrameStep(const PF_InData* in_data);

// Noise-table arguments for a number of wiggle ticks (time units x cycles
// per second) at a time scale.
struct WigglePhase {
    int64_t base, stride, modulus;
    double phase;
};
WigglePhase PhaseFromTicks(int64_t ticks, A_u_long time_scale);

// With "Enable Wiggling" on: integrates "Wiggles/sec", rebuilds the table
// and fills the block from the wiggle parameters and the layer size.
// Otherwise clears the block. Returns the host's check-out error, if any.
PF_Err SetUpWiggle(PF_InData* in_data, PF_ParamDef* params[], WiggleBlock* block);

#endif

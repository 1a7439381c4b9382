// The final combination of the painted output with the input layer, by
// the "Composite Paint..." mode.
#ifndef VV_RENDER_COMPOSITE_H
#define VV_RENDER_COMPOSITE_H

#include <cstdint>

#include "core/host_api.h"

// One pixel: O the painted output, I the input. Modes without a pass
// (Only, In Original, separators, unknown values) return O.
PF_Pixel ComposePixel(int32_t mode, PF_Pixel painted, PF_Pixel input);

// Whether the mode changes anything after the strokes are drawn.
bool ModeHasPass(int32_t mode);

// The pass over every pixel both worlds have (the fast path unless the
// reference raster path is selected).
void CompositeLayer(int32_t mode, PF_EffectWorld* output, const PF_EffectWorld* input);

#endif

// Lifecycle of an instance's drawing.
#ifndef VV_CORE_SEQUENCE_H
#define VV_CORE_SEQUENCE_H

#include "core/drawing_ref.h"
#include "core/host_api.h"

// A new empty live drawing; 0 when memory is short (nothing reported).
MemHandle NewDrawing();
// Frees either form; always returns the null reference.
DrawingRef FreeDrawing(PF_InData* in_data, DrawingRef drawing);
// CurrentDrawing = NewDrawing(): 0 and flat_sdata_size 216, or -108 with
// "Not enough memory. VA Voriv".
PF_Err EnsureDrawing(PF_InData* in_data, PF_OutData* out_data);

#endif

// The flattened drawing: one contiguous host block the host saves in the
// project. Layout: the 216-byte header, every stroke's samples back to back
// in stroke order, then the stroke array.
#ifndef VV_MODEL_FLATTEN_H
#define VV_MODEL_FLATTEN_H

#include "core/drawing_ref.h"
#include "core/host_api.h"

// A host handle with the flattened drawing (the live one is then freed),
// or null: nothing to flatten, or no memory, and then the live drawing is
// kept as it was. A flat drawing is returned as it is.
DrawingRef FlattenDrawing(PF_InData* in_data, DrawingRef drawing);
// The live drawing rebuilt from a flat one, or null (after its message;
// LastMemError is kMemFullErr when memory ran short). The flat host handle
// is consumed in every outcome. A live reference is
// returned as it is when it names a drawing, else null.
DrawingRef UnflattenDrawing(PF_InData* in_data, PF_OutData* out_data, DrawingRef drawing);

#endif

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

// UnflattenDrawing that loses nothing: when the reader refuses a flat
// drawing (after its message), the result is an empty live drawing that
// keeps the unread bytes, and *read is false. Saving it hands those bytes
// back unchanged as long as it holds no strokes, so a drawing this version
// cannot read (damaged, or from a newer version) survives being opened and
// saved. Null when memory is too short even for that. LastMemError is the
// reader's.
DrawingRef ReadDrawing(PF_InData* in_data, PF_OutData* out_data, DrawingRef flat, bool* read);
// For a live drawing that keeps unread bytes and holds no strokes: a host
// handle with those bytes, and the live drawing is freed. Otherwise, or
// when the handle cannot be made, null, and the drawing is left as it was.
DrawingRef UnreadBytesAsFlat(PF_InData* in_data, DrawingRef drawing);

#endif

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
// drawing (after its message; *refused is then true), the result is an
// empty live drawing that keeps the unread bytes. Saving it hands those
// bytes back unchanged as long as it holds no strokes, so a drawing this
// version cannot read (damaged, or from a newer version) survives being
// opened and saved; the block handed back is recognised when it comes back
// to be read, and is kept again without a second message (unless it was
// refused for lack of memory: that one is read again). Without memory to
// keep the bytes, the reader is not run: "Not enough memory to open
// drawing." is reported, *refused is true, and `flat` itself is returned,
// for the host to keep and a later render to try again. LastMemError is
// the reader's, or -108.
DrawingRef ReadDrawing(PF_InData* in_data, PF_OutData* out_data, DrawingRef flat, bool* refused);
// True for a live drawing that keeps unread bytes and holds no strokes:
// saving it must hand those bytes back, or fail.
bool KeepsUnreadBytes(DrawingRef drawing);
// For such a drawing: a host handle with those bytes, and the live drawing
// is freed. Otherwise, or when the handle cannot be made, null, and the
// drawing is left as it was.
DrawingRef UnreadBytesAsFlat(PF_InData* in_data, DrawingRef drawing);
// Forgets the blocks handed back that the host disposed of without giving
// them back (it may keep copies, for its undo, and drop them): at global
// set-down, when no instance is left.
void ForgetHandedBackBlocks();

#endif

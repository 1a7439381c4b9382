// The draw-order cache: stroke indices by ascending start time, then id.
#ifndef VV_MODEL_DRAW_ORDER_H
#define VV_MODEL_DRAW_ORDER_H

#include "core/host_api.h"
#include "model/records.h"

void InvalidateOrder(MemHandle drawing);
bool OrderNeedsRebuild(MemHandle drawing);
// 0, -108 when the order block cannot be made, or the host's cancel code
// from the progress callback (in_data may be null: no progress).
PF_Err BuildOrder(PF_InData* in_data, MemHandle drawing);
// Entry i of the cache when valid, i otherwise, 0 outside 0..orderCount-1.
int32_t StrokeAtOrder(MemHandle drawing, int32_t i);
void ClearOrder(MemHandle drawing);

#endif

// The selection of strokes and the operations on selected strokes.
#ifndef VV_EDIT_SELECTION_H
#define VV_EDIT_SELECTION_H

#include "core/host_api.h"
#include "model/records.h"

bool HasSelection(MemHandle drawing);
int32_t CountSelected(MemHandle drawing);
bool IsStrokeSelected(MemHandle drawing, int32_t index);
// Rebuilds selectionBrush/selectionCommon from the selected strokes and
// sets selectionState to 1, or 0 when none is selected.
void RefreshSelectionSummary(MemHandle drawing);

#endif

// The selection of strokes and the operations on selected strokes.
//
// selectionState is 0 (none) or 1 (a selection exists); while the Select
// tool's lasso runs it carries the lasso mode instead (0 new, 1 toggle,
// 2 remove, 3 add). With state 0 the strokes' `selected` flags are stale,
// so every command below sets the flags it needs itself. Nothing here asks
// the user anything; given a handle that is not a drawing, each function
// does nothing and returns its empty result.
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

// ---- selection commands ----------------------------------------------------
void SelectAll(MemHandle drawing);
// The strokes the last render reached (samplesReached above 0).
void SelectVisible(MemHandle drawing);
// Strokes starting less than 0.02 s from `seconds`.
void SelectAtTime(MemHandle drawing, float seconds);
// The stroke with the highest id.
void SelectLastPainted(MemHandle drawing);
void SelectInverse(MemHandle drawing);
// Adds every stroke equal to the selection in the fields all selected
// strokes share.
void SelectSimilar(MemHandle drawing);
void SelectNone(MemHandle drawing);

// The lasso: `path` is a stroke record (68-byte block) whose samples are
// in stroke coordinates; the mode is the drawing's selectionState. Only
// what the last render drew can be hit. Returns the number of strokes
// whose flag changed.
int32_t SelectByPath(MemHandle drawing, MemHandle path);

// ---- changing the selected strokes -----------------------------------------

// Setting codes of ApplyBrushToSelection are the brush control's element
// numbers; several name the same setting (value, drag handle, label).
// The selection field a setting code names, or -1 for an unknown code.
int32_t SelectionFieldOfCode(int32_t code);

// Starts a new undo step and copies the shared fields of the current
// brush, plus the one the code names, into every selected stroke
// (undoable). False without a selection (nothing changes, the undo record
// stays) or for an unknown code.
bool ApplyBrushToSelection(MemHandle drawing, int32_t code);
// Multiplies the selected strokes' radius by `factor`, unclamped, in a new
// undo step.
void ScaleSelectionRadius(MemHandle drawing, float factor);
// Removes samples of the selected strokes of CurrentDrawing that lie
// within `maxError` pixels (weighted by the neighbours' distance) of the
// line through their neighbours, until none can go. Not undoable. True
// when a stroke lost samples.
bool SmoothSelection(PF_InData* in_data, float maxError);
// Multiplies the sample times of the selected strokes of CurrentDrawing
// by `factor`. Not undoable. True when a stroke was re-timed.
bool RetimeSelection(PF_InData* in_data, float factor);

#endif

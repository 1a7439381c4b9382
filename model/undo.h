// Single-level undo kept in the drawing's header. Undo replays the inverse
// of the last step; the inverse records itself, so a second Undo redoes.
#ifndef VV_MODEL_UNDO_H
#define VV_MODEL_UNDO_H

#include "model/records.h"

bool CanUndo(MemHandle drawing);
void BeginUndoStep(MemHandle drawing);
void ForgetAddedStrokes(MemHandle drawing);
void ForgetSavedStrokes(MemHandle drawing);
void RecordAddedStroke(MemHandle drawing, int32_t id);
// Takes over the record's samples: the caller's copy gets samples 0 and
// sampleCount 0 when the record was stored.
void RecordDeletedStroke(MemHandle drawing, Stroke* record);
void RecordBrushChange(MemHandle drawing, const Stroke& record);
void Undo(MemHandle drawing);

#endif

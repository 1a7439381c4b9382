// The drawing and its strokes: validity, accessors with their clamps,
// recording, commit, append, delete and the selection's common brush.
//
// Every function takes the drawing's MemHandle and first checks that it is
// a drawing (a live block of exactly 216 bytes); given anything else it
// does nothing and returns the stated default.
#ifndef VV_MODEL_DRAWING_H
#define VV_MODEL_DRAWING_H

#include <cstdint>

#include "model/mem_handle.h"
#include "model/records.h"

// ---- defaults ----------------------------------------------------------------
BrushSettings DefaultBrush();  // white, opacity 1, radius 5, Solid, feather 0.5, stylus 1
// Fills a header with the values of a new, empty drawing.
void InitDrawingHeader(Drawing* d);

// ---- validity and plain access ----------------------------------------------------
bool IsDrawing(MemHandle h);
Drawing* DrawingHeader(MemHandle h);  // null when not a drawing
int32_t GetStrokeCount(MemHandle h);  // -1 when not a drawing
MemHandle GetStrokes(MemHandle h);
Stroke* StrokeAt(MemHandle h, int32_t index);  // null for a bad index
int32_t GetLastStrokeId(MemHandle h);
MemHandle GetStrokeSamples(MemHandle h, int32_t index);  // 0 for a bad index
int32_t GetStrokeSampleCount(MemHandle h, int32_t index);  // 0 for a bad index
float GetStrokeStartTime(MemHandle h, int32_t index);  // -1.0 for a bad index
// The stroke's samples when its block really holds sampleCount records,
// else null (no samples, or damaged).
StrokeSample* StrokeSamples(const Stroke& s);
// Scans from the last index down; -1 when absent.
int32_t FindStrokeIndexById(MemHandle h, int32_t id);
// A stroke's id and its index in the strokes array.
struct StrokeIdIndex {
    int32_t id;
    int32_t index;
};
// Every stroke's id and index, sorted by id (equal ids by index): a block
// of one StrokeIdIndex per stroke for the caller to dispose. 0 without
// strokes or when memory is short.
MemHandle StrokeIndicesById(MemHandle h);

// ---- the current brush (clamped on read and write) ------------------------------
// Non-drawing defaults: opacity 1.0, radius 20.0, type 1, feather 0.5,
// colour white, 0 for the integer fields.
float GetBrushOpacity(MemHandle h);
void SetBrushOpacity(MemHandle h, float v);
float GetBrushRadius(MemHandle h);
void SetBrushRadius(MemHandle h, float v);
int32_t GetBrushType(MemHandle h);
void SetBrushType(MemHandle h, int32_t v);
float GetBrushFeather(MemHandle h);
void SetBrushFeather(MemHandle h, float v);
int32_t GetBrushStylusFlags(MemHandle h);
void SetBrushStylusFlags(MemHandle h, int32_t v);
void GetBrushColor(MemHandle h, float* r, float* g, float* b);
void SetBrushColor(MemHandle h, float r, float g, float b);
BrushSettings GetBrush(MemHandle h);
void SetBrush(MemHandle h, const BrushSettings& brush);
int32_t GetColorClone(MemHandle h);
void SetColorClone(MemHandle h, int32_t v);
int32_t GetRecordMode(MemHandle h);  // 0 for a non-drawing
void SetRecordMode(MemHandle h, int32_t v);  // clamped to 1..4
int32_t GetReserved11(MemHandle h);
void SetSelectionState(MemHandle h, int32_t state);  // 0..3
int32_t GetSelectionState(MemHandle h);

// Clamps of the brush fields, shared by the accessors and the reader.
float ClampOpacity(float v);
float ClampRadius(float v);
int32_t ClampBrushType(int32_t v);
float ClampFeather(float v);

// ---- stroke brushes ----------------------------------------------------------------
bool GetStrokeBrush(MemHandle h, int32_t index, BrushSettings* out);
// Records the stroke for undo, then replaces its brush.
void SetStrokeBrush(MemHandle h, int32_t index, const BrushSettings& brush);
// As SetStrokeBrush, replacing only the flagged fields (colour as a whole).
void SetStrokeBrushPartial(MemHandle h, int32_t index, const BrushSettings& brush, bool color,
                           bool opacity, bool radius, bool type, bool feather, bool stylus);

// ---- recording ------------------------------------------------------------------------
// A stroke being recorded is a 68-byte MemHandle of its own.
bool NewStroke(MemHandle* stroke, float startTime, const BrushSettings& brush);
bool AddSample(MemHandle stroke, float pressure, float x, float y, float scaleX, float scaleY);
// Adds the stroke with a new id (fewer than 2 samples: freed, success).
// The caller's reference is cleared in every case.
bool CommitStroke(MemHandle drawing, MemHandle* stroke);
void DiscardStroke(MemHandle* stroke);
// Adds a complete stroke keeping its id (used by undo).
bool AppendStroke(MemHandle drawing, MemHandle* stroke);

// ---- deleting ---------------------------------------------------------------------------
// The last record moves into the hole; the deleted record goes to undo.
bool DeleteStroke(MemHandle h, int32_t index);
void DeleteLastPainted(MemHandle h);
void DeleteSelected(MemHandle h);

// ---- the selection's common brush ---------------------------------------------------
struct BrushEquality {
    bool field[kSelFieldCount];  // indexed by SelectionField
};
BrushEquality CompareBrushes(const BrushSettings& a, const BrushSettings& b);
// False when a field whose mask is set is not equal.
bool BrushesMatch(const BrushEquality& flags, const int32_t mask[kSelFieldCount]);
void SetSelectionBrush(MemHandle h, const BrushSettings& brush);
void MergeSelectionBrush(MemHandle h, const BrushSettings& brush);
void ApplySelectionBrush(MemHandle h);

#endif

/*
 * Keeps a drawing's header in a MemHandle block of exactly kDrawingBytes, its strokes in one
 * MemHandle array of fixed-size Stroke records, and each stroke's samples in a block of their own.
 * Every accessor reaches the header through DrawingHeader and a record through StrokeAt, which
 * check the block size and the index against both the count and the array's real size. A stroke is
 * recorded in a standalone block: NewStroke starts the shared clock, AddSample grows its samples,
 * and CommitStroke trims them, gives the stroke a new id and appends it. Each change to the array
 * calls InvalidateOrder and tells undo, and the selection's common brush is seeded, merged and
 * applied in that order.
 */
#include "model/drawing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/platform.h"
#include "model/draw_order.h"
#include "model/undo.h"

namespace {

// The stroke start clock: one stroke is recorded at a time.
uint64_t gStrokeStartMicros = 0;

// Seconds since the last NewStroke: 1,500,000 µs gives 1.5f. A second NewStroke restarts the clock
// for any stroke still being recorded.
float ElapsedSeconds() {
    return static_cast<float>(static_cast<double>(PlatformMicroseconds() - gStrokeStartMicros) * 1e-6);
}

}  // namespace

// ---- defaults -----------------------------------------------------------------

BrushSettings DefaultBrush() {
    return BrushSettings{1.0f, 1.0f, 1.0f, 1.0f, 5.0f, kBrushSolid, 0.5f, kStylusRadius};
}

void InitDrawingHeader(Drawing* d) {
    // Zeroing first leaves strokes, counts, order and undo at 0, so only the non-zero defaults
    // need setting below.
    std::memset(d, 0, sizeof *d);
    d->version = kDrawingVersion;
    d->byteOrderMark = kByteOrderMark;
    d->strokeRecordSize = kStrokeBytes;
    d->sampleRecordSize = kSampleBytes;
    d->lastStrokeId = 1;  // the first stroke gets id 2
    d->reserved11 = 1;
    d->recordMode = 1;
    d->brush = DefaultBrush();
    d->selectionBrush = DefaultBrush();
    for (int32_t& f : d->reservedFlags) f = 1;
    for (int32_t& f : d->selectionCommon) f = 1;
}

// ---- validity and plain access ----------------------------------------------------

bool IsDrawing(MemHandle h) { return h != 0 && MemHandleData(h) != nullptr && GetMemHandleSize(h) == kDrawingBytes; }

// A handle of any other size is treated as no drawing, so every accessor built on this returns its
// default for it.
Drawing* DrawingHeader(MemHandle h) { return IsDrawing(h) ? MemPtr<Drawing>(h) : nullptr; }

int32_t GetStrokeCount(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? d->strokeCount : -1;
}

MemHandle GetStrokes(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? d->strokes : 0;
}

Stroke* StrokeAt(MemHandle h, int32_t index) {
    Drawing* d = DrawingHeader(h);
    // Count check first; the array-size check below guards against a stale strokeCount.
    if (d == nullptr || index < 0 || index >= d->strokeCount) return nullptr;
    Stroke* strokes = MemPtr<Stroke>(d->strokes);
    // The array's real size bounds the index too, should the count be wrong.
    if (strokes == nullptr || static_cast<uint32_t>(index) >= GetMemHandleSize(d->strokes) / kStrokeBytes)
        return nullptr;
    return strokes + index;
}

int32_t GetLastStrokeId(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? d->lastStrokeId : 0;
}

MemHandle GetStrokeSamples(MemHandle h, int32_t index) {
    Stroke* s = StrokeAt(h, index);
    return s ? s->samples : 0;
}

int32_t GetStrokeSampleCount(MemHandle h, int32_t index) {
    Stroke* s = StrokeAt(h, index);
    return s ? s->sampleCount : 0;
}

float GetStrokeStartTime(MemHandle h, int32_t index) {
    Stroke* s = StrokeAt(h, index);
    return s ? s->startTime : -1.0f;
}

StrokeSample* StrokeSamples(const Stroke& s) {
    // No samples, or a negative count, gives null even when a block is attached.
    if (s.samples == 0 || s.sampleCount <= 0) return nullptr;
    // A block too small for the count, say 3 counted samples in room for 2, gives null rather than
    // a pointer past its end.
    if (GetMemHandleSize(s.samples) / kSampleBytes < static_cast<uint32_t>(s.sampleCount)) return nullptr;
    return MemPtr<StrokeSample>(s.samples);
}

int32_t FindStrokeIndexById(MemHandle h, int32_t id) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr || d->strokes == 0) return -1;
    // Walking down means that when ids repeat, the highest index holding the id is returned.
    for (int32_t i = d->strokeCount - 1; i >= 0; --i) {
        Stroke* s = StrokeAt(h, i);
        if (s != nullptr && s->id == id) return i;
    }
    return -1;
}

MemHandle StrokeIndicesById(MemHandle h) {
    const int32_t n = GetStrokeCount(h);
    if (n <= 0) return 0;
    // n records of 68 bytes exist, so n pairs of 8 fit a block.
    MemHandle block = NewMemHandle(static_cast<uint32_t>(n) * sizeof(StrokeIdIndex));
    if (block == 0) return 0;
    const Stroke* strokes = MemPtr<Stroke>(GetStrokes(h));
    StrokeIdIndex* pairs = MemPtr<StrokeIdIndex>(block);
    for (int32_t i = 0; i < n; ++i) pairs[i] = StrokeIdIndex{strokes[i].id, i};
    // Equal ids sort by index, so repeats sit side by side with the lowest index first, and the
    // result is the same on every run.
    std::sort(pairs, pairs + n, [](const StrokeIdIndex& a, const StrokeIdIndex& b) {
        return a.id != b.id ? a.id < b.id : a.index < b.index;
    });
    return block;
}

// ---- clamps ------------------------------------------------------------------------
// NaN fails every comparison; it is taken as the lower bound so that
// damaged data cannot carry it into the rasterizer.

float ClampOpacity(float v) { return v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }
// A radius below 0.099 or NaN becomes 0.099, one above 500 becomes 500.
float ClampRadius(float v) { return v >= 0.099f ? (v > 500.0f ? 500.0f : v) : 0.099f; }
// Brush types run 1..12; anything outside is pulled to the nearer end.
int32_t ClampBrushType(int32_t v) { return v < 1 ? 1 : (v > 12 ? 12 : v); }
float ClampFeather(float v) { return v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }

// ---- the current brush --------------------------------------------------------------

float GetBrushOpacity(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    // Clamping on read too means an out-of-range value stored by other code never leaves through
    // these getters.
    return d ? ClampOpacity(d->brush.opacity) : 1.0f;
}
void SetBrushOpacity(MemHandle h, float v) {
    if (Drawing* d = DrawingHeader(h)) d->brush.opacity = ClampOpacity(v);
}
float GetBrushRadius(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    // A non-drawing reports radius 20, not DefaultBrush's 5.
    return d ? ClampRadius(d->brush.radius) : 20.0f;
}
void SetBrushRadius(MemHandle h, float v) {
    if (Drawing* d = DrawingHeader(h)) d->brush.radius = ClampRadius(v);
}
int32_t GetBrushType(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? ClampBrushType(d->brush.brushType) : 1;
}
void SetBrushType(MemHandle h, int32_t v) {
    if (Drawing* d = DrawingHeader(h)) d->brush.brushType = ClampBrushType(v);
}
float GetBrushFeather(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? ClampFeather(d->brush.feather) : 0.5f;
}
void SetBrushFeather(MemHandle h, float v) {
    if (Drawing* d = DrawingHeader(h)) d->brush.feather = ClampFeather(v);
}
int32_t GetBrushStylusFlags(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? d->brush.stylusFlags : 0;
}
void SetBrushStylusFlags(MemHandle h, int32_t v) {
    if (Drawing* d = DrawingHeader(h)) d->brush.stylusFlags = v;
}
void GetBrushColor(MemHandle h, float* r, float* g, float* b) {
    Drawing* d = DrawingHeader(h);
    *r = d ? d->brush.colorR : 1.0f;
    *g = d ? d->brush.colorG : 1.0f;
    *b = d ? d->brush.colorB : 1.0f;
}
void SetBrushColor(MemHandle h, float r, float g, float b) {
    if (Drawing* d = DrawingHeader(h)) {
        // Colour components are stored as given, without a clamp.
        d->brush.colorR = r;
        d->brush.colorG = g;
        d->brush.colorB = b;
    }
}

BrushSettings GetBrush(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr) {
        BrushSettings b = DefaultBrush();
        // These match the defaults of the single-field getters for a non-drawing.
        b.radius = 20.0f;
        b.stylusFlags = 0;
        return b;
    }
    BrushSettings b = d->brush;
    // Only the four clamped fields are corrected; colour and stylus flags are returned as stored.
    b.opacity = ClampOpacity(b.opacity);
    b.radius = ClampRadius(b.radius);
    b.brushType = ClampBrushType(b.brushType);
    b.feather = ClampFeather(b.feather);
    return b;
}

void SetBrush(MemHandle h, const BrushSettings& brush) {
    // Each setter below checks the handle again and applies its own clamp.
    if (!IsDrawing(h)) return;
    SetBrushColor(h, brush.colorR, brush.colorG, brush.colorB);
    SetBrushOpacity(h, brush.opacity);
    SetBrushRadius(h, brush.radius);
    SetBrushType(h, brush.brushType);
    SetBrushFeather(h, brush.feather);
    SetBrushStylusFlags(h, brush.stylusFlags);
}

int32_t GetColorClone(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? d->colorClone : 0;
}
void SetColorClone(MemHandle h, int32_t v) {
    if (Drawing* d = DrawingHeader(h)) d->colorClone = v;
}
int32_t GetRecordMode(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr) return 0;
    // Stored modes outside 1..4 read as the nearer end; a non-drawing reads 0.
    return d->recordMode < 1 ? 1 : (d->recordMode > 4 ? 4 : d->recordMode);
}
void SetRecordMode(MemHandle h, int32_t v) {
    if (Drawing* d = DrawingHeader(h)) d->recordMode = v < 1 ? 1 : (v > 4 ? 4 : v);
}
int32_t GetReserved11(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? d->reserved11 : 0;
}
void SetSelectionState(MemHandle h, int32_t state) {
    // State 0 means no selection: DeleteSelected and ApplySelectionBrush then do nothing.
    if (Drawing* d = DrawingHeader(h)) d->selectionState = state < 0 ? 0 : (state > 3 ? 3 : state);
}
int32_t GetSelectionState(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    return d ? d->selectionState : 0;
}

// ---- stroke brushes --------------------------------------------------------------------

bool GetStrokeBrush(MemHandle h, int32_t index, BrushSettings* out) {
    Stroke* s = StrokeAt(h, index);
    if (s == nullptr) return false;
    *out = s->brush;
    return true;
}

void SetStrokeBrush(MemHandle h, int32_t index, const BrushSettings& brush) {
    // All six flags set: every field of the stroke's brush is replaced.
    SetStrokeBrushPartial(h, index, brush, true, true, true, true, true, true);
}

void SetStrokeBrushPartial(MemHandle h, int32_t index, const BrushSettings& brush, bool color,
                           bool opacity, bool radius, bool type, bool feather, bool stylus) {
    Stroke* s = StrokeAt(h, index);
    if (s == nullptr) return;
    // Undo is given the stroke before any field changes, so it holds the old brush.
    RecordBrushChange(h, *s);
    s = StrokeAt(h, index);  // recording may have moved blocks
    // Stroke brushes are stored as given here; no clamp is applied.
    if (color) {
        s->brush.colorR = brush.colorR;
        s->brush.colorG = brush.colorG;
        s->brush.colorB = brush.colorB;
    }
    if (opacity) s->brush.opacity = brush.opacity;
    if (radius) s->brush.radius = brush.radius;
    if (type) s->brush.brushType = brush.brushType;
    if (feather) s->brush.feather = brush.feather;
    if (stylus) s->brush.stylusFlags = brush.stylusFlags;
}

// ---- recording ---------------------------------------------------------------------------

bool NewStroke(MemHandle* stroke, float startTime, const BrushSettings& brush) {
    *stroke = NewMemHandle(kStrokeBytes);
    // On failure *stroke is 0 and the stroke clock is left unchanged.
    if (*stroke == 0) return false;
    // Sample times and the committed duration are measured from this moment.
    gStrokeStartMicros = PlatformMicroseconds();
    Stroke* s = MemPtr<Stroke>(*stroke);
    std::memset(s, 0, sizeof *s);
    // -1 until CommitStroke gives a real id; AppendStroke keeps whatever id the record carries.
    s->id = -1;
    s->startTime = startTime;
    s->brush = brush;
    return true;
}

bool AddSample(MemHandle stroke, float pressure, float x, float y, float scaleX, float scaleY) {
    Stroke* s = MemPtr<Stroke>(stroke);
    // The exact size check refuses any block that is not a single stroke record, a drawing handle
    // among them.
    if (s == nullptr || GetMemHandleSize(stroke) != kStrokeBytes) return false;
    // Positions are scaled once here, at record time.
    StrokeSample sample{ElapsedSeconds(), x * scaleX, y * scaleY, pressure};
    if (s->samples == 0) {
        MemHandle block = NewMemHandle(kSampleBytes);
        if (block == 0) {
            PlatformBeep();
            return false;
        }
        // Taken again after the allocation, since blocks may move.
        s = MemPtr<Stroke>(stroke);
        s->samples = block;
        s->sampleCount = 0;
    }
    // Computed in 64 bits so a huge sampleCount cannot wrap the product.
    uint64_t needed = (static_cast<uint64_t>(s->sampleCount) + 1) * kSampleBytes;
    uint32_t size = GetMemHandleSize(s->samples);
    if (size < needed) {
        // Grow by 100 samples at a time, not at every pointer event.
        uint64_t grown = static_cast<uint64_t>(size) + 1600u;
        if (grown < needed) grown = needed;
        // On failure the sample is dropped and the stroke keeps its earlier samples and count.
        if (grown > INT32_MAX || !SetMemHandleSize(s->samples, static_cast<uint32_t>(grown))) return false;
    }
    // The count rises only after the block is known to hold the new record.
    MemPtr<StrokeSample>(s->samples)[s->sampleCount] = sample;
    s->sampleCount += 1;
    return true;
}

void DiscardStroke(MemHandle* stroke) {
    // Frees the samples, then the stroke block itself; meant for a standalone stroke, not a record
    // inside the array.
    if (Stroke* s = MemPtr<Stroke>(*stroke)) DisposeMemHandle(s->samples);
    DisposeMemHandle(*stroke);
    *stroke = 0;
}

namespace {

// Adds the record of `*stroke` to the drawing's array; on failure the
// stroke and its samples are freed. The caller's reference is cleared.
bool AddStrokeRecord(MemHandle h, MemHandle* stroke) {
    // Callers have already checked that h is a drawing, so d is not null here.
    Drawing* d = DrawingHeader(h);
    if (d->strokes == 0) {
        // The first stroke needs no copy: its own 68-byte block is a one-record array.
        d->strokes = *stroke;  // the stroke's own block becomes the array
        d->strokeCount = 1;
        *stroke = 0;
    } else if (AppendMemHandle(*stroke, d->strokes) == kMemNoError) {
        d->strokeCount += 1;
        DisposeMemHandle(*stroke);  // its samples now belong to the appended record
        *stroke = 0;
    } else {
        DiscardStroke(stroke);
        return false;
    }
    // Resets orderCount to the new strokeCount, so OrderNeedsRebuild reports true until BuildOrder
    // runs.
    InvalidateOrder(h);
    return true;
}

}  // namespace

bool CommitStroke(MemHandle h, MemHandle* stroke) {
    Stroke* s = MemPtr<Stroke>(*stroke);
    if (s == nullptr) return false;
    // A non-drawing or a block of the wrong size is freed, not added.
    if (!IsDrawing(h) || GetMemHandleSize(*stroke) != kStrokeBytes) {
        DiscardStroke(stroke);
        return false;
    }
    if (s->sampleCount < 2) {  // a click without movement paints nothing
        DiscardStroke(stroke);
        return true;
    }
    // Seconds from NewStroke to the commit.
    s->duration = ElapsedSeconds();
    uint32_t exact = static_cast<uint32_t>(s->sampleCount) * kSampleBytes;
    // Drops the growth slack: 3 samples in 1616 bytes are trimmed to 48.
    if (GetMemHandleSize(s->samples) > exact && !SetMemHandleSize(s->samples, exact)) {
        PlatformBeep();
        DiscardStroke(stroke);
        return false;
    }
    Drawing* d = DrawingHeader(h);
    if (d->lastStrokeId == INT32_MAX) {  // every id is spent; none may be handed out twice
        PlatformBeep();
        DiscardStroke(stroke);
        return false;
    }
    // Ids only rise; if the append then fails this id stays spent and is never handed out again.
    d->lastStrokeId += 1;
    int32_t id = d->lastStrokeId;
    MemPtr<Stroke>(*stroke)->id = id;
    // On failure AddStrokeRecord has already freed the stroke and its samples.
    if (!AddStrokeRecord(h, stroke)) return false;
    RecordAddedStroke(h, id);
    return true;
}

// Unlike CommitStroke, no trim, no new id and no minimum sample count.
bool AppendStroke(MemHandle h, MemHandle* stroke) {
    Stroke* s = MemPtr<Stroke>(*stroke);
    if (s == nullptr) return false;
    if (!IsDrawing(h) || GetMemHandleSize(*stroke) != kStrokeBytes) {
        DiscardStroke(stroke);
        return false;
    }
    int32_t id = s->id;
    if (!AddStrokeRecord(h, stroke)) return false;
    RecordAddedStroke(h, id);
    return true;
}

// ---- deleting -------------------------------------------------------------------------------

bool DeleteStroke(MemHandle h, int32_t index) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr || index < 0 || index > d->strokeCount - 1) return false;
    int32_t last = d->strokeCount - 1;
    // Both the target and the last record must be reachable, as the last one moves into the hole.
    if (StrokeAt(h, index) == nullptr || StrokeAt(h, last) == nullptr) return false;
    // A copy, so undo keeps the record whatever happens to the array afterwards.
    Stroke record = *StrokeAt(h, index);
    RecordDeletedStroke(h, &record);
    DisposeMemHandle(record.samples);  // only when undo did not take them
    // Undo may have moved blocks, so the header and array are fetched again.
    d = DrawingHeader(h);
    Stroke* strokes = MemPtr<Stroke>(d->strokes);
    // The last stroke takes the deleted one's index, so indices held across a delete no longer
    // name the same strokes.
    if (index != last) strokes[index] = strokes[last];
    // The vacated record must not name the moved samples a second time.
    std::memset(&strokes[last], 0, sizeof strokes[last]);
    // Removing the only stroke frees the array, leaving strokes 0 as in a new drawing.
    if (last == 0) {
        DisposeMemHandle(d->strokes);
        d->strokes = 0;
    } else {
        // Shrinking needs no memory; only a locked array refuses, keeping a zeroed spare record.
        SetMemHandleSize(d->strokes, static_cast<uint32_t>(last) * kStrokeBytes);
    }
    d->strokeCount = last;
    InvalidateOrder(h);
    return true;
}

void DeleteLastPainted(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr || d->strokeCount < 1) return;
    d->selectionState = 0;
    int32_t best = -1;
    // The highest id is the latest committed stroke, as ids only rise: ids 2, 5, 3 select index 1.
    for (int32_t i = 0; i < d->strokeCount; ++i) {
        const Stroke* s = StrokeAt(h, i);
        if (s != nullptr && (best < 0 || s->id > StrokeAt(h, best)->id)) best = i;
    }
    if (best < 0) return;
    // Starting a step first makes this deletion undoable on its own.
    BeginUndoStep(h);
    DeleteStroke(h, best);
}

void DeleteSelected(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr || d->selectionState == 0) return;
    // One undo step covers every deleted stroke.
    BeginUndoStep(h);
    // The last record moves into each hole, so walk down from the end.
    for (int32_t i = GetStrokeCount(h) - 1; i >= 0; --i) {
        // Skips an index that a shrinking count has already passed.
        if (i >= GetStrokeCount(h)) continue;
        const Stroke* s = StrokeAt(h, i);
        // Only selected == 1 counts as selected here.
        if (s != nullptr && s->selected == 1) DeleteStroke(h, i);
    }
    DrawingHeader(h)->selectionState = 0;
}

// ---- the selection's common brush ---------------------------------------------------------

BrushEquality CompareBrushes(const BrushSettings& a, const BrushSettings& b) {
    BrushEquality e;
    // Exact float equality; the three colour components count as one field.
    e.field[kSelColor] = a.colorR == b.colorR && a.colorG == b.colorG && a.colorB == b.colorB;
    e.field[kSelOpacity] = a.opacity == b.opacity;
    e.field[kSelRadius] = a.radius == b.radius;
    e.field[kSelType] = a.brushType == b.brushType;
    e.field[kSelFeather] = a.feather == b.feather;
    e.field[kSelStylus] = a.stylusFlags == b.stylusFlags;
    return e;
}

bool BrushesMatch(const BrushEquality& flags, const int32_t mask[kSelFieldCount]) {
    // Fields whose mask is 0 are ignored, so an all-zero mask always matches.
    for (int i = 0; i < kSelFieldCount; ++i)
        if (mask[i] != 0 && !flags.field[i]) return false;
    return true;
}

void SetSelectionBrush(MemHandle h, const BrushSettings& brush) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr) return;
    d->selectionBrush = brush;
    // The seed brush agrees with itself in every field, so all six flags start at 1.
    for (int32_t& f : d->selectionCommon) f = 1;
}

void MergeSelectionBrush(MemHandle h, const BrushSettings& brush) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr) return;
    BrushEquality e = CompareBrushes(d->selectionBrush, brush);
    // Once a field differs from the seed it stays 0: seed opacity 0.5 merged with 0.7 clears the
    // opacity flag for good.
    for (int i = 0; i < kSelFieldCount; ++i) d->selectionCommon[i] &= e.field[i] ? 1 : 0;
}

void ApplySelectionBrush(MemHandle h) {
    Drawing* d = DrawingHeader(h);
    if (d == nullptr || d->selectionState == 0) return;
    const BrushSettings& s = d->selectionBrush;
    BrushSettings& b = d->brush;
    // Only fields that every merged brush shared are copied; they go into the current brush
    // without clamping.
    if (d->selectionCommon[kSelColor]) {
        b.colorR = s.colorR;
        b.colorG = s.colorG;
        b.colorB = s.colorB;
    }
    if (d->selectionCommon[kSelOpacity]) b.opacity = s.opacity;
    if (d->selectionCommon[kSelRadius]) b.radius = s.radius;
    if (d->selectionCommon[kSelType]) b.brushType = s.brushType;
    if (d->selectionCommon[kSelFeather]) b.feather = s.feather;
    if (d->selectionCommon[kSelStylus]) b.stylusFlags = s.stylusFlags;
}

/*
 * Selection and bulk edits over a drawing's strokes. Each stroke has a selected flag, and the
 * drawing keeps a selection state, a summary brush and per-field common flags, which
 * RefreshSelectionSummary rebuilds from the flagged strokes. The select commands set flags through
 * SelectWhere, and the lasso flips the flags of strokes its path crosses, taking the state as its
 * mode. The brush edits open an undo step and end with a refresh. The smoother and re-timer work
 * on the live current drawing.
 */
#include "edit/selection.h"

#include <cmath>
#include <cstring>

#include "core/globals.h"
#include "model/drawing.h"
#include "model/mem_handle.h"
#include "model/undo.h"

namespace {

// Sets every stroke's flag by `pick`, then rebuilds the summary. A
// drawing without strokes is left alone.
template <typename Pick>
void SelectWhere(MemHandle drawing, Pick pick) {
    Drawing* d = DrawingHeader(drawing);
    if (d == nullptr || d->strokeCount < 1) return;
    // The state must be nonzero before the refresh, because the refresh returns early on 0; it
    // sets the state back to 0 when `pick` chose no stroke.
    d->selectionState = 1;
    for (int32_t i = 0; i < d->strokeCount; ++i) {
        Stroke* s = StrokeAt(drawing, i);
        if (s != nullptr) s->selected = pick(*s) ? 1 : 0;
    }
    RefreshSelectionSummary(drawing);
}

}  // namespace

// Any nonzero state counts, including the values 2 and 3 that SelectByPath reads as modes.
bool HasSelection(MemHandle drawing) { return GetSelectionState(drawing) != 0; }

// Counts flags equal to 1, and counts none while the state is 0, even if flags remain set.
int32_t CountSelected(MemHandle drawing) {
    if (!HasSelection(drawing)) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < GetStrokeCount(drawing); ++i)
        if (StrokeAt(drawing, i)->selected == 1) ++count;
    return count;
}

bool IsStrokeSelected(MemHandle drawing, int32_t index) {
    Stroke* s = StrokeAt(drawing, index);
    return s != nullptr && s->selected != 0;
}

void RefreshSelectionSummary(MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    if (d == nullptr || d->selectionState == 0) return;
    bool any = false;
    // Walks from the last stroke down, so the highest-indexed selected stroke seeds the summary
    // brush and earlier ones are merged into it; any nonzero state ends as 1 or 0.
    for (int32_t i = d->strokeCount - 1; i >= 0; --i) {
        Stroke* s = StrokeAt(drawing, i);
        if (s == nullptr || s->selected == 0) continue;
        if (!any) SetSelectionBrush(drawing, s->brush);
        else MergeSelectionBrush(drawing, s->brush);
        any = true;
    }
    d->selectionState = any ? 1 : 0;
}

// ---- selection commands ----------------------------------------------------

void SelectAll(MemHandle drawing) {
    SelectWhere(drawing, [](const Stroke&) { return true; });
}

void SelectVisible(MemHandle drawing) {
    SelectWhere(drawing, [](const Stroke& s) { return s.samplesReached > 0; });
}

void SelectAtTime(MemHandle drawing, float seconds) {
    // |t - start| < 0.02 as an open window with float bounds: a start time
    // typed as t +/- 0.02 is the float on the bound and stays out, as the
    // decimal would. Far from 0 the bounds round toward t and the window
    // narrows (from 2^19 s it can close); a stroke starting at t itself is
    // always in.
    const float low = seconds - 0.02f;
    const float high = seconds + 0.02f;
    SelectWhere(drawing, [seconds, low, high](const Stroke& s) {
        return s.startTime == seconds || (s.startTime > low && s.startTime < high);
    });
}

// The stroke with the largest id wins, and on equal ids the strict comparison keeps the lower
// index. The lambda matches by address, so only that stroke ends up selected.
void SelectLastPainted(MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    if (d == nullptr || d->strokeCount < 1) return;
    int32_t best = 0;
    for (int32_t i = 1; i < d->strokeCount; ++i)
        if (StrokeAt(drawing, i)->id > StrokeAt(drawing, best)->id) best = i;
    SelectWhere(drawing, [last = StrokeAt(drawing, best)](const Stroke& s) { return &s == last; });
}

void SelectInverse(MemHandle drawing) {
    // Each stroke's old flag is read before it is overwritten, so every flag flips; flags left set
    // while the state was 0 still count.
    SelectWhere(drawing, [](const Stroke& s) { return s.selected == 0; });
}

void SelectSimilar(MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    // Adds the unselected strokes that BrushesMatch accepts against the summary brush and its
    // common flags. Selected strokes stay selected, and without a selection nothing happens.
    if (d == nullptr || d->strokeCount < 1 || d->selectionState == 0) return;
    for (int32_t i = 0; i < d->strokeCount; ++i) {
        Stroke* s = StrokeAt(drawing, i);
        if (s == nullptr || s->selected != 0) continue;
        if (BrushesMatch(CompareBrushes(s->brush, d->selectionBrush), d->selectionCommon)) s->selected = 1;
    }
    RefreshSelectionSummary(drawing);
}

void SelectNone(MemHandle drawing) { SetSelectionState(drawing, 0); }

// ---- the lasso ----------------------------------------------------------------

namespace {

struct Segment {
    double x, y, dx, dy;
};

Segment SegmentAt(const StrokeSample* s, int32_t i) {
    return Segment{s[i].x, s[i].y, static_cast<double>(s[i + 1].x) - s[i].x,
                   static_cast<double>(s[i + 1].y) - s[i].y};
}

// Both ends included; parallel segments (w exactly 0) never hit.
bool SegmentsHit(const Segment& p, const Segment& q) {
    // w is the cross product of the two directions, and s and u give where the crossing lies along
    // p and along q. For p (0,0)->(2,0) and q (1,-1)->(1,1): w = 4, s = 0.5 and u = 0.5, a hit.
    double w = p.dx * q.dy - p.dy * q.dx;
    if (w == 0.0) return false;
    double s = ((p.y - q.y) * q.dx - (p.x - q.x) * q.dy) / w;
    double u = ((p.y - q.y) * p.dx - (p.x - q.x) * p.dy) / w;
    return s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0;
}

}  // namespace

int32_t SelectByPath(MemHandle drawing, MemHandle path) {
    Drawing* d = DrawingHeader(drawing);
    const Stroke* lasso = MemPtr<Stroke>(path);
    // The path must be a block of exactly one stroke record with at least two samples, which gives
    // at least one route segment.
    if (d == nullptr || lasso == nullptr || GetMemHandleSize(path) != kStrokeBytes) return 0;
    const StrokeSample* route = StrokeSamples(*lasso);
    if (route == nullptr || lasso->sampleCount < 2) return 0;
    const int32_t routeCount = lasso->sampleCount;
    // The state picks the mode: 0 clears every flag so that hits make a new selection, 2 tests
    // only selected strokes, 3 tests only unselected ones, and 1 tests all. Each hit flips its
    // stroke's flag.
    const int32_t mode = d->selectionState;

    int32_t changed = 0;
    for (int32_t i = 0; i < d->strokeCount; ++i) {
        Stroke* s = StrokeAt(drawing, i);
        if (s == nullptr) continue;
        if (mode == 2 && s->selected == 0) continue;
        if (mode == 3 && s->selected != 0) continue;
        if (mode == 0) s->selected = 0;
        if (s->samplesReached <= 0) continue;  // not drawn by the last render
        const StrokeSample* samples = StrokeSamples(*s);
        if (samples == nullptr) continue;
        // Only the samples drawn by the last render are tested, never more than the stroke holds.
        const int32_t m = s->samplesReached < s->sampleCount ? s->samplesReached : s->sampleCount;

        bool hit = false;
        for (int32_t a = 0; a + 1 < m && !hit; ++a) {
            const Segment stroke = SegmentAt(samples, a);
            for (int32_t b = 0; b + 1 < routeCount && !hit; ++b) hit = SegmentsHit(stroke, SegmentAt(route, b));
        }
        if (hit) {
            s->selected = s->selected != 0 ? 0 : 1;
            ++changed;
        }
    }
    if (changed > 0) d->selectionState = 1;
    if (d->selectionState != 0) RefreshSelectionSummary(drawing);
    return changed;
}

// ---- changing the selected strokes -----------------------------------------

namespace {

struct CodeField {
    int32_t code;
    SelectionField field;
};

// Element numbers of the brush control (and the menu's uses of them).
constexpr CodeField kSettingCodes[] = {
    {2, kSelType},     {17, kSelType},
    {3, kSelColor},    {11, kSelColor},   {18, kSelColor},
    {4, kSelRadius},   {13, kSelRadius},  {19, kSelRadius},
    {5, kSelOpacity},  {14, kSelOpacity}, {20, kSelOpacity},
    {6, kSelFeather},  {15, kSelFeather}, {22, kSelFeather},
    {7, kSelStylus},   {8, kSelStylus},   {21, kSelStylus},
};

}  // namespace

int32_t SelectionFieldOfCode(int32_t code) {
    for (const CodeField& c : kSettingCodes)
        if (c.code == code) return c.field;
    return -1;
}

bool ApplyBrushToSelection(MemHandle drawing, int32_t code) {
    if (!IsDrawing(drawing) || !HasSelection(drawing)) return false;
    BeginUndoStep(drawing);
    const int32_t field = SelectionFieldOfCode(code);
    // The field just set on the brush is marked common, so it is applied to every selected stroke
    // along with the fields that were already common.
    if (field >= 0) DrawingHeader(drawing)->selectionCommon[field] = 1;

    const BrushSettings brush = GetBrush(drawing);
    int32_t common[kSelFieldCount];
    std::memcpy(common, DrawingHeader(drawing)->selectionCommon, sizeof common);
    // Each selected stroke takes from the current brush only the fields whose common flag is set.
    // An unknown code still applies those fields after opening an undo step, but returns false.
    for (int32_t i = GetStrokeCount(drawing) - 1; i >= 0; --i) {
        if (StrokeAt(drawing, i)->selected == 0) continue;
        SetStrokeBrushPartial(drawing, i, brush, common[kSelColor] != 0, common[kSelOpacity] != 0,
                              common[kSelRadius] != 0, common[kSelType] != 0, common[kSelFeather] != 0,
                              common[kSelStylus] != 0);
    }
    // The summary must describe the strokes as they are now, or Similar
    // would match their old settings.
    RefreshSelectionSummary(drawing);
    return field >= 0;
}

void ScaleSelectionRadius(MemHandle drawing, float factor) {
    if (!IsDrawing(drawing) || !HasSelection(drawing)) return;
    BeginUndoStep(drawing);  // recorded as an edit of its own, like every other
    for (int32_t i = GetStrokeCount(drawing) - 1; i >= 0; --i) {
        Stroke* s = StrokeAt(drawing, i);
        if (s->selected == 0) continue;
        BrushSettings brush = s->brush;
        brush.radius *= factor;
        SetStrokeBrush(drawing, i, brush);
    }
    RefreshSelectionSummary(drawing);
}

// ---- the smoother -----------------------------------------------------------------

namespace {

struct Point {
    double x, y;
};

// Copies the samples worth keeping from `in` (n > 2) to `out`; returns
// how many were kept. Positions are compared in pixels.
int32_t ThinSamples(const StrokeSample* in, int32_t n, StrokeSample* out, double width, double height,
                    double maxError) {
    auto pixel = [&](int32_t i) { return Point{in[i].x * width, in[i].y * height}; };
    int32_t k = 0;
    out[k++] = in[0];
    int32_t i = 1;
    while (i <= n - 2) {
        const Point a = pixel(i - 1), b = pixel(i), next = pixel(i + 1);
        const double length = std::hypot(next.x - a.x, next.y - a.y);
        bool keep = false;
        if (length != 0.0) {  // coinciding neighbours: the middle sample goes
            // d is b's distance from the line a-next, weighted up by a quarter of that line's
            // length. For a (0,0), b (2,1), next (4,0): d = 1, length 4, weight 2, so b stays when
            // maxError is below 2.
            double d = std::fabs((a.y - b.y) * (next.x - a.x) - (a.x - b.x) * (next.y - a.y)) / length;
            keep = d * (1.0 + 0.25 * length) > maxError;
        }
        if (keep) {
            out[k++] = in[i];
            i += 1;
            continue;
        }
        // A dropped sample's follower is kept untested, so no two
        // neighbours go in one pass.
        if (i + 1 > n - 2) break;
        out[k++] = in[i + 1];
        i += 2;
    }
    out[k++] = in[n - 1];
    return k;
}

// One pass over the stroke; true when it lost samples. A stroke whose new
// block cannot be made (or trimmed) is left as it was.
bool SmoothStrokeOnce(MemHandle drawing, int32_t index, double width, double height, double maxError) {
    // n is read before the allocation, and the stroke pointer is taken only after it and again
    // after the resize, so no pointer from before an allocation is used after one.
    const int32_t n = StrokeAt(drawing, index)->sampleCount;
    MemHandle block = NewMemHandle(static_cast<uint32_t>(n) * kSampleBytes);
    if (block == 0) return false;
    Stroke* s = StrokeAt(drawing, index);
    const int32_t k = ThinSamples(StrokeSamples(*s), n, MemPtr<StrokeSample>(block), width, height, maxError);
    // k equal to n means the pass dropped nothing, and returning false here ends the passes for
    // this stroke.
    if (k >= n || !SetMemHandleSize(block, static_cast<uint32_t>(k) * kSampleBytes)) {
        DisposeMemHandle(block);
        return false;
    }
    s = StrokeAt(drawing, index);
    DisposeMemHandle(s->samples);
    s->samples = block;
    s->sampleCount = k;
    return true;
}

}  // namespace

bool SmoothSelection(PF_InData* in_data, float maxError) {
    const MemHandle drawing = CurrentDrawing.live;
    if (in_data == nullptr || !IsDrawing(drawing) || !HasSelection(drawing)) return false;
    const double width = in_data->width, height = in_data->height;
    bool changed = false;
    for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) {
        // Passes repeat on one stroke until a pass drops nothing or fails, or until five samples
        // or fewer remain; ThinSamples needs more than two.
        for (;;) {
            const Stroke* s = StrokeAt(drawing, i);
            if (s->selected == 0 || s->sampleCount <= 5 || StrokeSamples(*s) == nullptr) break;
            if (!SmoothStrokeOnce(drawing, i, width, height, maxError)) break;
            changed = true;
        }
    }
    return changed;
}

// ---- the re-timer -------------------------------------------------------------------

bool RetimeSelection(PF_InData* /*in_data*/, float factor) {
    const MemHandle drawing = CurrentDrawing.live;
    // A factor of 1, zero, a negative factor or NaN changes nothing and returns false.
    if (factor == 1.0f || !(factor > 0.0f)) return false;
    if (!HasSelection(drawing) || GetStrokeCount(drawing) < 1) return false;
    bool retimed = false;
    for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) {
        const Stroke* s = StrokeAt(drawing, i);
        if (s->selected == 0 || s->samples == 0) continue;
        if (StrokeSample* samples = StrokeSamples(*s))
            for (int32_t j = 0; j < s->sampleCount; ++j) samples[j].time *= factor;
        retimed = true;
    }
    return retimed;
}

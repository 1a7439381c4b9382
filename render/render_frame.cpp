/*
 * Renders one frame: the output is first set to a copy of the input or cleared, then the current
 * drawing is made live (created, or read back from its flat form), its strokes are drawn in draw
 * order, and the result is combined with the input by the composite mode. DrawStrokes gets the
 * frame time from ComputeFrameTiming and the wiggle settings from SetUpWiggle. For each stroke it
 * takes a draw-or-skip decision from ChooseStroke, which uses HoldTime in the hold mode. One
 * stroke buffer, the size of the input, is made on the first drawn stroke, shared by all strokes
 * of the frame, then released. The drawing handle stays locked for the whole stroke pass, and the
 * stroke block stays locked for the loop.
 */
#include "render/render_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/globals.h"
#include "core/params.h"
#include "core/platform.h"
#include "core/sequence.h"
#include "dialogs/preferences.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "model/mem_handle.h"
#include "render/brush.h"
#include "render/composite.h"
#include "render/numeric.h"
#include "render/wiggle.h"

namespace {

// Saturates instead of wrapping: a progress value past 2^31 - 1 is reported as INT32_MAX, not as a
// negative number.
A_long ClampToLong(int64_t v) { return static_cast<A_long>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A time scale of 0 is read as 1, so the divisions by it below never divide by zero.
double TimeScale(const PF_InData* in_data) { return in_data->time_scale > 0 ? in_data->time_scale : 1.0; }

// The stroke buffer and its row spans, alive while strokes are drawn.
struct StrokeBuffer {
    PF_EffectWorld world{};
    // Set as soon as new_world succeeds, before the fill, so Release disposes the world even when
    // the fill fails.
    bool exists = false;
    // One RowSpan per buffer row; 0 when not allocated, which Create reports as out of memory.
    MemHandle spans = 0;

    PF_Err Create(PF_InData* in_data, const PF_EffectWorld& input) {
        PF_Err err = in_data->utils->new_world(in_data->effect_ref, input.width, input.height, 0, &world);
        if (err != PF_Err_NONE) return err;
        exists = true;
        err = in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, &world);
        if (err != PF_Err_NONE) return err;
        // Sized in 64 bits: 2^29 rows and more would wrap to a few bytes.
        const uint64_t rows = world.height > 0 ? static_cast<uint64_t>(world.height) : 0u;
        const uint64_t bytes = rows * sizeof(RowSpan);
        // Past UINT32_MAX bytes no block is asked for and spans stays 0.
        spans = bytes <= UINT32_MAX ? NewMemHandle(static_cast<uint32_t>(bytes)) : 0;
        return spans == 0 ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE;
    }
    // Callable whether or not Create ran or succeeded: the world is disposed only if it was made,
    // and both fields are reset so a second call disposes nothing twice.
    void Release(PF_InData* in_data) {
        if (exists) in_data->utils->dispose_world(in_data->effect_ref, &world);
        exists = false;
        DisposeMemHandle(spans);
        spans = 0;
    }
};

// The strokes of a live drawing, drawn in order into the output.
PF_Err DrawStrokes(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output, MemHandle h) {
    Drawing* d = DrawingHeader(h);
    const int32_t playback = params[kParamPlaybackMode]->u.pd.value;
    // The playback mode read from the parameter is written into the drawing header on every
    // render.
    d->playbackMode = playback;

    FrameTiming timing;
    PF_Err err = ComputeFrameTiming(in_data, playback, &timing);
    if (err != PF_Err_NONE) return err;
    WiggleBlock wiggle;
    err = SetUpWiggle(in_data, params, &wiggle);
    if (err != PF_Err_NONE) return err;

    const int32_t count = d->strokeCount;
    int64_t progress_base = 0;
    // When the draw order must be rebuilt, progress_base counts that work as already done, so
    // progress runs from progress_base / (count + progress_base); 1,000 strokes give 1,000,000 /
    // 16384 = 61.
    if (OrderNeedsRebuild(h)) {
        // count² overflows 32 bits from 46,341 strokes on.
        progress_base = static_cast<int64_t>(count) * count / 16384;
        err = BuildOrder(in_data, h);
        if (err != PF_Err_NONE) return err;
        // The header pointer is fetched again from the handle after BuildOrder, which works on
        // that same handle, rather than kept from before.
        d = DrawingHeader(h);
    }

    OnionSkinSettings onion;
    // Without readable global settings, the onion-skin defaults from the preferences are used.
    if (!GetOnionSkinSettings(in_data->global_data, &onion)) onion = DefaultPreferences().onionSkin;

    const MemHandle stroke_block = d->strokes;
    LockMemHandle(stroke_block);
    Stroke* strokes = MemPtr<Stroke>(stroke_block);
    // Never trust the count beyond the records the block holds.
    const int32_t records =
        strokes == nullptr ? 0 : std::min<int32_t>(count, static_cast<int32_t>(GetMemHandleSize(stroke_block) / kStrokeBytes));

    // Only the hold mode needs the hold time, and it looks only at the first records strokes.
    const double hold = playback == kPlayHold ? HoldTime(strokes, records, timing.time) : 0.0;

    PF_EffectWorld* input = &params[kParamInput]->u.ld.world;
    StrokeBuffer buffer;
    StrokeRenderRecord base{};
    base.onionOpacity = onion.opacity;
    std::copy(onion.colorA, onion.colorA + 3, base.onionColorA);
    std::copy(onion.colorB, onion.colorB + 3, base.onionColorB);
    base.wiggle = wiggle;

    // k walks draw-order positions and StrokeAtOrder maps each one to a stroke index. Indices
    // outside 0..records - 1 are skipped but still count toward progress. The loop stops on the
    // first error, including one returned by the progress callback.
    for (int32_t k = 0; k < count && err == PF_Err_NONE; ++k) {
        const int32_t index = StrokeAtOrder(h, k);
        if (index >= 0 && index < records) {
            Stroke* stroke = strokes + index;
            // Every visited stroke has samplesReached reset, and with selectionState 0 its
            // selection cleared, whether or not it is drawn.
            if (d->selectionState == 0) stroke->selected = 0;
            stroke->samplesReached = 0;
            const StrokeChoice choice = ChooseStroke(playback, stroke->startTime, timing, hold, onion);
            if (choice.drawn) {
                // The buffer is made on the first stroke that is drawn, so a frame where no stroke
                // is chosen allocates nothing.
                if (!buffer.exists || buffer.spans == 0) {
                    err = buffer.Create(in_data, *input);
                    if (err != PF_Err_NONE) break;
                }
                // Each stroke starts from the shared base (onion colours and wiggle) and adds its
                // own fields.
                StrokeRenderRecord record = base;
                record.timeLimited = choice.timeLimited;
                // Seconds from the stroke's start to the frame time; negative for a stroke that
                // starts later.
                record.timeLimit = static_cast<float>(timing.time - stroke->startTime);
                record.onionSide = choice.onionSide;
                // The stroke's index, not its draw position, so the seed stays with the stroke
                // when the order changes.
                record.strokeSeed = index;
                record.spans.bufferHeight = buffer.world.height;
                // The dirty row range starts inverted, with top at the last row and bottom at 0:
                // an empty range for this stroke.
                record.spans.dirtyTop = buffer.world.height - 1;
                record.spans.dirtyBottom = 0;
                record.spans.rows = MemPtr<RowSpan>(buffer.spans);
                err = RenderStroke(in_data, stroke, input, output, &buffer.world, record);
                if (err != PF_Err_NONE) break;
            }
        }
        if (in_data->inter.progress != nullptr) {
            err = in_data->inter.progress(in_data->effect_ref, ClampToLong(k + progress_base),
                                          ClampToLong(count + progress_base));
        }
    }

    // Reached on every exit from the loop, so the stroke block is unlocked and the buffer released
    // after errors too.
    UnlockMemHandle(stroke_block);
    buffer.Release(in_data);
    return err;
}

}  // namespace

PF_Err ComputeFrameTiming(PF_InData* in_data, int32_t playbackMode, FrameTiming* timing) {
    const double scale = TimeScale(in_data);
    double t;
    // In these three modes the time is the integral of the playback speed over the layer's time,
    // so a constant speed of 1 gives the current time and a speed of 2 gives twice it; other modes
    // use the current time directly.
    if (playbackMode == kPlayPast || playbackMode == kPlayHold || playbackMode == kPlayAnimate) {
        double integral = 0.0;
        PF_Err err = IntegrateParamOverTime(in_data, kParamPlaybackSpeed, &integral);
        if (err != PF_Err_NONE) return err;
        t = integral / scale;
    } else {
        t = in_data->current_time / scale;
    }
    // A time-reversed layer steps backwards; a frame still lasts as long.
    double f = std::fabs(in_data->local_time_step / scale);
    if (f == 0.0) f = std::fabs(in_data->time_step / scale);
    if (f == 0.0) f = 1.0;
    // Except in the All and Animate modes, t is moved onto the frame grid: values from a quarter
    // frame before one boundary up to a quarter frame before the next map to that boundary. With f
    // = 1/30 s, t = 0.09 gives floor(2.95) = 2 frames, or 0.0667 s; t = 0.095 gives 3 frames, or
    // 0.1 s.
    if (playbackMode != kPlayAll && playbackMode != kPlayAnimate) t = std::floor((t + 0.25 * f) / f) * f;
    timing->time = t;
    timing->frameDuration = f;
    return PF_Err_NONE;
}

double HoldTime(const Stroke* strokes, int32_t count, double time) {
    // No stroke started yet holds nothing. (Starting from -time would hold a
    // stroke of the future whenever the time runs negative.)
    double hold = -std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < count; ++i) {
        const double s = strokes[i].startTime;
        // Example: with starts 0.5, 1.0 and 2.0 and time 1.005, the hold is 1.0, since 1.0 <=
        // 1.015 and 2.0 is later. With no start at or before time + 0.01, the result stays
        // -infinity.
        if (s <= time + 0.01 && s > hold) hold = s;
    }
    return hold;
}

StrokeChoice ChooseStroke(int32_t playbackMode, double s, const FrameTiming& timing, double hold,
                          const OnionSkinSettings& onion) {
    const double t = timing.time;
    const double f = timing.frameDuration;
    // d is how long ago the stroke started; it is positive for a stroke that began before the
    // frame.
    const double d = t - s;
    StrokeChoice c{false, false, 0};
    switch (playbackMode) {
        case kPlayAll: c.drawn = true; break;
        // A start up to 0.01 s after the frame time still counts as past.
        case kPlayPast: c.drawn = d >= -0.01; break;
        // Draws the strokes that start within half a frame after the hold time. With the hold at
        // -infinity the upper bound is -infinity too, so nothing is drawn.
        case kPlayHold: c.drawn = hold <= s && s <= hold + f * 0.5; break;
        case kPlayAnimate:
            // Strictly after the start, so a stroke starting exactly at the frame time is not
            // drawn yet; the record marks it time-limited, with timeLimit = d.
            c.drawn = d > 0.0;
            c.timeLimited = true;
            break;
        // Only strokes started from 0.99 of a frame before the frame time up to 0.01 s after it.
        case kPlayCurrentFrame: c.drawn = d >= -0.01 && d <= f * 0.99; break;
        case kPlayOnionSkin: {
            const double lo = -static_cast<double>(onion.framesForward) * f - f * 0.5;
            const double hi = static_cast<double>(onion.framesBackward) * f + f * 0.5;
            // Equivalent to t - hi <= s <= t - lo: with f = 1 and two frames each way, the frame
            // at t = 10 draws strokes starting from 7.5 to 12.5.
            c.drawn = s + hi >= t && s + lo <= t;
            // The side is the whole frames of d as TruncToInt gives them; a 0 outside the
            // own-frame window [-0.01, 0.99 f] is pushed to -1 or 1. With f = 1 and t = 10: s = 8
            // gives 2, s = 9.5 gives 0, s = 9.005 gives 1, and s = 10.5 gives -1.
            c.onionSide = TruncToInt(d / f);
            if (c.onionSide == 0) {
                if (d < -0.01) c.onionSide = -1;
                else if (d > f * 0.99) c.onionSide = 1;
            }
            break;
        }
        // An unknown mode draws every stroke, like All.
        default: c.drawn = true; break;
    }
    return c;
}

PF_Err RenderFrame(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output) {
    // Without an output there is nothing to draw into; the drawing is not
    // touched (not even rebuilt from its flat form).
    if (output == nullptr || params == nullptr) return PF_Err_NONE;
    PF_EffectWorld* input = &params[kParamInput]->u.ld.world;
    const int32_t composite = params[kParamCompositeMode]->u.pd.value;

    // ---- the output starts as the input or as transparent black
    PF_Err err;
    // The two in-original composite modes start from a copy of the input; every other mode starts
    // from the cleared output.
    if (composite == kCompInOriginal || composite == kCompInOriginalAlphaOnly)
        err = in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
    else
        err = in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, output);
    if (err != PF_Err_NONE) return err;

    // ---- a live drawing
    if (CurrentDrawing.IsNull()) {
        // With no drawing at all the host beeps twice and one is made. If EnsureDrawing still
        // leaves none, its error is returned, or out of memory when it reported no error.
        PlatformBeep();
        PlatformBeep();
        err = EnsureDrawing(in_data, out_data);
        if (CurrentDrawing.IsNull()) return err != PF_Err_NONE ? err : PF_Err_OUT_OF_MEMORY;
    }
    // A flat drawing is read back into live form before use. A refusal maps to out of memory when
    // the last memory error was memory-full, and to damaged data otherwise.
    if (CurrentDrawing.IsFlat()) {
        bool refused = false;
        CurrentDrawing = ReadDrawing(in_data, out_data, CurrentDrawing, &refused);
        if (refused) return LastMemError == kMemFullErr ? PF_Err_OUT_OF_MEMORY : PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    const MemHandle h = CurrentDrawing.live;
    // The live handle must check out as a drawing before it is locked.
    if (!IsDrawing(h)) return PF_Err_INTERNAL_STRUCT_DAMAGED;

    LockMemHandle(h);
    // Strokes are drawn only when there are any, and the handle is unlocked whether or not drawing
    // failed.
    if (DrawingHeader(h)->strokeCount > 0) err = DrawStrokes(in_data, params, output, h);
    UnlockMemHandle(h);
    if (err != PF_Err_NONE) return err;

    // Compositing runs only after a successful stroke pass.
    CompositeLayer(composite, output, input);
    return PF_Err_NONE;
}

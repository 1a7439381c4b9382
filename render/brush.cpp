/*
 * Turns one stroke's samples into dabs in the stroke buffer, then into the output image.
 * RenderStroke fills its by-value render record with colour, radius and spacing, smooths the
 * samples into a B-spline point list with SmoothStrokePath, and hands that list to DrawStrokePath.
 * DrawStrokePath runs WalkStrokePath, which places dabs at fixed pixel steps and passes them
 * through a DabSurface into a DabBatch; the batch flushes them to the kernels. The process-wide
 * raster path picks the fast or reference kernels at each dispatch. fast::BeginStroke comes before
 * the walk, and the composite or ClearDirtySpans (which calls fast::EndStroke) closes it.
 */
#include "render/brush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/drawing.h"
#include "model/mem_handle.h"
#include "render/brush_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace brush_detail;

namespace {

// It is read at BeginStroke, at each dab and at the composite, so all three agree only when it
// does not change during a stroke.
RasterPath gRasterPath = RasterPath::kFast;

bool Fast() { return gRasterPath == RasterPath::kFast; }

// Pixel positions beyond a million pixels only come from damaged data;
// clamping them keeps every step of the walk a visible fraction of its
// segment, so the walk always ends.
constexpr float kMaxPixelCoordinate = 1.0e6f;

// NaN fails the first test and becomes 0. Anything at or below -1e6, including -infinity, becomes
// -1e6, and anything at or above 1e6 becomes 1e6: 2.5e6 gives 1e6.
float ClampCoordinate(float v) {
    if (!(v > -kMaxPixelCoordinate)) return v != v ? 0.0f : -kMaxPixelCoordinate;
    return v < kMaxPixelCoordinate ? v : kMaxPixelCoordinate;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// BrushShape can yield 0 to 7; a value without a case here draws nothing.
void DrawDab(int32_t shape, float r, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
             SpanRecord* spans) {
    switch (shape) {
        case kBrushSolid: DabSolid(r, x, y, color, buffer, spans); break;
        case kBrushPaint: DabPaint(r, feather, x, y, color, buffer, spans); break;
        case kBrushAir: DabAir(r, x, y, color, buffer, spans); break;
        case kBrushSquare: DabSquare(r, feather, x, y, color, buffer, spans); break;
        default: break;
    }
}

// The walk hands its dabs over in batches, which the kernels then draw in
// order: the two loops run measurably faster apart than interleaved dab by
// dab. The walk never reads the buffer, so the pixels are the same. The
// fast Solid kernels take a whole batch at once (the maximum rule does not
// care about order).
struct DabBatch {
    // BatchDab flushes when the array reaches this size, so count never exceeds it.
    static constexpr int kSize = 256;
    PF_EffectWorld* buffer;
    SpanRecord* spans;
    PF_InData* in_data;
    PF_Err interrupt = PF_Err_NONE;
    int count = 0;
    PlacedDab dabs[kSize];

    // One walk passes the same shape for all its dabs, so the first dab's shape stands for the
    // whole batch. Non-Solid shapes, and every shape on the reference path, go dab by dab in
    // placement order. count returns to 0 either way so the batch can refill.
    void Flush() {
        if (count > 0 && Fast() && dabs[0].shape == kBrushSolid) {
            fast::DabsSolid(dabs, count, buffer, spans);
            count = 0;
            return;
        }
        for (int k = 0; k < count; ++k) {
            const PlacedDab& d = dabs[k];
            DrawDab(d.shape, d.radius, d.feather, d.x, d.y, d.color, buffer, spans);
        }
        count = 0;
    }
};

// The final, partial batch is flushed by DrawStrokePath after the walk.
void BatchDab(void* context, int32_t shape, float r, float feather, float x, float y, PF_Pixel color) {
    auto* batch = static_cast<DabBatch*>(context);
    batch->dabs[batch->count++] = PlacedDab{shape, r, feather, x, y, color};
    if (batch->count == DabBatch::kSize) batch->Flush();
}

// A walk far beyond the buffer (damaged samples) can take many seconds; the
// host gets its chance to cancel, as between strokes.
bool HostKeepsGoing(void* context) {
    // Keeps the host's answer in the batch, where DrawStrokePath reads it back for its caller.
    auto* batch = static_cast<DabBatch*>(context);
    batch->interrupt = AskHostAbort(batch->in_data);
    return batch->interrupt == PF_Err_NONE;
}

// The walk's view of a point list: pixel positions, clamped indices.
struct PathPoints {
    const float* points;
    int32_t last;
    float width, height;
    double (*sqrt)(double);

    int32_t Next(int32_t k) const { return k < last ? k + 1 : last; }
    float Time(int32_t k) const { return points[k * 4]; }
    float X(int32_t k) const { return ClampCoordinate(points[k * 4 + 1] * width); }
    float Y(int32_t k) const { return ClampCoordinate(points[k * 4 + 2] * height); }
    float Pressure(int32_t k) const { return points[k * 4 + 3]; }
    // Uses the square root the walk was given, which is the host's when it offers one.
    float Distance(float dx, float dy) const { return static_cast<float>(sqrt(dx * dx + dy * dy)); }
    float Length(int32_t k) const {
        int32_t n = Next(k);
        return Distance(X(n) - X(k), Y(n) - Y(k));
    }
};

double LibrarySqrt(double v) { return std::sqrt(v); }

}  // namespace

// 0x0B gives 3.
int32_t BrushShape(int32_t brushType) { return brushType & 7; }

// The walk steps radius × spacing + 1 pixels, so a Solid dab of radius 10 is followed by the next
// one 3 pixels on. Unknown shapes get 0.25.
float SpacingForShape(int32_t shape) {
    switch (shape) {
        case kBrushSolid: return 0.2f;
        case kBrushPaint: return 0.3f;
        case kBrushAir: return 0.3f;
        case kBrushSquare: return 0.1f;
        default: return 0.25f;
    }
}

// Weights the top colour by top alpha × 255 and the bottom colour by (255 − top alpha) × bottom
// alpha. Top alpha 128, red 255, over opaque black: wt 32640, wb 32385, red 255 × 32640 / 65025 =
// 128, alpha 128 + 255 − 128 = 255. The early returns keep sum above 0.
PF_Pixel BlendOver(PF_Pixel top, PF_Pixel bottom) {
    if (top.alpha == 0) return bottom;
    if (top.alpha == 255 || bottom.alpha == 0) return top;
    const int32_t wt = top.alpha * 255;
    const int32_t wb = (255 - top.alpha) * bottom.alpha;
    const int32_t sum = wt + wb;
    PF_Pixel out;
    out.red = static_cast<A_u_char>((bottom.red * wb + top.red * wt) / sum);
    out.green = static_cast<A_u_char>((bottom.green * wb + top.green * wt) / sum);
    out.blue = static_cast<A_u_char>((bottom.blue * wb + top.blue * wt) / sum);
    out.alpha = static_cast<A_u_char>(top.alpha + bottom.alpha - (top.alpha * bottom.alpha) / 255);
    return out;
}

void SetRasterPath(RasterPath path) { gRasterPath = path; }
RasterPath GetRasterPath() { return gRasterPath; }

void DabSolid(float r, float x, float y, PF_Pixel c, PF_EffectWorld* b, SpanRecord* s) {
    Fast() ? fast::DabSolid(r, x, y, c, b, s) : reference::DabSolid(r, x, y, c, b, s);
}
void DabPaint(float r, float f, float x, float y, PF_Pixel c, PF_EffectWorld* b, SpanRecord* s) {
    Fast() ? fast::DabPaint(r, f, x, y, c, b, s) : reference::DabPaint(r, f, x, y, c, b, s);
}
void DabAir(float r, float x, float y, PF_Pixel c, PF_EffectWorld* b, SpanRecord* s) {
    Fast() ? fast::DabAir(r, x, y, c, b, s) : reference::DabAir(r, x, y, c, b, s);
}
void DabSquare(float r, float f, float x, float y, PF_Pixel c, PF_EffectWorld* b, SpanRecord* s) {
    Fast() ? fast::DabSquare(r, f, x, y, c, b, s) : reference::DabSquare(r, f, x, y, c, b, s);
}

// Ends the fast kernels' stroke state whichever path ran. Columns are clamped to the buffer. A row
// still holding the empty span (9999, −1) has right < left and is skipped. Each pixel is 4 bytes.
void ClearDirtySpans(PF_EffectWorld* buffer, SpanRecord* spans) {
    fast::EndStroke();
    int32_t top, bottom;
    DirtyRowRange(spans, buffer->height, &top, &bottom);
    for (int32_t row = top; row <= bottom; ++row) {
        const RowSpan s = spans->rows[row];
        const int32_t left = std::max(s.left, 0);
        const int32_t right = std::min(s.right, buffer->width - 1);
        if (right >= left) std::memset(Row(buffer, row) + left, 0, static_cast<size_t>(right - left + 1) * 4);
    }
}

// ---- the walk ----------------------------------------------------------------------

int32_t DrawStrokePath(PF_InData* in_data, PF_EffectWorld* buffer, const float* points, int32_t last,
                       const StrokeRenderRecord& record, SpanRecord* spans, PF_Err* interrupt) {
    // Takes the host's sqrt from the ANSI utility table when in_data offers one, else std::sqrt.
    double (*root)(double) = LibrarySqrt;
    if (in_data != nullptr && in_data->utils != nullptr && in_data->utils->ansi.sqrt != nullptr)
        root = in_data->utils->ansi.sqrt;
    DabBatch batch;
    batch.buffer = buffer;
    batch.spans = spans;
    batch.in_data = in_data;
    const int32_t reached = WalkStrokePath(root, static_cast<float>(buffer->width), static_cast<float>(buffer->height),
                                           points, last, record, DabSurface{BatchDab, &batch, HostKeepsGoing});
    // Draws the dabs still waiting in the batch, also when the host interrupted the walk.
    batch.Flush();
    if (interrupt != nullptr) *interrupt = batch.interrupt;
    return reached;
}

int32_t WalkStrokePath(double (*root)(double), float width, float height, const float* points, int32_t last,
                       const StrokeRenderRecord& record, const DabSurface& surface) {
    // A null list or a negative last places no dab and reports 0.
    if (points == nullptr || last < 0) return 0;
    PathPoints path{points, last, width, height, root};
    const bool radius_by_pressure = (record.pressureMode & kStylusRadius) != 0;
    const bool opacity_by_pressure = (record.pressureMode & kStylusOpacity) != 0;
    // The closing dab at the last point is drawn only for wiggled strokes. It is dropped when the
    // time limit cuts the walk or the host stops it.
    bool end_dab = record.wiggle.on != 0;
    const float base_radius = record.radius;
    const int32_t base_alpha = record.color.alpha;
    const int32_t shape = BrushShape(record.brushType);
    PF_Pixel color = record.color;
    // The strength pressure scales: the base alpha, or the time limit's
    // fraction of it for the dab that ends the walk.
    int32_t pressure_base_alpha = base_alpha;
    float r = base_radius;

    // The first segment's length is taken as at least 0.01 pixel, which also replaces NaN, so
    // next_t never divides by zero.
    float length = path.Length(0);
    if (!(length >= 0.01f)) length = 0.01f;
    float t = 0.0f;
    int32_t i = 0;
    // Every dab position in the walk, the end dab included, carries this half-pixel shift.
    float x = path.X(0) - 0.5f, y = path.Y(0) - 0.5f;
    float time = path.Time(0);
    float dab_x = x, dab_y = y;
    int32_t reset_segment = -1;  // segment whose fraction last wrapped to 0
    int32_t steps_to_check = kWalkStepsBetweenChecks;

    do {
        // The host is asked once every kWalkStepsBetweenChecks (65536) iterations; stopping drops
        // the end dab.
        if (surface.keepGoing != nullptr && --steps_to_check == 0) {
            steps_to_check = kWalkStepsBetweenChecks;
            if (!surface.keepGoing(surface.context)) {
                end_dab = false;
                break;
            }
        }
        // ---- this dab
        const float p = path.Pressure(i) + (path.Pressure(path.Next(i)) - path.Pressure(i)) * t;
        if (radius_by_pressure) r = p * base_radius;
        // Base alpha 200 at pressure 0.5 asks TruncToByte for 100. Pressure outside 0..1 is
        // clamped first.
        if (opacity_by_pressure) color.alpha = TruncToByte(static_cast<float>(pressure_base_alpha) * Clamp01(p));
        // A fully transparent dab is skipped, but the walk still steps past it.
        if (color.alpha != 0) surface.drawDab(surface.context, shape, r, record.feather, x, y, color);
        dab_x = x;
        dab_y = y;

        // ---- step to the next
        float step = r * record.spacing + 1.0f;
        // A negative radius (damaged pressure) would step backwards forever.
        if (!(step >= 1.0f)) step = 1.0f;
        // remaining is the pixel distance from the current dab to the segment's end. When it is no
        // more than a step, the next dab lies in a later segment.
        const float remaining = length - length * t;
        bool advance = !(remaining > step);
        if (!advance) {
            // Length 10, t 0.2, step 3: (2 + 3) / 10 = 0.5.
            const float next_t = (length * t + step) / length;
            // Rounding can carry a step inside the segment to its end; the
            // fraction then wraps to 0, and a second wrap in the same
            // segment would repeat the same steps for ever.
            if (!(next_t < 1.0f) && reset_segment == i) advance = true;
            else t = next_t;
        }
        if (advance) {
            // carry is the distance already covered towards the step. Whole segments shorter than
            // what is left of the step are added to it and skipped. With 1 pixel left, a step of 3
            // and a next segment of 5 pixels, t becomes (3 − 1) / 5 = 0.4. Segments count as at
            // least 0.1 pixel long. Reaching last ends this loop, and the walk after this
            // iteration.
            float carry = remaining;
            ++i;
            while (i < last) {
                length = path.Length(i);
                if (!(length >= 0.1f)) length = 0.1f;
                if (carry + length > step) {
                    t = (step - carry) / length;
                    break;
                }
                if (carry + length == step) break;
                carry += length;
                ++i;
            }
            // A one-point list has no point 1 to interpolate towards.
            if (i > last) i = last;
        }
        // A fraction of 1 or more, or NaN, wraps to the segment's start and marks the segment for
        // the check above.
        if (!(t < 1.0f)) {
            t = 0.0f;
            reset_segment = i;
        }

        // The next position and time are interpolated between point i and its clamped successor.
        const int32_t n = path.Next(i);
        const float next_x = path.X(i) + (path.X(n) - path.X(i)) * t - 0.5f;
        const float next_y = path.Y(i) + (path.Y(n) - path.Y(i)) * t - 0.5f;
        const float next_time = path.Time(i) + (path.Time(n) - path.Time(i)) * t;
        // A dab that would pass the time limit is still drawn once, with its alpha cut to the
        // share of the interval before the limit; on the next iteration time is already past the
        // limit and the walk stops. From time 1.0 to 1.2 with limit 1.05 and base alpha 200, the
        // share is 0.05 / 0.2 = 0.25, giving 50. A walk already at or past the limit breaks here
        // with no such dab.
        if (record.timeLimited && next_time > record.timeLimit) {
            if (!(time < record.timeLimit)) break;
            color.alpha = TruncToByte((record.timeLimit - time) / (next_time - time) * static_cast<float>(base_alpha));
            // Pressure opacity scales this fraction as it does the end dab's,
            // instead of replacing it: the stroke's leading edge fades in.
            pressure_base_alpha = color.alpha;
            end_dab = false;
        }
        x = next_x;
        y = next_y;
        time = next_time;
    } while (i < last);

    // Fills the gap after the last placed dab: alpha scales by that gap over one step, clamped to
    // 0..1. A 1.5 pixel gap with a 3 pixel step draws it at half the base alpha; a gap of a step
    // or more draws it at full. Its radius follows the last point's pressure.
    if (end_dab) {
        const float ex = path.X(last) - 0.5f;
        const float ey = path.Y(last) - 0.5f;
        float f = path.Distance(ex - dab_x, ey - dab_y) / (r * record.spacing + 1.0f);
        f = Clamp01(f);
        int32_t alpha = TruncToByte(static_cast<float>(base_alpha) * f);
        const float p = path.Pressure(last);
        float end_r = r;
        if (radius_by_pressure) end_r = p * base_radius;
        if (opacity_by_pressure) alpha = TruncToByte(static_cast<float>(alpha) * Clamp01(p));
        if (alpha != 0) surface.drawDab(surface.context, shape, end_r, record.feather, ex, ey, WithAlpha(color, alpha));
    }

    // i + 1, limited to 0..last + 1 and computed in 64 bits so it cannot overflow. A walk stopped
    // in segment 12 reports 13.
    const int64_t reached = static_cast<int64_t>(i) + 1;
    return static_cast<int32_t>(std::clamp<int64_t>(reached, 0, static_cast<int64_t>(last) + 1));
}

// ---- one stroke ---------------------------------------------------------------------

namespace {

// RenderStroke later replaces this alpha of 255 for every shape but Paint.
PF_Pixel ColorFromFloats(float r, float g, float b) {
    return PF_Pixel{255, TruncToByte(r * 255.0f), TruncToByte(g * 255.0f), TruncToByte(b * 255.0f)};
}

// Fields go out in the order PathPoints reads them: time, x, y, pressure.
void Load(const StrokeSample& s, float out[4]) {
    out[0] = s.time;
    out[1] = s.x;
    out[2] = s.y;
    out[3] = s.pressure;
}

}  // namespace

// Writes count + 1 segments, j = −1 to count − 1, each of n points. Segment j uses samples j − 1
// to j + 2, clamped to the ends, so j = −1 uses samples 0, 0, 0, 1. The cache is tried only on the
// fast path. If malloc fails, each segment wiggles its own copies as the reference path does.
void SmoothStrokePath(const StrokeSample* samples, int32_t count, int32_t n, const WiggleBlock& wiggle, float* out) {
    // WigglePoint depends on the point alone, so each sample is wiggled
    // once instead of once per segment that uses it (identical values).
    const bool cache = Fast() && wiggle.on;
    float* wiggled = nullptr;
    if (cache) wiggled = static_cast<float*>(std::malloc(static_cast<size_t>(count) * 16));
    if (wiggled != nullptr) {
        for (int32_t k = 0; k < count; ++k) {
            Load(samples[k], wiggled + k * 4);
            WigglePoint(wiggled + k * 4, wiggle);
        }
    }
    // The spline's weights depend on k alone; evaluated once, in the same
    // operations as CubicBSpline, they give the same values.
    double weights[8][4];
    // Only the first 8 rows are filled, which is why fast_weights requires n ≤ 8. u = k / (n + 1)
    // stays below 1: n = 5 gives 0, 1/6 … 4/6. At u = 0.5 the weights are 0.125, 2.875, 2.875 and
    // 0.125, summing to 6, hence the 1/6 factor.
    for (int32_t k = 0; k < n && k < 8; ++k) {
        const double u = static_cast<double>(k) / (n + 1);
        const double u2 = u * u, u3 = u2 * u, v = 1.0 - u;
        weights[k][0] = v * v * v;
        weights[k][1] = 3.0 * u3 - 6.0 * u2 + 4.0;
        weights[k][2] = 3.0 * (u2 + u) - 3.0 * u3 + 1.0;
        weights[k][3] = u3;
    }
    const bool fast_weights = Fast() && n <= 8;
    float* dst = out;
    for (int32_t j = -1; j < count; ++j) {
        float control[4][4];
        for (int32_t m = 0; m < 4; ++m) {
            const int32_t index = std::clamp(j - 1 + m, 0, count - 1);
            if (wiggled != nullptr) {
                std::memcpy(control[m], wiggled + index * 4, 16);
            } else {
                Load(samples[index], control[m]);
                if (wiggle.on) WigglePoint(control[m], wiggle);
            }
        }
#if defined(__SSE2__)
        // The control points as doubles, two fields per register, once for
        // all n points of the segment.
        __m128d cd[4][2];
        // Holds two doubles per register: fields (time, x) in cd[m][0] and (y, pressure) in
        // cd[m][1].
        if (fast_weights) {
            for (int32_t m = 0; m < 4; ++m)
                for (int32_t f = 0; f < 2; ++f)
                    cd[m][f] = _mm_cvtps_pd(
                        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(control[m] + 2 * f))));
        }
#endif
        for (int32_t k = 0; k < n; ++k) {
            if (fast_weights) {
#if defined(__SSE2__)
                // The same products and sums in the same order as
                // CubicBSpline.
                const double* w = weights[k];
                const __m128d w0 = _mm_set1_pd(w[0]), w1 = _mm_set1_pd(w[1]), w2 = _mm_set1_pd(w[2]),
                              w3 = _mm_set1_pd(w[3]), sixth = _mm_set1_pd(1.0 / 6.0);
                for (int32_t f = 0; f < 2; ++f) {
                    __m128d sum = _mm_add_pd(_mm_mul_pd(w0, cd[0][f]), _mm_mul_pd(w1, cd[1][f]));
                    sum = _mm_add_pd(sum, _mm_mul_pd(w2, cd[2][f]));
                    sum = _mm_add_pd(sum, _mm_mul_pd(w3, cd[3][f]));
                    // Narrows the two results to float and stores them in one 8-byte write.
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_castps_si128(_mm_cvtpd_ps(_mm_mul_pd(sixth, sum))));
                    dst += 2;
                }
#else
                const double* w = weights[k];
                for (int32_t f = 0; f < 4; ++f)
                    *dst++ = static_cast<float>((1.0 / 6.0) * (w[0] * control[0][f] + w[1] * control[1][f] +
                                                               w[2] * control[2][f] + w[3] * control[3][f]));
#endif
            } else {
                // Without the precomputed weights, each field goes through CubicBSpline.
                const double u = static_cast<double>(k) / (n + 1);
                for (int32_t f = 0; f < 4; ++f)
                    *dst++ = static_cast<float>(
                        CubicBSpline(control[0][f], control[1][f], control[2][f], control[3][f], u));
            }
        }
    }
    std::free(wiggled);
}

PF_Err RenderStroke(PF_InData* in_data, Stroke* stroke, PF_EffectWorld* source, PF_EffectWorld* output,
                    PF_EffectWorld* buffer, StrokeRenderRecord record) {
    (void)source;
    // The rows between dirtyBottom and dirtyTop, clamped to the buffer, are reset to the empty
    // span (9999, −1) before any dab; if dirtyBottom exceeds dirtyTop, no row is reset. The record
    // is a copy, but rows points to the caller's array.
    SpanRecord* spans = &record.spans;
    const int32_t first_row = std::max(spans->dirtyBottom, 0);
    const int32_t last_row = std::min(spans->dirtyTop, spans->bufferHeight - 1);
    for (int32_t row = first_row; row <= last_row; ++row) spans->rows[row] = RowSpan{kNoSpanLeft, -1};

    // ---- colour, opacity, radius
    const BrushSettings& brush = stroke->brush;
    // onionSide > 0 takes colour A and < 0 colour B, at the onion opacity times the brush's.
    if (record.onionSide == 0) {
        record.color = ColorFromFloats(brush.colorR, brush.colorG, brush.colorB);
        record.opacity = brush.opacity;
    } else {
        const float* c = record.onionSide > 0 ? record.onionColorA : record.onionColorB;
        record.color = ColorFromFloats(c[0], c[1], c[2]);
        record.opacity = record.onionOpacity * brush.opacity;
    }
    double scale = 1.0;
    // The radius follows the host's horizontal downsample: at 1/2, a brush radius of 20 becomes 10
    // pixels. A zero denominator keeps full size.
    if (in_data != nullptr && in_data->downsample_x.den != 0)
        scale = static_cast<double>(in_data->downsample_x.num) / static_cast<double>(in_data->downsample_x.den);
    record.radius = static_cast<float>(scale * brush.radius);
    record.brushType = brush.brushType;
    record.feather = brush.feather;
    record.pressureMode = brush.stylusFlags;
    const int32_t shape = BrushShape(record.brushType);
    record.spacing = SpacingForShape(shape);
    // Paint builds up at full strength and takes its opacity at the end.
    if (shape != kBrushPaint) record.color.alpha = TruncToByte(255.0f * record.opacity);

    // ---- smoothing
    const int32_t n = record.wiggle.on ? 6 : 5;
    if (record.wiggle.on) {
        // Individual seeds offset the noise by the stroke's index: index 2 gives 14.2 and 34.6.
        // Otherwise every stroke uses the same offsets, and so the same noise.
        if (record.wiggle.individualSeeds) {
            record.wiggle.noiseOffsetX = 7.1f * static_cast<float>(record.strokeSeed);
            record.wiggle.noiseOffsetY = 17.3f * static_cast<float>(record.strokeSeed);
        } else {
            record.wiggle.noiseOffsetX = 67.9f;
            record.wiggle.noiseOffsetY = 17.3f;
        }
    }
    // A damaged stroke (fewer samples than it claims) reads as empty.
    const StrokeSample* samples = StrokeSamples(*stroke);
    const int32_t count = samples != nullptr ? stroke->sampleCount : 0;
    // An empty stroke returns before BeginStroke, leaving the buffer and the output untouched.
    if (count <= 0) {
        stroke->samplesReached = 0;
        return PF_Err_NONE;
    }
    if (Fast()) fast::BeginStroke(buffer);

    int32_t reached;
    PF_Err interrupt = PF_Err_NONE;
    // Computed in 64 bits so a huge count cannot wrap: 100 samples at n = 5 need 101 × 5 × 16 =
    // 8080 bytes. Sizes above UINT32_MAX are treated like a failed allocation.
    const uint64_t point_bytes = (static_cast<uint64_t>(count) + 1) * static_cast<uint64_t>(n) * 16u;
    MemHandle points = point_bytes <= UINT32_MAX ? NewMemHandle(static_cast<uint32_t>(point_bytes)) : 0;
    if (points == 0) {
        // Without room for the smoothed path the raw samples still show.
        reached = DrawStrokePath(in_data, buffer, reinterpret_cast<const float*>(samples), count - 1, record, spans,
                                 &interrupt);
    } else {
        float* path = MemPtr<float>(points);
        SmoothStrokePath(samples, count, n, record.wiggle, path);
        // Divides the walk's point count by n to give samples: with n = 5, reaching point index 22
        // returns 23 and stores 4.
        reached = DrawStrokePath(in_data, buffer, path, (count + 1) * n - 1, record, spans, &interrupt);
        DisposeMemHandle(points);
        if (reached > 0) reached /= n;
    }
    stroke->samplesReached = reached;

    // ---- into the output
    if (reached > 0) {
        // Any progress is composited, which also clears the spans. With no progress the spans are
        // cleared alone, so this stroke's coverage cannot show in the next.
        if (Fast()) fast::CompositeStroke(record, buffer, output, spans);
        else reference::CompositeStroke(record, buffer, output, spans);
    } else {
        ClearDirtySpans(buffer, spans);
    }
    return interrupt;
}

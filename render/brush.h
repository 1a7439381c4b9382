// The brush rasterizer: one stroke into pixels for one frame.
//
// Pixel contract (both worlds): PF_Pixel, 8 bits per channel in the order
// alpha, red, green, blue, straight (not premultiplied) alpha; rows are
// `rowbytes` apart and may be padded. The stroke buffer holds coverage:
// its alpha is the stroke's strength at the pixel and its colour is the
// stroke's colour wherever alpha is not 0. Dabs never touch a pixel whose
// alpha is already 255. Between strokes the buffer is all zero.
//
// Two implementations of the dab kernels and the final composite share
// this contract: the reference kernels, which evaluate the formulas pixel
// by pixel over each dab's box, and the fast ones (brush_fast.cpp), which
// must produce identical pixels. Tests compare them on random strokes.
#ifndef VV_RENDER_BRUSH_H
#define VV_RENDER_BRUSH_H

#include <cstdint>

#include "core/host_api.h"
#include "model/records.h"
#include "render/wiggle.h"

struct RowSpan {
    int32_t left, right;  // columns touched; 9999 and -1 when none
};

// The dirty region of the stroke buffer: which rows and, per row, which
// columns the dabs of the current stroke touched.
struct SpanRecord {
    int32_t bufferHeight;
    int32_t dirtyTop, dirtyBottom;
    RowSpan* rows;  // bufferHeight entries
};

struct StrokeRenderRecord {
    PF_Pixel color;      // alpha is the dab strength
    float opacity;
    float radius;        // pixels at the render's resolution
    int32_t brushType;
    float feather;
    float spacing;       // step between dabs per pixel of radius
    int32_t pressureMode;  // stylusFlags
    int32_t timeLimited;
    float timeLimit;     // seconds on the stroke's own axis
    int32_t onionSide;   // 0 own colour, > 0 colour A, < 0 colour B
    float onionOpacity;
    float onionColorA[3];
    float onionColorB[3];
    WiggleBlock wiggle;
    int32_t strokeSeed;  // the stroke's index in the drawing
    SpanRecord spans;
};

constexpr int32_t kNoSpanLeft = 9999;

// Dab shapes: the low three bits of brushType.
int32_t BrushShape(int32_t brushType);
float SpacingForShape(int32_t shape);

// Straight-alpha "over" of two pixels.
PF_Pixel BlendOver(PF_Pixel top, PF_Pixel bottom);

// The dab kernels of the selected path (see SetRasterPath). x and y are
// the centre in pixels, color.alpha the dab's strength.
void DabSolid(float radius, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans);
void DabPaint(float radius, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
              SpanRecord* spans);
void DabAir(float radius, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans);
void DabSquare(float radius, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
               SpanRecord* spans);

// One dab as the walk placed it.
struct PlacedDab {
    int32_t shape;
    float radius, feather, x, y;
    PF_Pixel color;
};

// Where the walk puts its dabs: the stroke buffer in the module; tests
// and the benchmark can record or redirect them. A long walk asks
// keepGoing (when given) every kWalkStepsBetweenChecks steps and stops,
// without its end dab, when told to.
struct DabSurface {
    void (*drawDab)(void* context, int32_t shape, float radius, float feather, float x, float y, PF_Pixel color);
    void* context;
    bool (*keepGoing)(void* context) = nullptr;
};

constexpr int32_t kWalkStepsBetweenChecks = 1 << 16;

// The walk of DrawStrokePath over any surface; `sqrt` is the square root
// to use, width and height the pixel size that point fractions scale to.
int32_t WalkStrokePath(double (*sqrt)(double), float width, float height, const float* points, int32_t last,
                       const StrokeRenderRecord& record, const DabSurface& surface);

// Places the dabs along a point list (time, x, y, pressure per point; x
// and y as layer fractions). Returns the index reached + 1, at most
// last + 1, 0 when negative. A long walk asks the host's abort callback
// now and then; when the host interrupts, the walk stops there and
// *interrupt (when given) gets the host's answer.
int32_t DrawStrokePath(PF_InData* in_data, PF_EffectWorld* buffer, const float* points, int32_t last,
                       const StrokeRenderRecord& record, SpanRecord* spans, PF_Err* interrupt = nullptr);

// The smoothed path of a stroke: for segments -1..count-1, n points of
// the cubic B-spline through the four clamped neighbouring samples, each
// wiggled first when the block says so. `out` holds (count + 1) * n * 4
// floats.
void SmoothStrokePath(const StrokeSample* samples, int32_t count, int32_t n, const WiggleBlock& wiggle, float* out);

// Draws one stroke: smoothing, wiggle, dabs into the buffer, then the
// buffer composited into (or erasing) the output and cleared. Writes the
// stroke's samplesReached. `source` is not read. Returns the host's
// interrupt when it stopped a long walk (the buffer is left clean all the
// same), else PF_Err_NONE.
PF_Err RenderStroke(PF_InData* in_data, Stroke* stroke, PF_EffectWorld* source, PF_EffectWorld* output,
                    PF_EffectWorld* buffer, StrokeRenderRecord record);

// ---- the two implementations ------------------------------------------------------
enum class RasterPath { kFast, kReference };
// Process-wide; the fast path is the default. Tests and the benchmark
// switch to the reference to compare.
void SetRasterPath(RasterPath path);
RasterPath GetRasterPath();

// The reference kernels, always the plain formulas.
namespace reference {
// How many times a reference kernel or composite has run: lets a test
// comparing the two paths see that the reference path really ran.
uint64_t Calls();
void DabSolid(float radius, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans);
void DabPaint(float radius, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
              SpanRecord* spans);
void DabAir(float radius, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans);
void DabSquare(float radius, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
               SpanRecord* spans);
// The end of a stroke: Paint's opacity table, then the dirty spans
// composited into (or erasing) the output, and cleared.
void CompositeStroke(const StrokeRenderRecord& record, PF_EffectWorld* buffer, PF_EffectWorld* output,
                     SpanRecord* spans);
}  // namespace reference

namespace fast {
// Between these the fast kernels may remember what the stroke made opaque
// in this buffer; the composite ends the stroke too.
void BeginStroke(const PF_EffectWorld* buffer);
void EndStroke();
void DabSolid(float radius, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans);
// Consecutive Solid dabs of one stroke (any shape field): the same pixels
// as DabSolid one by one.
void DabsSolid(const PlacedDab* dabs, int32_t count, PF_EffectWorld* buffer, SpanRecord* spans);
void DabPaint(float radius, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
              SpanRecord* spans);
void DabAir(float radius, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans);
void DabSquare(float radius, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
               SpanRecord* spans);
void CompositeStroke(const StrokeRenderRecord& record, PF_EffectWorld* buffer, PF_EffectWorld* output,
                     SpanRecord* spans);
}  // namespace fast

// Clears the buffer inside the dirty spans without compositing: coverage
// of a walk that stored no progress must not leak into the next stroke.
void ClearDirtySpans(PF_EffectWorld* buffer, SpanRecord* spans);

#endif

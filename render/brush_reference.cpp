// The reference kernels: each formula evaluated pixel by pixel over the
// dab's box, exactly as stated. The fast kernels must match these.
#include <cmath>

#include "render/brush.h"
#include "render/brush_internal.h"

using namespace brush_detail;

namespace reference {

namespace {

// Maximum rule of Solid and Square: the stronger coverage wins.
inline void TakeMaximum(PF_Pixel* p, int32_t a, PF_Pixel color) {
    // Ties replace too, bringing the dab's colour; a weaker dab leaves the pixel alone.
    if (a >= p->alpha) *p = WithAlpha(color, a);
}

// Build-up rule of Paint and Air.
inline void Accumulate(PF_Pixel* p, int32_t a, PF_Pixel color) {
    // A clear pixel or a full-strength dab takes the dab's colour outright; otherwise only alpha
    // builds up and the old colour stays. For old 128 and a 64: 129 * 64 / 256 = 32, so 128 - 32 +
    // 64 = 160.
    if (p->alpha == 0 || a == 255) {
        *p = WithAlpha(color, a);
    } else if (a != 0) {
        p->alpha = BuildUp(p->alpha, static_cast<uint32_t>(a));
    }
}

// Every pixel of a round dab's box that lies inside the outer circle and
// is not opaque yet, with its squared distance from the centre.
template <class Apply>
void EachPixelInCircle(float x, float y, float outer, PF_EffectWorld* buffer, SpanRecord* spans, Apply apply) {
    const float outer2 = outer * outer;
    const DabBox b = ClampedBox(x, y, outer, buffer, spans);
    if (b.Empty()) return;
    // The whole box is recorded before any pixel is tested, so pixels skipped below are still
    // composited later.
    MarkBox(spans, b);
    for (int32_t row = b.top; row < b.bottom; ++row) {
        PF_Pixel* line = Row(buffer, row);
        for (int32_t col = b.left; col < b.right; ++col) {
            PF_Pixel* p = line + col;
            // Opaque pixels are left alone under either rule, keeping their colour.
            if (p->alpha == 255) continue;
            const float dx = static_cast<float>(col) - x;
            const float dy = static_cast<float>(row) - y;
            const float d2 = dx * dx + dy * dy;
            // Negated so that a NaN distance is skipped as well.
            if (!(d2 < outer2)) continue;
            apply(p, d2);
        }
    }
}

// Paint and Air: full strength inside inner², then w³ of it out to the
// outer radius, w = (outer² - d²) / (outer² - inner²); build-up rule.
void CubedFalloffDab(float x, float y, float inner2, float outer, int32_t alpha, PF_Pixel color,
                     PF_EffectWorld* buffer, SpanRecord* spans) {
    const float outer2 = outer * outer;
    EachPixelInCircle(x, y, outer, buffer, spans, [&](PF_Pixel* p, float d2) {
        int32_t a = alpha;
        // A negative inner2 never holds d2, so every pixel takes the falloff. Outer 4, inner2 0,
        // d2 4, alpha 128: w = 0.75, w³ = 0.421875, a = 54.
        if (!(d2 <= inner2)) {
            const float w = (outer2 - d2) / (outer2 - inner2);
            a = TruncToByte(w * w * w * static_cast<float>(alpha));
        }
        Accumulate(p, a, color);
    });
}

// Counts every call to the reference entry points; Calls reports the total.
uint64_t gCalls = 0;

}  // namespace

uint64_t Calls() { return gCalls; }

void DabSolid(float r, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans) {
    ++gCalls;
    if (!(r > 0.0f)) return;
    r = std::min(r, kMaxDabRadius);
    int32_t alpha = color.alpha;
    // Tiny dabs fade with radius: r 0.05 at alpha 200 gives 200 * 0.05 * 10 = 100.
    if (r < 0.1f) alpha = TruncToByte(static_cast<float>(alpha) * r * 10.0f);
    float inner2 = (r - 0.7f) * (r - 0.7f);
    // Below 0.7 a negative inner2 leaves no pixel at full strength.
    if (r < 0.7f) inner2 = -inner2;
    const float outer = r + 0.7f;
    const float outer2 = outer * outer;
    EachPixelInCircle(x, y, outer, buffer, spans, [&](PF_Pixel* p, float d2) {
        int32_t a = alpha;
        // Linear in d2 between the circles: r 3 and alpha 255 give inner2 5.29 and outer2 13.69,
        // and d2 9 gives 4.69 * 255 / 8.4 = 142.
        if (d2 > inner2) a = TruncToByte((outer2 - d2) * static_cast<float>(alpha) / (outer2 - inner2));
        TakeMaximum(p, a, color);
    });
}

void DabPaint(float r, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
              SpanRecord* spans) {
    ++gCalls;
    const int32_t alpha = color.alpha;
    if (!(r >= 0.01f) || alpha == 0) return;
    r = std::min(r, kMaxDabRadius);
    float inner2;
    // The core radius is r - 2, shrunk by the feather factor; below radius 2 the whole disc falls
    // off. r 10 with feather 0.5 gives a core of 4 (inner2 16) inside an outer radius of 10.5.
    if (r >= 2.0f) {
        const float v = (r - 2.0f) * (1.0f - feather);
        inner2 = v * v;
    } else {
        inner2 = -((2.0f - r) * (2.0f - r));
    }
    const float outer = r + feather;
    CubedFalloffDab(x, y, inner2, outer, alpha, color, buffer, spans);
}

void DabAir(float r, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans) {
    ++gCalls;
    // Half the colour's alpha; alpha 1 halves to 0 and draws nothing.
    const int32_t half = color.alpha / 2;
    if (!(r >= 0.01f) || half == 0) return;
    r = std::min(r, kMaxDabRadius);
    // From radius 2 up, only a pixel exactly at the centre gets full strength; the falloff ends at
    // r itself, with no feather.
    const float inner2 = r >= 2.0f ? 0.0f : -((2.0f - r) * (2.0f - r));
    CubedFalloffDab(x, y, inner2, r, half, color, buffer, spans);
}

void DabSquare(float r, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
               SpanRecord* spans) {
    ++gCalls;
    if (!(r > 0.0f)) return;
    r = std::min(r, kMaxDabRadius);
    int32_t alpha = color.alpha;
    if (r < 0.1f) alpha = TruncToByte(static_cast<float>(alpha) * r * 10.0f);
    if (alpha == 0) return;
    // inner goes negative for small r or a large feather, leaving no core; k maps the band from
    // inner to outer onto 0..1.
    const float inner = (1.0f - feather) * r - 0.7f;
    const float outer = r + 0.7f;
    const float k = 1.0f / (outer - inner);
    const DabBox b = ClampedBox(x, y, outer, buffer, spans);
    if (b.Empty()) return;
    MarkBox(spans, b);
    for (int32_t row = b.top; row < b.bottom; ++row) {
        const float dy = std::fabs(y - static_cast<float>(row));
        if (!(dy < outer)) continue;
        float wy = 0.0f;
        // The squared band positions of the row and then the column are taken from 1 in turn, so
        // corners fade faster than edges. r 5, feather 0.2: inner 3.3, outer 5.7, k = 1 / 2.4; dy
        // 4.5 gives v 0.75, then dx 5 gives q = 0.75 - 0.502 = 0.248, which is 49 at alpha 200.
        if (!(dy <= inner)) {
            const float e = (dy - inner) * k;
            wy = e * e;
        }
        const float v = 1.0f - wy;
        PF_Pixel* line = Row(buffer, row);
        for (int32_t col = b.left; col < b.right; ++col) {
            PF_Pixel* p = line + col;
            if (p->alpha == 255) continue;
            const float dx = std::fabs(x - static_cast<float>(col));
            if (!(dx <= outer)) continue;
            int32_t a;
            if (dx <= inner) {
                a = TruncToByte(v * static_cast<float>(alpha));
            } else {
                const float e = (dx - inner) * k;
                const float q = v - e * e;
                if (!(q > 0.0f)) continue;
                a = TruncToByte(q * static_cast<float>(alpha));
            }
            TakeMaximum(p, a, color);
        }
    }
}

void CompositeStroke(const StrokeRenderRecord& record, PF_EffectWorld* buffer, PF_EffectWorld* output,
                     SpanRecord* spans) {
    ++gCalls;
    int32_t top, bottom;
    DirtyRowRange(spans, buffer->height, &top, &bottom);
    const int32_t type = record.brushType;
    // Types 1 to 4 paint onto the output and 9 to 12 erase from it; any other type composites
    // nothing and keeps its buffer.
    const bool paints = type >= 1 && type <= 4;
    const bool erases = type >= 9 && type <= 12;

    // Paint strokes under 0.99 opacity first scale each span alpha through a table built once per
    // call: at 0.5, alpha 200 becomes 100.
    if (BrushShape(type) == kBrushPaint && record.opacity < 0.99f) {
        uint8_t table[256];
        for (int i = 0; i < 256; ++i) table[i] = TruncToByte(static_cast<float>(i) * record.opacity);
        for (int32_t row = top; row <= bottom; ++row) {
            const RowSpan s = spans->rows[row];
            PF_Pixel* line = Row(buffer, row);
            for (int32_t col = std::max(s.left, 0); col <= std::min(s.right, buffer->width - 1); ++col)
                line[col].alpha = table[line[col].alpha];
        }
    }

    for (int32_t row = top; row <= bottom; ++row) {
        const RowSpan s = spans->rows[row];
        // A span ending left of column 0 has nothing to composite.
        if (s.right < 0) continue;
        PF_Pixel* line = Row(buffer, row);
        PF_Pixel* out = row < output->height ? Row(output, row) : nullptr;
        for (int32_t col = std::max(s.left, 0); col <= std::min(s.right, buffer->width - 1); ++col) {
            PF_Pixel* bp = line + col;
            if (out != nullptr && col < output->width) {
                PF_Pixel* op = out + col;
                if (paints) {
                    *op = BlendOver(*bp, *op);
                } else if (erases && bp->alpha != 0) {
                    // Erasing subtracts the buffer alpha from the output alpha, floored at 0: 200
                    // - 80 is 120, and 200 - 250 is 0; colour is untouched.
                    op->alpha = bp->alpha < op->alpha ? static_cast<A_u_char>(op->alpha - bp->alpha) : 0;
                }
            }
            // Clearing the span pixels leaves the buffer empty for the next stroke.
            if (paints || erases) *bp = PF_Pixel{0, 0, 0, 0};
        }
    }
}

}  // namespace reference

// The fast kernels. They give the reference kernels' pixels exactly; what
// they save is work, never precision:
// - Rows of a round dab are bounded in blocks, by vector square roots: an
//   outer zone widened by the error bounds of the float test (every pixel
//   of the circle lies in it) and an inner zone narrowed by them (every
//   pixel of it is at full strength). The inner zone is filled; the rest
//   of the outer zone is evaluated by the exact formula, four pixels at a
//   time, so the zones never have to be exact.
// - While one stroke is drawn, each row remembers one run of columns that
//   the stroke has already made opaque. Dabs skip opaque pixels anyway, so
//   those columns are skipped without reading them: consecutive dabs of a
//   stroke overlap mostly there. The composite writes them without reading.
// - A stroke's wide Solid dabs are drawn a batch at a time: the union of
//   their full-strength zones first, then only what sticks out of it.
// - The composite visits the dirty spans four pixels at a time, with
//   whole-vector cases for empty and opaque coverage and for an opaque or
//   transparent output below.
//
// Invariants: within one stroke every buffer pixel with alpha > 0 carries
// the stroke's colour, and no dab lowers an alpha; so a run recorded as
// opaque stays opaque until the composite clears the buffer. The maximum
// rule (Solid, Square) is idempotent, so a vector group may redo columns
// inside the dab's box; build-up (Paint, Air) masks them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "render/brush.h"
#include "render/brush_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace brush_detail;

namespace fast {

namespace {

// ---- the opaque runs of the stroke in progress --------------------------------------

struct OpaqueRun {
    int32_t left, end;  // columns left <= x < end are 255
};

// Where the zones of consecutive rows go: a block on the stack, or a
// stretch of a stroke's zone pool. Each array starts 16-byte aligned.
struct ZoneArrays {
    int32_t* outerLeft;
    int32_t* outerRight;
    int32_t* innerLeft;
    int32_t* innerRight;
    float* dy2;
};

// Room for the zones of the Solid dabs collected but not yet drawn.
struct ZonePool {
    static constexpr int32_t kRows = 16384;
    alignas(16) int32_t outerLeft[kRows];
    alignas(16) int32_t outerRight[kRows];
    alignas(16) int32_t innerLeft[kRows];
    alignas(16) int32_t innerRight[kRows];
    alignas(16) float dy2[kRows];

    // From row `first` (a multiple of four) on.
    ZoneArrays At(int32_t first) {
        return ZoneArrays{outerLeft + first, outerRight + first, innerLeft + first, innerRight + first, dy2 + first};
    }
};

// Armed by BeginStroke for one buffer and span array; any other buffer (a
// dab drawn outside RenderStroke) is drawn without the shortcut.
struct StrokeState {
    std::vector<OpaqueRun> rows;
    // Per row, the full-strength columns of the Solid dabs collected but
    // not yet drawn (see DabsSolid); empty between batches.
    std::vector<OpaqueRun> pendingRuns;
    std::unique_ptr<ZonePool> pool;  // kept for the process once made
    const void* data = nullptr;
    int32_t width = 0, height = 0;
    bool armed = false;
};

StrokeState gState;

OpaqueRun* OpaqueRows(const PF_EffectWorld* buffer) {
    if (!gState.armed || gState.data != buffer->data || gState.width != buffer->width ||
        gState.height != buffer->height)
        return nullptr;
    return gState.rows.data();
}

void Disarm() { gState.armed = false; }

inline void AddOpaque(OpaqueRun* rows, int32_t y, int32_t left, int32_t end) {
    OpaqueRun& o = rows[y];
    if (left <= o.end && end >= o.left) {
        o.left = std::min(o.left, left);
        o.end = std::max(o.end, end);
    } else if (end - left > o.end - o.left) {
        o = OpaqueRun{left, end};
    }
}

// Columns l..r of a row less the stroke's opaque run there: being one run,
// it leaves at most two pieces, l1..r1 and l2..r2 (empty when l2 > r2).
// False when it covers them all.
struct RowPieces {
    int32_t l1, r1, l2, r2;
};

inline bool OutsideOpaque(const OpaqueRun* o, int32_t l, int32_t r, RowPieces* p) {
    *p = RowPieces{l, r, 1, 0};
    if (o == nullptr || o->left >= o->end || o->left > r || o->end <= l) return true;
    if (o->left > l) {
        p->r1 = o->left - 1;
        if (o->end <= r) {
            p->l2 = o->end;
            p->r2 = r;
        }
        return true;
    }
    if (o->end <= r) {
        p->l1 = o->end;
        return true;
    }
    return false;
}

// ---- fills -----------------------------------------------------------------------------

// Maximum rule with one strength over columns l..r: a pixel takes the
// colour at `alpha` unless its alpha is higher.
inline void FillMaximum(uint32_t* row, int32_t l, int32_t r, uint32_t packed, uint32_t alpha) {
    if (l > r) return;
    int32_t c = l;
#if defined(__SSE2__)
    if (alpha == 255 && r - l >= 3) {
        // Plain stores, the last group ending at r: runs here are short,
        // where std::fill measured slower.
        const __m128i value = _mm_set1_epi32(static_cast<int>(packed));
        for (;; c += 4) {
            const int32_t at = std::min(c, r - 3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), value);
            if (at == r - 3) return;
        }
    }
#endif
    if (alpha == 255) {
        for (; c <= r; ++c) row[c] = packed;
        return;
    }
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i limit = _mm_set1_epi32(static_cast<int>(alpha));
    const __m128i value = _mm_set1_epi32(static_cast<int>(packed));
    for (; c + 3 <= r; c += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
        __m128i keep = _mm_cmpgt_epi32(_mm_and_si128(v, mask), limit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), SelectBits(keep, v, value));
    }
#endif
    for (; c <= r; ++c)
        if ((row[c] & 0xFFu) <= alpha) row[c] = packed;
}

inline void TakeMaximum(PF_Pixel* p, int32_t a, PF_Pixel color) {
    if (p->alpha != 255 && a >= p->alpha) *p = WithAlpha(color, a);
}

// ---- the round shapes ----------------------------------------------------------------

enum class Falloff { kLinear, kPaintCube, kAirCube };
enum class Rule { kMaximum, kBuildUp };

// One round dab: Solid (linear falloff, maximum rule), Paint and Air
// (cubic falloff, build-up rule).
struct RoundShape {
    float x, y;
    float inner2, outer2, extent;
    float strength;     // the dab's alpha as a float
    float denominator;  // outer² - inner²
    uint32_t alpha;
    uint32_t colorBits;  // the colour with alpha 0
    Falloff falloff;
    Rule rule;
};

// The reference's strength at d² (inside the outer circle).
inline int32_t Strength(const RoundShape& s, float d2) {
    if (d2 <= s.inner2) return static_cast<int32_t>(s.alpha);
    if (s.falloff == Falloff::kLinear) return TruncToByte((s.outer2 - d2) * s.strength / s.denominator);
    const float w = (s.outer2 - d2) / s.denominator;
    if (s.falloff == Falloff::kPaintCube) return TruncToByte(w * w * w * s.strength);
    return TruncToByte(s.strength * (w * w * w));
}

inline void ApplyRule(const RoundShape& s, PF_Pixel* p, int32_t a) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    const uint32_t old = v & 0xFFu;
    if (old == 255) return;
    if (s.rule == Rule::kMaximum) {
        if (static_cast<uint32_t>(a) >= old) v = s.colorBits | static_cast<uint32_t>(a);
    } else if (old == 0 || a == 255) {
        v = s.colorBits | static_cast<uint32_t>(a);
    } else if (a != 0) {
        v = (v & ~0xFFu) | BuildUp(old, static_cast<uint32_t>(a));
    } else {
        return;
    }
    std::memcpy(p, &v, 4);
}

// Columns z0..z1 of one row, each pixel by the exact formula and rule.
void EvaluateColumnsScalar(const RoundShape& s, PF_Pixel* line, int32_t z0, int32_t z1, float dy2) {
    for (int32_t c = z0; c <= z1; ++c) {
        const float dx = static_cast<float>(c) - s.x;
        const float d2 = dx * dx + dy2;
        if (d2 < s.outer2) ApplyRule(s, line + c, Strength(s, d2));
    }
}

#if defined(__SSE2__)
// The exact formula and rule four pixels at a time, with the dab's
// constants in registers. A group always lies inside the dab's box
// (lo..hi, at least four wide); lanes outside the columns asked for are
// left alone where the rule is not idempotent.
struct VectorDab {
    __m128 x, inner2, outer2, strength, denominator, zero, top;
    __m128i full, color, low_byte, izero, one, lanes;
    bool linear, maximum;
    int32_t hi;

    explicit VectorDab(const RoundShape& s, int32_t box_hi)
        : x(_mm_set1_ps(s.x)), inner2(_mm_set1_ps(s.inner2)), outer2(_mm_set1_ps(s.outer2)),
          strength(_mm_set1_ps(s.strength)), denominator(_mm_set1_ps(s.denominator)), zero(_mm_setzero_ps()),
          top(_mm_set1_ps(255.0f)), full(_mm_set1_epi32(static_cast<int>(s.alpha))),
          color(_mm_set1_epi32(static_cast<int>(s.colorBits))),
          low_byte(_mm_set1_epi32(0xFF)),
          izero(_mm_setzero_si128()), one(_mm_set1_epi32(1)), lanes(_mm_set_epi32(3, 2, 1, 0)),
          linear(s.falloff == Falloff::kLinear), maximum(s.rule == Rule::kMaximum), hi(box_hi) {}

    // Columns c0..c1 of a row with the given dy².
    inline void Evaluate(PF_Pixel* line, int32_t c0, int32_t c1, __m128 dy2) const {
        for (int32_t c = c0; c <= c1; c += 4) {
            const int32_t start = std::min(c, hi - 3);
            Group(line, start, c, c1, _mm_add_ps(ColumnSquares(start), dy2));
        }
    }

    // dx² of the four columns from `start` (the same in every row).
    inline __m128 ColumnSquares(int32_t start) const {
        const __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(start), lanes)), x);
        return _mm_mul_ps(dx, dx);
    }

    // The four pixels from `start` at distances² d2; under build-up only
    // the lanes in columns c..c1 are drawn.
    inline void Group(PF_Pixel* line, int32_t start, int32_t c, int32_t c1, __m128 d2) const {
        const __m128i cols = _mm_add_epi32(_mm_set1_epi32(start), lanes);
        __m128 v;
        if (linear) {
            v = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(outer2, d2), strength), denominator);
        } else {
            const __m128 w = _mm_div_ps(_mm_sub_ps(outer2, d2), denominator);
            v = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(w, w), w), strength);
        }
        // TruncToByte: NaN and negatives give 0 (max keeps its second
        // operand for NaN), 255 and above give 255.
        __m128i a = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top));
        const __m128i is_full = _mm_castps_si128(_mm_cmple_ps(d2, inner2));
        a = SelectBits(is_full, full, a);
        __m128i use = _mm_castps_si128(_mm_cmplt_ps(d2, outer2));
        __m128i* at = reinterpret_cast<__m128i*>(line + start);
        const __m128i px = _mm_loadu_si128(at);
        const __m128i old = _mm_and_si128(px, low_byte);
        use = _mm_andnot_si128(_mm_cmpeq_epi32(old, low_byte), use);
        const __m128i taken = _mm_or_si128(color, a);
        __m128i result;
        if (maximum) {
            // Idempotent: lanes outside c..c1 (inside the box) may be
            // redone with the same result.
            const __m128i take = _mm_andnot_si128(_mm_cmpgt_epi32(old, a), use);
            result = SelectBits(take, taken, px);
        } else {
            use = _mm_and_si128(use, _mm_and_si128(_mm_cmpgt_epi32(cols, _mm_set1_epi32(c - 1)),
                                                   _mm_cmplt_epi32(cols, _mm_set1_epi32(c1 + 1))));
            const __m128i take =
                _mm_and_si128(use, _mm_or_si128(_mm_cmpeq_epi32(old, izero), _mm_cmpeq_epi32(a, low_byte)));
            const __m128i build = _mm_andnot_si128(take, _mm_andnot_si128(_mm_cmpeq_epi32(a, izero), use));
            // old - ((old + 1) * a >> 8) + a; the product fits 16 bits.
            const __m128i product = _mm_mullo_epi16(_mm_add_epi32(old, one), a);
            const __m128i built =
                _mm_and_si128(_mm_add_epi32(_mm_sub_epi32(old, _mm_srli_epi32(product, 8)), a), low_byte);
            const __m128i built_px = _mm_or_si128(_mm_andnot_si128(low_byte, px), built);
            result = _mm_or_si128(_mm_and_si128(take, taken),
                                  _mm_or_si128(_mm_and_si128(build, built_px),
                                               _mm_andnot_si128(_mm_or_si128(take, build), px)));
        }
        _mm_storeu_si128(at, result);
    }

};
#endif

// Column zones of a block of rows, from square roots widened (outer) and
// narrowed (inner) by the error bounds of the float test and of the
// estimate itself: every pixel inside the circle lies in the outer zone,
// every pixel of the inner zone is at full strength. Zones are clamped to
// the box; an empty inner zone has left > right.
constexpr int32_t kRowBlock = 64;

struct RowZones {
    alignas(16) int32_t outerLeft[kRowBlock];
    alignas(16) int32_t outerRight[kRowBlock];
    alignas(16) int32_t innerLeft[kRowBlock];
    alignas(16) int32_t innerRight[kRowBlock];
    alignas(16) float dy2[kRowBlock];

    ZoneArrays View() { return ZoneArrays{outerLeft, outerRight, innerLeft, innerRight, dy2}; }
};

#if defined(__SSE2__)
inline __m128 FloorPs(__m128 v) {
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
}

// Rows top..top+count-1 (the arrays are filled in groups of four, so
// they must hold count rounded up to four).
void EstimateZones(const RoundShape& s, int32_t top, int32_t count, int32_t lo, int32_t hi, const ZoneArrays& z) {
    // Relative error of the float d² test (a few roundings of 2^-24), as a
    // slack on the squared limits, and the estimate's own rounding.
    const float slack2 = 3e-7f * std::max(s.outer2, std::fabs(s.inner2));
    const float slack = 2.5e-7f * (std::fabs(s.x) + s.extent) + 1e-5f;
    const __m128 x = _mm_set1_ps(s.x), y = _mm_set1_ps(s.y);
    // Full strength needs both d² <= inner² and d² < outer² (a feather
    // outside 0..1 can make inner² the larger).
    const __m128 outer2 = _mm_set1_ps(s.outer2 + slack2), inner2 = _mm_set1_ps(std::min(s.inner2, s.outer2) - slack2);
    const __m128 widen = _mm_set1_ps(slack), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 min_col = _mm_set1_ps(static_cast<float>(lo)), max_col = _mm_set1_ps(static_cast<float>(hi));
    const __m128 empty_left = _mm_set1_ps(static_cast<float>(hi) + 1.0f);
    auto clamp = [&](__m128 v) { return _mm_min_ps(_mm_max_ps(v, min_col), max_col); };
    for (int32_t k = 0; k < count; k += 4) {
        const __m128i rows = _mm_add_epi32(_mm_set1_epi32(top + k), _mm_set_epi32(3, 2, 1, 0));
        const __m128 dy = _mm_sub_ps(_mm_cvtepi32_ps(rows), y);
        const __m128 dy2 = _mm_mul_ps(dy, dy);
        const __m128 hu = _mm_add_ps(_mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(outer2, dy2), zero)), widen);
        const __m128 ri = _mm_sub_ps(inner2, dy2);
        const __m128 hd = _mm_sub_ps(_mm_sqrt_ps(_mm_max_ps(ri, zero)), widen);
        const __m128 has_inner = _mm_and_ps(_mm_cmpgt_ps(ri, zero), _mm_cmpgt_ps(hd, zero));
        // Clamped first, so the floats stay in the integer range.
        const __m128 ol = FloorPs(clamp(_mm_sub_ps(x, hu)));
        const __m128 orr = clamp(_mm_add_ps(FloorPs(clamp(_mm_add_ps(x, hu))), one));
        __m128 il = _mm_max_ps(_mm_add_ps(FloorPs(clamp(_mm_sub_ps(x, hd))), one), ol);
        __m128 ir = _mm_min_ps(FloorPs(clamp(_mm_add_ps(x, hd))), orr);
        il = _mm_or_ps(_mm_and_ps(has_inner, il), _mm_andnot_ps(has_inner, empty_left));
        ir = _mm_or_ps(_mm_and_ps(has_inner, ir), _mm_andnot_ps(has_inner, max_col));
        _mm_store_si128(reinterpret_cast<__m128i*>(z.outerLeft + k), _mm_cvttps_epi32(ol));
        _mm_store_si128(reinterpret_cast<__m128i*>(z.outerRight + k), _mm_cvttps_epi32(orr));
        _mm_store_si128(reinterpret_cast<__m128i*>(z.innerLeft + k), _mm_cvttps_epi32(il));
        _mm_store_si128(reinterpret_cast<__m128i*>(z.innerRight + k), _mm_cvttps_epi32(ir));
        _mm_store_ps(z.dy2 + k, dy2);
    }
}
#endif

inline uint32_t ColorBits(PF_Pixel color) { return PackPixel(WithAlpha(color, 0)); }

#if defined(__SSE2__)
// One row of a dab wider than a few pixels, from its zones: the outer zone
// minus the stroke's opaque run, the inner zone filled where the rule
// allows, the ring evaluated.
struct ZoneRowDrawer {
    const RoundShape& s;
    const VectorDab& v;
    PF_EffectWorld* buffer;
    SpanRecord* spans;
    OpaqueRun* opaque;
    // The inner zone can be filled when its strength simply replaces what
    // is there: the maximum rule, or build-up at full strength.
    bool fillInner;
    uint32_t packedWord;

    ZoneRowDrawer(const RoundShape& shape, const VectorDab& vector, PF_EffectWorld* world, SpanRecord* span_record)
        : s(shape), v(vector), buffer(world), spans(span_record), opaque(OpaqueRows(world)),
          fillInner(shape.rule == Rule::kMaximum || shape.alpha == 255), packedWord(shape.colorBits | shape.alpha) {}

    void Draw(int32_t row, const ZoneArrays& z, int32_t k) const {
        const float dy2 = z.dy2[k];
        if (!(dy2 < s.outer2)) return;  // even the nearest column is outside
        const int32_t zl = z.outerLeft[k], zr = z.outerRight[k];
        OpaqueRun* o = opaque != nullptr ? opaque + row : nullptr;
        RowPieces todo;
        if (!OutsideOpaque(o, zl, zr, &todo)) return;  // this row of the dab is opaque already
        WidenRow(spans, row, zl, zr);
        PF_Pixel* line = Row(buffer, row);
        const __m128 vdy2 = _mm_set1_ps(dy2);
        const int32_t il = z.innerLeft[k], ir = z.innerRight[k];
        auto part = [&](int32_t pl, int32_t pr) {
            if (!fillInner || il > ir) {
                v.Evaluate(line, pl, pr, vdy2);
                return;
            }
            v.Evaluate(line, pl, std::min(pr, il - 1), vdy2);
            FillMaximum(reinterpret_cast<uint32_t*>(line), std::max(pl, il), std::min(pr, ir), packedWord, s.alpha);
            v.Evaluate(line, std::max(pl, ir + 1), pr, vdy2);
        };
        part(todo.l1, todo.r1);
        if (todo.l2 <= todo.r2) part(todo.l2, todo.r2);
        if (o != nullptr && s.alpha == 255 && il <= ir) AddOpaque(opaque, row, il, ir + 1);
    }
};

void ZoneRows(const RoundShape& s, const VectorDab& v, const DabBox& b, PF_EffectWorld* buffer, SpanRecord* spans) {
    const ZoneRowDrawer drawer(s, v, buffer, spans);
    RowZones z;
    const ZoneArrays zones = z.View();
    for (int32_t block = b.top; block < b.bottom; block += kRowBlock) {
        const int32_t rows = std::min(kRowBlock, b.bottom - block);
        EstimateZones(s, block, rows, b.left, b.right - 1, zones);
        for (int32_t k = 0; k < rows; ++k) drawer.Draw(block + k, zones, k);
    }
}
#endif

// Boxes this narrow are evaluated whole, row by row: finding zones would
// cost more than testing every pixel.
constexpr int32_t kNarrowBox = 12;

// A round dab over its (non-empty) box.
void RoundDabInBox(const RoundShape& s, const DabBox& b, PF_EffectWorld* buffer, SpanRecord* spans) {
    const int32_t lo = b.left, hi = b.right - 1;
    MarkRows(spans, b.top, b.bottom - 1);
#if defined(__SSE2__)
    if (hi - lo + 1 >= 4) {
        const VectorDab v(s, hi);
        if (hi - lo + 1 <= kNarrowBox) {
            // At most three groups, as Evaluate(lo, hi) takes them, with
            // their dx² kept from row to row.
            constexpr int32_t kMaxGroups = (kNarrowBox + 3) / 4;
            const int32_t groups = (hi - lo + 4) / 4;
            int32_t starts[kMaxGroups];
            __m128 dx2[kMaxGroups];
            for (int32_t g = 0; g < groups; ++g) {
                starts[g] = std::min(lo + 4 * g, hi - 3);
                dx2[g] = v.ColumnSquares(starts[g]);
            }
            for (int32_t row = b.top; row < b.bottom; ++row) {
                const float dy = static_cast<float>(row) - s.y;
                const float dy2 = dy * dy;
                if (!(dy2 < s.outer2)) continue;
                WidenRow(spans, row, lo, hi);
                PF_Pixel* line = Row(buffer, row);
                const __m128 vdy2 = _mm_set1_ps(dy2);
                for (int32_t g = 0; g < groups; ++g) v.Group(line, starts[g], lo + 4 * g, hi, _mm_add_ps(dx2[g], vdy2));
            }
            return;
        }
        ZoneRows(s, v, b, buffer, spans);
        return;
    }
#endif
    for (int32_t row = b.top; row < b.bottom; ++row) {
        const float dy = static_cast<float>(row) - s.y;
        const float dy2 = dy * dy;
        if (!(dy2 < s.outer2)) continue;
        WidenRow(spans, row, lo, hi);
        EvaluateColumnsScalar(s, Row(buffer, row), lo, hi, dy2);
    }
}

void RoundDab(const RoundShape& s, PF_EffectWorld* buffer, SpanRecord* spans) {
    const DabBox b = ClampedBox(s.x, s.y, s.extent, buffer, spans);
    if (!b.Empty()) RoundDabInBox(s, b, buffer, spans);
}

}  // namespace

void BeginStroke(const PF_EffectWorld* buffer) {
    gState.armed = false;
    if (buffer == nullptr || buffer->data == nullptr || buffer->height <= 0) return;
    try {
        gState.rows.assign(static_cast<size_t>(buffer->height), OpaqueRun{0, 0});
        gState.pendingRuns.assign(static_cast<size_t>(buffer->height), OpaqueRun{0, 0});
    } catch (const std::bad_alloc&) {
        return;  // the shortcut is optional: without it every pixel is tested
    }
    gState.data = buffer->data;
    gState.width = buffer->width;
    gState.height = buffer->height;
    gState.armed = true;
}

void EndStroke() { Disarm(); }

namespace {

// A Solid dab's shape; false when it draws nothing.
bool SolidShape(float r, float x, float y, PF_Pixel color, RoundShape* shape) {
    if (!(r > 0.0f)) return false;
    r = std::min(r, kMaxDabRadius);
    int32_t alpha = color.alpha;
    if (r < 0.1f) alpha = TruncToByte(static_cast<float>(alpha) * r * 10.0f);
    float inner2 = (r - 0.7f) * (r - 0.7f);
    if (r < 0.7f) inner2 = -inner2;
    const float outer = r + 0.7f;
    const float outer2 = outer * outer;
    *shape = RoundShape{x, y, inner2, outer2, outer, static_cast<float>(alpha), outer2 - inner2,
                        static_cast<uint32_t>(alpha), ColorBits(color), Falloff::kLinear, Rule::kMaximum};
    return true;
}

}  // namespace

void DabSolid(float r, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans) {
    RoundShape s;
    if (SolidShape(r, x, y, color, &s)) RoundDab(s, buffer, spans);
}

// ---- a stroke's Solid dabs, many at once -------------------------------------------------
//
// With one colour the maximum rule does not depend on the order of the
// dabs: a pixel ends at the highest strength any of them gives it. So the
// wide dabs of a batch are first only measured (their zones, row by row)
// while each row gathers the union of their full-strength zones; that
// union is filled once, and then each dab evaluates only what sticks out
// of what the stroke has made opaque. Dab by dab, each row of a dab would
// evaluate its leading edge, which the next dabs cover anyway.

namespace {

#if defined(__SSE2__)
class SolidBatch {
public:
    SolidBatch(ZonePool* pool, OpaqueRun* opaque, OpaqueRun* pending_runs, PF_EffectWorld* buffer, SpanRecord* spans)
        : pool_(pool), opaque_(opaque), pendingRuns_(pending_runs), buffer_(buffer), spans_(spans) {}

    void Add(const RoundShape& s) {
        const DabBox b = ClampedBox(s.x, s.y, s.extent, buffer_, spans_);
        if (b.Empty()) return;
        const int32_t rows = b.bottom - b.top;
        const int32_t pooled = (rows + 3) & ~3;
        // Narrow boxes have no zones; a huge one would not fit the pool.
        if (b.right - b.left <= kNarrowBox || pooled > ZonePool::kRows) {
            RoundDabInBox(s, b, buffer_, spans_);
            return;
        }
        if (count_ == kMaxDabs || used_ + pooled > ZonePool::kRows) Draw();
        MarkRows(spans_, b.top, b.bottom - 1);
        const ZoneArrays z = pool_->At(used_);
        EstimateZones(s, b.top, rows, b.left, b.right - 1, z);
        if (s.alpha == 255) {
            for (int32_t k = 0; k < rows; ++k) {
                if (!(z.dy2[k] < s.outer2) || z.innerLeft[k] > z.innerRight[k]) continue;
                AddOpaque(pendingRuns_, b.top + k, z.innerLeft[k], z.innerRight[k] + 1);
            }
            runTop_ = std::min(runTop_, b.top);
            runBottom_ = std::max(runBottom_, b.bottom - 1);
        }
        dabs_[count_++] = Pending{s, b, used_};
        used_ += pooled;
    }

    // Fills the union, then lets each dab draw what lies outside it.
    void Draw() {
        if (count_ == 0) return;
        const uint32_t packed = dabs_[0].shape.colorBits | 255u;
        for (int32_t row = runTop_; row <= runBottom_; ++row) {
            OpaqueRun& run = pendingRuns_[row];
            if (run.left >= run.end) continue;
            RowPieces todo;
            if (OutsideOpaque(opaque_ + row, run.left, run.end - 1, &todo)) {
                uint32_t* line = RowWords(buffer_, row);
                FillMaximum(line, todo.l1, todo.r1, packed, 255);
                FillMaximum(line, todo.l2, todo.r2, packed, 255);
                WidenRow(spans_, row, run.left, run.end - 1);
            }
            AddOpaque(opaque_, row, run.left, run.end);
            run = OpaqueRun{0, 0};
        }
        for (int32_t i = 0; i < count_; ++i) {
            const Pending& d = dabs_[i];
            const VectorDab v(d.shape, d.box.right - 1);
            const ZoneRowDrawer drawer(d.shape, v, buffer_, spans_);
            const ZoneArrays z = pool_->At(d.firstZone);
            for (int32_t k = 0; k < d.box.bottom - d.box.top; ++k) drawer.Draw(d.box.top + k, z, k);
        }
        count_ = 0;
        used_ = 0;
        runTop_ = INT32_MAX;
        runBottom_ = -1;
    }

private:
    static constexpr int32_t kMaxDabs = 256;
    struct Pending {
        RoundShape shape;
        DabBox box;
        int32_t firstZone;
    };
    ZonePool* pool_;
    OpaqueRun* opaque_;
    OpaqueRun* pendingRuns_;
    PF_EffectWorld* buffer_;
    SpanRecord* spans_;
    Pending dabs_[kMaxDabs];
    int32_t count_ = 0, used_ = 0;
    int32_t runTop_ = INT32_MAX, runBottom_ = -1;
};
#endif

}  // namespace

void DabsSolid(const PlacedDab* dabs, int32_t count, PF_EffectWorld* buffer, SpanRecord* spans) {
#if defined(__SSE2__)
    OpaqueRun* opaque = OpaqueRows(buffer);
    if (opaque != nullptr && gState.pool == nullptr) gState.pool.reset(new (std::nothrow) ZonePool);
    bool one_colour = true;
    for (int32_t k = 1; k < count && one_colour; ++k)
        one_colour = ColorBits(dabs[k].color) == ColorBits(dabs[0].color);
    // Without the opaque runs or the pool, or in more than one colour, the
    // dabs go one by one (the same pixels, more work).
    if (opaque != nullptr && gState.pool != nullptr && one_colour) {
        SolidBatch batch(gState.pool.get(), opaque, gState.pendingRuns.data(), buffer, spans);
        for (int32_t k = 0; k < count; ++k) {
            RoundShape s;
            if (SolidShape(dabs[k].radius, dabs[k].x, dabs[k].y, dabs[k].color, &s)) batch.Add(s);
        }
        batch.Draw();
        return;
    }
#endif
    for (int32_t k = 0; k < count; ++k) fast::DabSolid(dabs[k].radius, dabs[k].x, dabs[k].y, dabs[k].color, buffer, spans);
}

void DabPaint(float r, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans) {
    const int32_t alpha = color.alpha;
    if (!(r >= 0.01f) || alpha == 0) return;
    r = std::min(r, kMaxDabRadius);
    float inner2;
    if (r >= 2.0f) {
        const float v = (r - 2.0f) * (1.0f - feather);
        inner2 = v * v;
    } else {
        inner2 = -((2.0f - r) * (2.0f - r));
    }
    const float outer = r + feather;
    const float outer2 = outer * outer;
    RoundDab(RoundShape{x, y, inner2, outer2, outer, static_cast<float>(alpha), outer2 - inner2,
                        static_cast<uint32_t>(alpha), ColorBits(color), Falloff::kPaintCube, Rule::kBuildUp},
             buffer, spans);
}

void DabAir(float r, float x, float y, PF_Pixel color, PF_EffectWorld* buffer, SpanRecord* spans) {
    const int32_t half = color.alpha / 2;
    if (!(r >= 0.01f) || half == 0) return;
    r = std::min(r, kMaxDabRadius);
    const float inner2 = r >= 2.0f ? 0.0f : -((2.0f - r) * (2.0f - r));
    const float outer2 = r * r;
    RoundDab(RoundShape{x, y, inner2, outer2, r, static_cast<float>(half), outer2 - inner2,
                        static_cast<uint32_t>(half), ColorBits(color), Falloff::kAirCube, Rule::kBuildUp},
             buffer, spans);
}

namespace {

#if defined(__SSE2__)
// One row of a Square dab over columns c0..c1 (inside the box, which is at
// least four wide), four pixels at a time; the maximum rule makes redoing
// a column harmless.
inline void SquareRow(PF_Pixel* line, int32_t c0, int32_t c1, int32_t hi, float x, float inner, float outer, float k,
                      float v, float strength, uint32_t inner_alpha, uint32_t color_bits) {
    const __m128 vx = _mm_set1_ps(x), vin = _mm_set1_ps(inner), vout = _mm_set1_ps(outer);
    const __m128 vk = _mm_set1_ps(k), vv = _mm_set1_ps(v), vs = _mm_set1_ps(strength);
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i full = _mm_set1_epi32(static_cast<int>(inner_alpha));
    const __m128i color = _mm_set1_epi32(static_cast<int>(color_bits));
    const __m128i low_byte = _mm_set1_epi32(0xFF), lanes = _mm_set_epi32(3, 2, 1, 0);
    for (int32_t c = c0; c <= c1; c += 4) {
        const int32_t start = std::min(c, hi - 3);
        const __m128i cols = _mm_add_epi32(_mm_set1_epi32(start), lanes);
        const __m128 dx = _mm_and_ps(_mm_sub_ps(vx, _mm_cvtepi32_ps(cols)), sign);
        const __m128 e = _mm_mul_ps(_mm_sub_ps(dx, vin), vk);
        const __m128 q = _mm_sub_ps(vv, _mm_mul_ps(e, e));
        __m128i a = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(q, vs), zero), top));
        const __m128 within = _mm_cmple_ps(dx, vin);
        a = SelectBits(_mm_castps_si128(within), full, a);
        const __m128 drawn = _mm_and_ps(_mm_cmple_ps(dx, vout), _mm_or_ps(within, _mm_cmpgt_ps(q, zero)));
        __m128i* at = reinterpret_cast<__m128i*>(line + start);
        const __m128i px = _mm_loadu_si128(at);
        const __m128i old = _mm_and_si128(px, low_byte);
        __m128i take = _mm_andnot_si128(_mm_cmpeq_epi32(old, low_byte), _mm_castps_si128(drawn));
        take = _mm_andnot_si128(_mm_cmpgt_epi32(old, a), take);
        _mm_storeu_si128(at, SelectBits(take, _mm_or_si128(color, a), px));
    }
}
#endif

}  // namespace

void DabSquare(float r, float feather, float x, float y, PF_Pixel color, PF_EffectWorld* buffer,
               SpanRecord* spans) {
    if (!(r > 0.0f)) return;
    r = std::min(r, kMaxDabRadius);
    int32_t alpha = color.alpha;
    if (r < 0.1f) alpha = TruncToByte(static_cast<float>(alpha) * r * 10.0f);
    if (alpha == 0) return;
    const float inner = (1.0f - feather) * r - 0.7f;
    const float outer = r + 0.7f;
    const float k = 1.0f / (outer - inner);
    const DabBox b = ClampedBox(x, y, outer, buffer, spans);
    if (b.Empty()) return;
    OpaqueRun* opaque = OpaqueRows(buffer);
    const float strength = static_cast<float>(alpha);
    const uint32_t color_bits = ColorBits(color);
    const int32_t lo = b.left, hi = b.right - 1;
    // Columns surely within `inner` of x (the float test's rounding aside),
    // for the opaque runs; never beyond `outer`, which a feather outside
    // 0..1 can put below `inner`.
    const float slack = 2.5e-7f * (std::fabs(x) + outer) + 1e-5f;
    const double sure = std::min(inner, outer);
    const int32_t sure_left = std::max(lo, FloorToInt(static_cast<double>(x) - sure + slack) + 1);
    const int32_t sure_right = std::min(hi, FloorToInt(static_cast<double>(x) + sure - slack));
    MarkRows(spans, b.top, b.bottom - 1);
    for (int32_t row = b.top; row < b.bottom; ++row) {
        const float dy = std::fabs(y - static_cast<float>(row));
        if (!(dy < outer)) continue;
        float wy = 0.0f;
        if (!(dy <= inner)) {
            const float e = (dy - inner) * k;
            wy = e * e;
        }
        const float v = 1.0f - wy;
        const uint32_t inner_alpha = TruncToByte(v * strength);
        OpaqueRun* o = opaque != nullptr ? opaque + row : nullptr;
        RowPieces todo;
        if (!OutsideOpaque(o, lo, hi, &todo)) continue;
        WidenRow(spans, row, lo, hi);
        PF_Pixel* line = Row(buffer, row);
        auto part = [&](int32_t pl, int32_t pr) {
#if defined(__SSE2__)
            if (hi - lo + 1 >= 4) {
                SquareRow(line, pl, pr, hi, x, inner, outer, k, v, strength, inner_alpha, color_bits);
                return;
            }
#endif
            for (int32_t c = pl; c <= pr; ++c) {
                const float dx = std::fabs(x - static_cast<float>(c));
                if (!(dx <= outer)) continue;
                int32_t a;
                if (dx <= inner) {
                    a = static_cast<int32_t>(inner_alpha);
                } else {
                    const float e = (dx - inner) * k;
                    const float q = v - e * e;
                    if (!(q > 0.0f)) continue;
                    a = TruncToByte(q * strength);
                }
                TakeMaximum(line + c, a, color);
            }
        };
        part(todo.l1, todo.r1);
        if (todo.l2 <= todo.r2) part(todo.l2, todo.r2);
        if (o != nullptr && inner_alpha == 255 && sure_left <= sure_right) AddOpaque(opaque, row, sure_left, sure_right + 1);
    }
}

// ---- the end of a stroke -------------------------------------------------------------------

namespace {

void PaintOpacityTable(const StrokeRenderRecord& record, PF_EffectWorld* buffer, SpanRecord* spans, int32_t top,
                       int32_t bottom) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = TruncToByte(static_cast<float>(i) * record.opacity);
    for (int32_t row = top; row <= bottom; ++row) {
        const RowSpan s = spans->rows[row];
        PF_Pixel* line = Row(buffer, row);
        for (int32_t col = std::max(s.left, 0); col <= std::min(s.right, buffer->width - 1); ++col)
            line[col].alpha = table[line[col].alpha];
    }
}

void CompositeRow(PF_Pixel* buf, PF_Pixel* out, int32_t l, int32_t r, int32_t out_width, bool paints) {
    // Columns the output has, then the rest of the span only to clear.
    const int32_t last = std::min(r, out_width - 1);
    int32_t c = l;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    for (; c + 3 <= last; c += 4) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + c));
        __m128i a = _mm_and_si128(b, mask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) {
            // No coverage; clear only what a dab left (colour at alpha 0),
            // so untouched memory is not written.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(b, zero)) != 0xFFFF)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + c), zero);
            continue;
        }
        if (paints) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, mask)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), b);
            } else {
                // The output's alpha first: under a stroke's edge it decides
                // more groups than the coverage does (the layer pass's
                // OverGroup, asking the top first, measured slower here).
                const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + c));
                const __m128i oa = _mm_and_si128(o, mask);
                const __m128i empty = _mm_cmpeq_epi32(a, zero);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(oa, mask)) == 0xFFFF) {
                    // Transparent coverage leaves the bottom: keep those lanes.
                    const __m128i blended = OverOpaqueBottom(b, o);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), SelectBits(empty, o, blended));
                } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(oa, zero)) == 0xFFFF) {
                    // Nothing below: the top where it covers, else the bottom.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), SelectBits(empty, o, b));
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), BlendOverGroup(b, o));
                }
            }
        } else {
            // Erasing: the output's alpha less the coverage, not below 0.
            __m128i* at = reinterpret_cast<__m128i*>(out + c);
            _mm_storeu_si128(at, _mm_subs_epu8(_mm_loadu_si128(at), a));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + c), zero);
    }
#endif
    for (; c <= last; ++c) {
        if (paints) out[c] = BlendOverFast(buf[c], out[c]);
        else if (buf[c].alpha != 0)
            out[c].alpha = buf[c].alpha < out[c].alpha ? static_cast<A_u_char>(out[c].alpha - buf[c].alpha) : 0;
        buf[c] = PF_Pixel{0, 0, 0, 0};
    }
    if (c <= r) std::memset(buf + c, 0, static_cast<size_t>(r - c + 1) * 4);
}

}  // namespace

void CompositeStroke(const StrokeRenderRecord& record, PF_EffectWorld* buffer, PF_EffectWorld* output,
                     SpanRecord* spans) {
    const OpaqueRun* opaque = OpaqueRows(buffer);
    Disarm();
    int32_t top, bottom;
    DirtyRowRange(spans, buffer->height, &top, &bottom);
    const int32_t type = record.brushType;
    const bool paints = type >= 1 && type <= 4;
    const bool erases = type >= 9 && type <= 12;
    const bool table = BrushShape(type) == kBrushPaint && record.opacity < 0.99f;
    if (table) PaintOpacityTable(record, buffer, spans, top, bottom);
    if (!paints && !erases) return;
    // The stroke's opaque runs need no reading: over anything, an opaque
    // top is the top. (Not after the opacity table, which lowered them.)
    if (table || !paints) opaque = nullptr;
    for (int32_t row = top; row <= bottom; ++row) {
        const RowSpan s = spans->rows[row];
        const int32_t l = std::max(s.left, 0);
        const int32_t r = std::min(s.right, buffer->width - 1);
        if (r < l) continue;
        PF_Pixel* buf = Row(buffer, row);
        if (row < output->height && output->data != nullptr) {
            PF_Pixel* out = Row(output, row);
            const int32_t ol = opaque != nullptr ? std::max(opaque[row].left, l) : 1;
            const int32_t oe = opaque != nullptr ? std::min(opaque[row].end - 1, r) : 0;
            if (ol + 8 <= oe) {
                uint32_t packed;
                std::memcpy(&packed, buf + ol, 4);
                CompositeRow(buf, out, l, ol - 1, output->width, paints);
                const int32_t oe_out = std::min(oe, output->width - 1);
                if (ol <= oe_out) std::fill(reinterpret_cast<uint32_t*>(out) + ol, reinterpret_cast<uint32_t*>(out) + oe_out + 1, packed);
                std::memset(buf + ol, 0, static_cast<size_t>(oe - ol + 1) * 4);
                CompositeRow(buf, out, oe + 1, r, output->width, paints);
            } else {
                CompositeRow(buf, out, l, r, output->width, paints);
            }
        } else {
            std::memset(buf + l, 0, static_cast<size_t>(r - l + 1) * 4);
        }
    }
}

}  // namespace fast
